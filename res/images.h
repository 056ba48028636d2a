#pragma once

#include <QIcon>
#include <QPixmap>

// The shell's pictures, by resource id: icons 128 (the program) and 129 (its documents) in 32 x
// 32 and 16 x 16, and the toolbar strip 128. An id with no picture gives a null one.
namespace res {

// Makes the pictures reachable under ":/res/images/", for templates that name one by its path.
void registerImages();

QIcon loadIcon(int id);
QPixmap loadBitmap(int id);

} // namespace res
