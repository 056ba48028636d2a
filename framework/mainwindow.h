#pragma once

class QWidget;

namespace framework {

// The program's main window, while there is one: it owns the messages and dialogs, takes the
// keyboard focus back after them and comes to the front on a same-file Open.
void setMainWindow(QWidget *window);
QWidget *mainWindow();

} // namespace framework
