#include "app/tembroliaapp.h"

#include <QApplication>

// The one application object. It holds no widgets of its own until InitInstance, so it may be
// made before QApplication.
CTembroliaApp theApp;

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const framework::CommandLineInfo::Shell shell =
        framework::ParseCommandLine(arguments).m_nShellCommand;

    // The usage and the version are text only: they need no display.
    if (shell == framework::CommandLineInfo::Help || shell == framework::CommandLineInfo::Version) {
        const QCoreApplication app(argc, argv);
        return theApp.Run();
    }
    const QApplication app(argc, argv);
    return theApp.Run();
}
