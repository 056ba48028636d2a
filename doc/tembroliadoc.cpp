/*
 * Saves and loads the catalogue directly in the view's rows, so a failed read keeps what came
 * before it.
 */
#include "doc/tembroliadoc.h"

#include "doc/cataloguefile.h"
#include "list/tembroliaview.h"
#include "platform/archive.h"

CTembroliaView *CTembroliaDoc::view() const
{
    return static_cast<CTembroliaView *>(GetFirstView());
}

bool CTembroliaDoc::OnNewDocument()
{
    if (!platform::Document::OnNewDocument())
        return false;
    // With no view there are no rows to empty.
    if (CTembroliaView *v = view())
        v->rows().deleteAllRows();
    return true;
}

void CTembroliaDoc::Serialize(platform::Archive &archive)
{
    CTembroliaView *v = view();
    if (archive.IsStoring()) {
        StoreCatalogue(archive, v->rows());
    } else {
        // LoadCatalogue appends, so the old rows go first.
        OnNewDocument();
        LoadCatalogue(archive, v->rows(), v->m_nNextNumber);
    }
}
