#pragma once

#include "framework/winapp.h"

// The application: the profile, the one document template (catalogue document, main frame,
// list view), the command line, then the main window; and Help > About, File > New (start-up
// only, since the view answers New first) and File > Open.
class CTembroliaApp : public framework::WinApp
{
public:
    // Hands the program's resources to the framework.
    CTembroliaApp();

    bool InitInstance() override;
    bool OnCmdMsg(int id, framework::CmdUI *state) override;

    void OnAppAbout();
};
