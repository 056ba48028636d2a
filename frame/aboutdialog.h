#pragma once

#include "framework/dialog.h"

// The About box, dialog template 100: icon 128, the version line, a second line and OK. It has
// no data and no handlers of its own; OK, Enter, Escape and the close box end it. Without a
// parent the main window owns it while it runs.
class CAboutDialog : public framework::Dialog
{
    Q_OBJECT

public:
    CAboutDialog();
};
