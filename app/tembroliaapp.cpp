#include "app/tembroliaapp.h"

#include "doc/tembroliadoc.h"
#include "frame/aboutdialog.h"
#include "frame/mainframe.h"
#include "list/tembroliaview.h"
#include "platform/doctemplate.h"
#include "platform/framewnd.h"
#include "res/resource.h"
#include "res/strings.h"

#include <QCoreApplication>
#include <QFileInfo>

bool CTembroliaApp::InitInstance()
{
    // The name captions every message box and names the profile.
    QString name = LoadString(IDS_APP_NAME);
    if (name.isEmpty())
        name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    // Qt's style draws the controls; there is no three-dimensional look to ask for.
    SetRegistryKey(QStringLiteral("Local AppWizard-Generated Applications"));
    LoadStdProfileSettings(0);

    AddDocTemplate(platform::SingleDocTemplate::create<CTembroliaDoc, CMainFrame, CTembroliaView>(
        IDR_MAINFRAME));

    platform::CommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo))
        return false;

    platform::FrameWnd *frame = GetMainWnd();
    frame->show();
    frame->activateWindow();
    frame->update();
    return true;
}

bool CTembroliaApp::OnCmdMsg(int id, platform::CmdUI *state)
{
    static const std::array<Entry<CTembroliaApp>, 3> map = {{
        {ID_APP_ABOUT, &CTembroliaApp::OnAppAbout},
        {ID_FILE_NEW, &CTembroliaApp::OnFileNew},
        {ID_FILE_OPEN, &CTembroliaApp::OnFileOpen},
    }};
    return dispatch(*this, map, id, state) || platform::WinApp::OnCmdMsg(id, state);
}

void CTembroliaApp::OnAppAbout()
{
    CAboutDialog aboutDlg;
    aboutDlg.DoModal();
}
