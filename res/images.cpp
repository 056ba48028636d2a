#include "res/images.h"

#include "res/resource.h"

// The pictures are compiled into the library; a static link keeps them only if something
// registers them before use. The macro declares a function, so it stays out of any namespace.
static void initialiseImages()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    (void)done;
}

namespace res {

void registerImages()
{
    initialiseImages();
}

QIcon loadIcon(int id)
{
    registerImages();
    const char *name = id == IDR_MAINFRAME    ? "tembrolia"
                       : id == IDR_TEMBROTYPE ? "document"
                                              : nullptr;
    if (!name)
        return {};
    QIcon icon;
    for (const int size : {32, 16})
        icon.addFile(QStringLiteral(":/res/images/%1-%2.png").arg(QLatin1String(name)).arg(size),
                     QSize(size, size));
    return icon;
}

QPixmap loadBitmap(int id)
{
    registerImages();
    if (id != IDR_MAINFRAME)
        return {};
    return QPixmap(QStringLiteral(":/res/images/toolbar.png"));
}

} // namespace res
