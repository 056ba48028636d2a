#include "frame/aboutdialog.h"

#include "res/images.h"
#include "res/shell.h"

CAboutDialog::CAboutDialog() : framework::Dialog(res::aboutDialogTemplate())
{
    // The template names icon 128 by its resource path; this links the pictures in and
    // registers them.
    res::registerImages();
}
