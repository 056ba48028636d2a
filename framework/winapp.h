#pragma once

#include "framework/cmdtarget.h"
#include "framework/commandline.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace framework {

class FrameWnd;
class SingleDocTemplate;

// The framework's application: start-up through InitInstance, the event loop, the end through
// ExitInstance, and the last stop of the command route. There is one at a time; it is a plain
// object, so the program may keep it in a static while QApplication lives in main().
class WinApp : public CmdTarget
{
public:
    WinApp();
    ~WinApp() override;
    WinApp(const WinApp &) = delete;
    WinApp &operator=(const WinApp &) = delete;

    static WinApp *instance();

    // True runs the event loop; false ends the program at once.
    virtual bool InitInstance() = 0;
    // Destroys the window and the document; gives the program's exit status.
    virtual int ExitInstance();
    // InitInstance, the event loop until the main window closes, ExitInstance.
    int Run();

    // The frame, once start-up has made it the main window.
    FrameWnd *GetMainWnd() const;
    SingleDocTemplate *GetDocTemplate() const { return m_pDocTemplate.get(); }

    // The arguments ParseCommandLine reads; the process's own unless set.
    void SetCommandLine(const QStringList &arguments) { m_arguments = arguments; }

    // The framework's application map: File > Exit.
    bool OnCmdMsg(int id, CmdUI *state) override;

    // The per-user profile's organization, once SetRegistryKey has run.
    const QString &GetRegistryKey() const { return m_strRegistryKey; }

protected:
    // The per-user profile lives under `key`, then the application's name.
    void SetRegistryKey(const QString &key);
    // No recent-file list when 0 (the only value the program uses). Reads the print-preview page
    // count from section "Settings" of the profile as the framework does; nothing uses it.
    void LoadStdProfileSettings(int maxRecentFiles);
    void AddDocTemplate(std::unique_ptr<SingleDocTemplate> docTemplate);
    void ParseCommandLine(CommandLineInfo &info) const;
    // Carries out the command line: New or Open through the template, or the usage or version
    // printed. False when start-up should end here.
    bool ProcessShellCommand(const CommandLineInfo &info);

    // Command handlers of the framework's application.
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();

    // The exit status when InitInstance fails.
    int m_nExitCode = 1;
    int m_nNumPreviewPages = 0;

private:
    std::unique_ptr<SingleDocTemplate> m_pDocTemplate;
    QStringList m_arguments;
    QString m_strRegistryKey;
};

} // namespace framework
