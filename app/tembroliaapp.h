#pragma once

#include "platform/winapp.h"

// The application: the profile, the one document template (catalogue document, main frame,
// list view), the command line, then the main window; and Help > About, File > New (start-up
// only, since the view answers New first) and File > Open.
class CTembroliaApp : public platform::WinApp
{
public:
    bool InitInstance() override;
    bool OnCmdMsg(int id, platform::CmdUI *state) override;

    void OnAppAbout();
};
