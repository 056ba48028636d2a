/*
 * Brings up one document with its frame and view, and takes them down again. OpenDocumentFile
 * makes the document first, then the frame around it, fills the document and only then registers
 * the frame as main window. A failure on the way ends in CloseAllDocuments, which leaves both
 * pointers null, so a later open can start afresh.
 */
#include "framework/doctemplate.h"

#include "framework/document.h"
#include "framework/framewnd.h"
#include "framework/listview.h"
#include "framework/mainwindow.h"
#include "framework/prompter.h"
#include "framework/resources.h"
#include "framework/standardids.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace framework {

SingleDocTemplate::SingleDocTemplate(int resourceId, DocumentFactory newDocument,
                                     FrameFactory newFrame, ViewFactory newView)
    : m_nIDResource(resourceId), m_newDocument(std::move(newDocument)),
      m_newFrame(std::move(newFrame)), m_newView(std::move(newView))
{}

SingleDocTemplate::~SingleDocTemplate()
{
    // Member destruction alone would free both objects in the right order, but would leave the
    // main window pointer dangling.
    CloseAllDocuments();
}

QString SingleDocTemplate::GetDocString(int index) const
{
    // With "A\nB\nC", index 1 gives "B" and index 5 an empty string.
    return loadString(m_nIDResource).section(QLatin1Char('\n'), index, index);
}

bool SingleDocTemplate::createFrame()
{
    m_frame = m_newFrame();
    // The context carries a plain pointer, so the document must exist before the frame loads.
    const CreateContext context{m_document.get(), m_newView};
    if (m_frame && m_frame->LoadFrame(m_nIDResource, context))
        return true;

    // The half-made frame goes before the message box runs its event loop.
    m_frame.reset();
    MessageBoxRequest request;
    request.caption = QCoreApplication::applicationName();
    request.text = loadString(IDS_FAILED_TO_CREATE);
    request.icon = MessageBoxRequest::Icon::exclamation;
    Prompter::current().messageBox(request);
    return false;
}

bool SingleDocTemplate::OpenDocumentFile(const QString &path)
{
    if (m_document)
        return false; // one document per run

    m_document = m_newDocument();
    if (!m_document || !createFrame()) {
        CloseAllDocuments();
        return false;
    }

    if (path.isEmpty()) {
        const QString name = GetDocString(1);
        m_document->SetTitle(name.isEmpty() ? loadString(IDS_UNTITLED) : name);
        if (!m_document->OnNewDocument()) {
            CloseAllDocuments();
            return false;
        }
    } else {
        // The view's one-time set-up empties the list, so it runs on the empty list before the
        // file is read; the initial update after the read then only resets the sort state.
        m_frame->InitialUpdateFrame(false);
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (!m_document->OnOpenDocument(absolute)) {
            CloseAllDocuments();
            return false;
        }
        // OnOpenDocument leaves the path alone; setting it after the read means only a file that
        // was read names the document.
        m_document->SetPathName(absolute);
    }

    setMainWindow(m_frame.get());
    m_frame->InitialUpdateFrame(true);
    return true;
}

void SingleDocTemplate::CloseAllDocuments()
{
    // Another window registered as main stays registered.
    if (m_frame && mainWindow() == m_frame.get())
        setMainWindow(nullptr);
    // The frame goes first because its view still points to the document.
    m_frame.reset();
    m_document.reset();
}

} // namespace framework
