/*
 * Brings the application up and answers its own commands. The constructor installs the resources,
 * from which InitInstance reads the program's name; InitInstance then registers the document
 * template, lets the command line decide what to open and shows the main window. OnCmdMsg offers a
 * command to the table here first and to the framework's base class after that.
 */
#include "app/tembroliaapp.h"

#include "document/tembroliadoc.h"
#include "frame/aboutdialog.h"
#include "frame/mainframe.h"
#include "framework/doctemplate.h"
#include "framework/framewnd.h"
#include "list/tembroliaview.h"
#include "res/programresources.h"
#include "res/resource.h"
#include "res/strings.h"
#include "tembroliaversion.h"

#include <QCoreApplication>
#include <QFileInfo>

CTembroliaApp::CTembroliaApp()
{
    res::installResources();
}

bool CTembroliaApp::InitInstance()
{
    // The name captions every message box and names the profile.
    QString name = loadString(IDS_APP_NAME);
    // A missing string falls back on the executable's file name up to its last dot: "app.1.bin"
    // gives "app.1".
    if (name.isEmpty())
        name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(TEMBROLIA_VERSION));

    // Qt's style draws the controls; there is no three-dimensional look to ask for.
    SetRegistryKey(QStringLiteral("Local AppWizard-Generated Applications"));
    LoadStdProfileSettings(0);

    AddDocTemplate(framework::SingleDocTemplate::create<CTembroliaDoc, CMainFrame, CTembroliaView>(
        IDR_MAINFRAME));

    framework::CommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // The window calls below rely on success here having left a main window.
    if (!ProcessShellCommand(cmdInfo))
        return false;

    framework::FrameWnd *frame = GetMainWnd();
    frame->show();
    frame->activateWindow();
    frame->update();
    return true;
}

bool CTembroliaApp::OnCmdMsg(int id, framework::CmdUI *state)
{
    static const std::array<Entry<CTembroliaApp>, 3> map = {{
        {ID_APP_ABOUT, &CTembroliaApp::OnAppAbout},
        {ID_FILE_NEW, &CTembroliaApp::OnFileNew},
        {ID_FILE_OPEN, &CTembroliaApp::OnFileOpen},
    }};
    return dispatch(*this, map, id, state) || framework::WinApp::OnCmdMsg(id, state);
}

void CTembroliaApp::OnAppAbout()
{
    CAboutDialog aboutDlg;
    aboutDlg.DoModal();
}
