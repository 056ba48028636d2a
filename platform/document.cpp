/*
 * Keeps one document's path, title and modified flag and ties it to the view that shows it.
 * Starting anew drops the contents before the path and the flag are cleared; the title is not
 * touched.
 */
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

// The link runs both ways and neither pointer is owned here; a later call replaces the view held
// before.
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

// ---- placeholders until the document lifecycle lands

namespace {
QWidget *theMainWindow = nullptr;
}

void Document::setMainWindow(QWidget *window)
{
    theMainWindow = window;
}

QWidget *Document::mainWindow()
{
    return theMainWindow;
}

bool Document::OnOpenDocument(const QString &)
{
    return false;
}

bool Document::OnSaveDocument(const QString &)
{
    return false;
}

bool Document::DoSave(const QString &, bool)
{
    return false;
}

bool Document::DoFileSave()
{
    return false;
}

bool Document::SaveModified()
{
    return true;
}

bool Document::OpenDocumentFile(const QString &)
{
    return false;
}

void Document::OnFileOpen() {}

} // namespace platform
