#include "platform/document.h"

#include "platform/listview.h"

#include <QFileInfo>

namespace platform {

bool Document::OnNewDocument()
{
    DeleteContents();
    m_path.clear();
    m_modified = false;
    return true;
}

void Document::AddView(ListView *view)
{
    m_view = view;
    view->setDocument(this);
}

void Document::SetPathName(const QString &path)
{
    const QFileInfo info(path);
    m_path = info.absoluteFilePath();
    m_title = info.fileName();
}

} // namespace platform
