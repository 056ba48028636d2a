#pragma once

#include <QDialog>

// The About box: icon 128, the version line, a second line and OK, laid out from dialog
// template 100 in dialog units of the dialog's font. OK, Enter, Escape and the close box end it.
class CAboutDialog : public QDialog
{
    Q_OBJECT

public:
    // With no owner the main window owns it.
    explicit CAboutDialog(QWidget *owner = nullptr);

    int DoModal() { return exec(); }
};
