/*
 * Keeps one unowned pointer to the main window, null until one is set.
 */
#include "framework/mainwindow.h"

namespace framework {

namespace {

QWidget *theMainWindow = nullptr;

} // namespace

void setMainWindow(QWidget *window)
{
    theMainWindow = window;
}

QWidget *mainWindow()
{
    return theMainWindow;
}

} // namespace framework
