/*
 * Turns the program's arguments into one start-up request and composes the texts that answer a
 * help or version request. The parser prints nothing and opens nothing; it only returns the
 * request.
 */
#include "framework/commandline.h"

#include <QCoreApplication>

namespace framework {

CommandLineInfo ParseCommandLine(const QStringList &arguments)
{
    // FileNew also marks that no name has been taken yet, so a second name finds FileOpen and is
    // passed over.
    CommandLineInfo info;
    bool flagsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // A help or version flag returns at once and drops a name already taken: "a.xml -h" gives
        // Help with an empty file name. "--" counts as a flag only once, so in "-- --" the second
        // one is the file name.
        if (!flagsEnded && argument.startsWith(QLatin1Char('-'))) {
            if (argument == QLatin1String("--"))
                flagsEnded = true;
            else if (argument == QLatin1String("-h") || argument == QLatin1String("--help") ||
                     argument == QLatin1String("-?"))
                return {CommandLineInfo::Help, {}};
            else if (argument == QLatin1String("-v") || argument == QLatin1String("--version"))
                return {CommandLineInfo::Version, {}};
            continue;
        }
        // An empty argument names nothing.
        if (info.m_nShellCommand == CommandLineInfo::FileNew && !argument.isEmpty())
            info = {CommandLineInfo::FileOpen, argument};
    }
    return info;
}

QString commandLineUsage(const QString &program)
{
    return QStringLiteral("Usage: %1 [options] [--] [catalogue]\n"
                          "A desktop catalogue of covers.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     Print this help and end.\n"
                          "  -v, --version  Print the version and end.\n"
                          "  --             End the options: what follows is a file name, even if\n"
                          "                 it begins with \"-\".\n"
                          "Other options are ignored.\n"
                          "\n"
                          "Arguments:\n"
                          "  catalogue      The catalogue file to open; further names are "
                          "ignored.\n")
        .arg(program);
}

QString commandLineVersion()
{
    // Both values go in with one arg call, so a "%2" inside the name stays as it is.
    return QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                         QCoreApplication::applicationVersion());
}

} // namespace framework
