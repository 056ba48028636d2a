#include "document/tembroliadoc.h"

#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/rowmodel.h"
#include "document/catalogueview.h"
#include "framework/listview.h"

CCatalogueView *CTembroliaDoc::view() const
{
    return dynamic_cast<CCatalogueView *>(GetFirstView());
}

bool CTembroliaDoc::OnNewDocument()
{
    if (!framework::Document::OnNewDocument())
        return false;
    if (CCatalogueView *v = view())
        v->CatalogueRows().deleteAllRows();
    return true;
}

void CTembroliaDoc::Serialize(core::Archive &archive)
{
    CCatalogueView *v = view();
    if (archive.IsStoring()) {
        storeCatalogue(archive, v->CatalogueRows());
    } else {
        OnNewDocument();
        loadCatalogue(archive, v->CatalogueRows(), v->NextNumberCounter());
    }
}
