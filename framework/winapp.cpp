/*
 * Takes the program from start-up through the Qt event loop to teardown, and carries out the
 * parsed command line. Run drives the sequence, and the exit status travels in m_nExitCode, which
 * ProcessShellCommand also sets when it prints the usage or version text. The document template is
 * owned here, and the main window is reached only through it.
 */
#include "framework/winapp.h"

#include "core/closedstreams.h"

#include "framework/doctemplate.h"
#include "framework/document.h"
#include "framework/framewnd.h"
#include "framework/standardids.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace framework {

namespace {
WinApp *theInstance = nullptr;
}

WinApp::WinApp()
{
    theInstance = this;
}

WinApp::~WinApp()
{
    // Reset before the pointer is cleared, so instance() still answers while the template is
    // destroyed.
    m_pDocTemplate.reset();
    // A WinApp constructed later has replaced the pointer, and then it must stay.
    if (theInstance == this)
        theInstance = nullptr;
}

WinApp *WinApp::instance()
{
    return theInstance;
}

FrameWnd *WinApp::GetMainWnd() const
{
    return m_pDocTemplate ? m_pDocTemplate->frame() : nullptr;
}

int WinApp::Run()
{
    // Stands when InitInstance returns false without setting a status; printed help sets 0, so
    // that early end counts as success.
    m_nExitCode = 1;
    if (InitInstance())
        m_nExitCode = QApplication::exec();
    return ExitInstance();
}

int WinApp::ExitInstance()
{
    // The window goes before QApplication does.
    m_pDocTemplate.reset();
    return m_nExitCode;
}

bool WinApp::OnCmdMsg(int id, CmdUI *state)
{
    static const std::array<Entry<WinApp>, 1> map = {{
        {ID_APP_EXIT, &WinApp::OnAppExit},
    }};
    return dispatch(*this, map, id, state);
}

void WinApp::SetRegistryKey(const QString &key)
{
    m_strRegistryKey = key;
    // A default-constructed QSettings takes its organization from here, so this must run before
    // LoadStdProfileSettings.
    QCoreApplication::setOrganizationName(key);
}

void WinApp::LoadStdProfileSettings(int maxRecentFiles)
{
    // There is no recent-file list to load when maxRecentFiles is 0. QSettings keeps no empty
    // sections, so reading the count creates nothing, and an ordinary run stores nothing.
    (void)maxRecentFiles;
    const QSettings profile;
    m_nNumPreviewPages = profile.value(QStringLiteral("Settings/PreviewPages"), 0).toInt();
}

void WinApp::AddDocTemplate(std::unique_ptr<SingleDocTemplate> docTemplate)
{
    m_pDocTemplate = std::move(docTemplate);
}

namespace {

// Prints `text` on standard output; false, said on standard error, when it cannot be written.
bool printed(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // Output is buffered, so a write error may show only at the flush.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && !core::wasClosed(STDOUT_FILENO))
        return true;
    // Copied now, before later calls can change errno.
    const int error = core::wasClosed(STDOUT_FILENO) ? EBADF : errno;
    const QByteArray program = QCoreApplication::applicationName().toLocal8Bit();
    if (error == EBADF)
        std::fprintf(stderr, "%s: standard output is closed\n", program.constData());
    else
        std::fprintf(stderr, "%s: standard output: cannot write: %s\n", program.constData(),
                     std::strerror(error));
    return false;
}

} // namespace

void WinApp::ParseCommandLine(CommandLineInfo &info) const
{
    info = framework::ParseCommandLine(m_arguments.isEmpty() ? QCoreApplication::arguments()
                                                             : m_arguments);
}

bool WinApp::ProcessShellCommand(const CommandLineInfo &info)
{
    switch (info.m_nShellCommand) {
    case CommandLineInfo::FileNew:
        // The call is virtual; the map in this class holds only ID_APP_EXIT, so success is judged
        // by whether a main window exists afterwards.
        OnCmdMsg(ID_FILE_NEW, nullptr);
        return GetMainWnd() != nullptr;
    case CommandLineInfo::FileOpen:
        return m_pDocTemplate && m_pDocTemplate->OpenDocumentFile(info.m_strFileName);
    case CommandLineInfo::Help: {
        const QStringList arguments =
            m_arguments.isEmpty() ? QCoreApplication::arguments() : m_arguments;
        // Element 0 is taken as the program's path, so a list given to SetCommandLine must start
        // with it.
        const QString program = QFileInfo(arguments.value(0)).fileName();
        m_nExitCode = printed(commandLineUsage(program)) ? 0 : 1;
        return false;
    }
    case CommandLineInfo::Version:
        m_nExitCode = printed(commandLineVersion()) ? 0 : 1;
        return false;
    }
    return false;
}

void WinApp::OnFileNew()
{
    // Does nothing while a document is open; the empty name asks for a new one.
    if (m_pDocTemplate && !m_pDocTemplate->document())
        m_pDocTemplate->OpenDocumentFile(QString());
}

void WinApp::OnFileOpen()
{
    if (m_pDocTemplate && m_pDocTemplate->document())
        m_pDocTemplate->document()->OnFileOpen();
}

void WinApp::OnAppExit()
{
    if (FrameWnd *frame = GetMainWnd())
        frame->close();
}

} // namespace framework
