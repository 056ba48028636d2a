#include "app/displayguard.h"
#include "app/tembroliaapp.h"
#include "core/closedstreams.h"
#include "core/localnames.h"

#include <QApplication>

#include <cstdio>
#include <optional>

// The one application object. It holds no widgets of its own until InitInstance, so it may be
// made before QApplication.
CTembroliaApp theApp;

int main(int argc, char *argv[])
{
    core::holdClosedStreams();
    // No byte of a name is lost (Qt's own decoding would lose those that are not UTF-8); read
    // again once the application has taken its own options out.
    const auto arguments = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list.append(core::decodeLocalName(argv[i]));
        return list;
    };
    const framework::CommandLineInfo::Shell shell =
        framework::ParseCommandLine(arguments()).m_nShellCommand;

    // The usage and the version are text only: they need no display.
    if (shell == framework::CommandLineInfo::Help || shell == framework::CommandLineInfo::Version) {
        const QCoreApplication app(argc, argv);
        theApp.SetCommandLine(arguments());
        return theApp.Run();
    }
    // Without a display Qt would end with advice to reinstall; say what is missing instead. A
    // platform named in QT_QPA_PLATFORM (offscreen, say) is Qt's to find.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("Tembrolia: no display to open a window on (DISPLAY is not set); "
                   "tembrolia-cli works without one.\n",
                   stderr);
        return 1;
    }
    auto guard = std::make_optional<DisplayGuard>();
    const QApplication app(argc, argv);
    guard.reset();
    theApp.SetCommandLine(arguments());
    return theApp.Run();
}
