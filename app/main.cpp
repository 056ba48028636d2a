#include "doc/tembroliadoc.h"
#include "frame/mainframe.h"
#include "list/tembroliaview.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    CTembroliaDoc document;
    CMainFrame frame;
    document.AddView(frame.view());
    document.SetTitle(QStringLiteral("Untitled"));
    document.OnNewDocument();
    frame.view()->OnInitialUpdate();
    frame.show();
    return QApplication::exec();
}
