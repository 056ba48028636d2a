#include "document/tembroliadoc.h"

#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/rowmodel.h"
#include "document/catalogueview.h"
#include "framework/listview.h"

#include <new>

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
        return;
    }
    // The file is read into rows of their own, which take the place of the shown ones only
    // once the reading ends: when memory runs out on the way, the catalogue shown, its path and
    // its numbering stay as they were. A file that ends early or does not read still leaves what
    // was read before the failure.
    core::RowModel loaded;
    qint32 nextNumber = v->NextNumberCounter();
    const auto takeLoaded = [&] {
        OnNewDocument();
        v->CatalogueRows().swapRows(loaded);
        v->NextNumberCounter() = nextNumber;
    };
    try {
        loadCatalogue(archive, loaded, nextNumber);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (...) {
        takeLoaded();
        throw;
    }
    takeLoaded();
}
