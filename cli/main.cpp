// tembrolia-cli: the headless companion. Publishes, scripts and rescues catalogues on the same
// code as the program, without a window.

#include "cli/commands.h"
#include "cli/failures.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const char usage[] =
    "Usage: tembrolia-cli COMMAND [options] ...\n"
    "\n"
    "Commands:\n"
    "  export [--format json|csv|tsv|html] FILE    write a catalogue to standard output\n"
    "  import [--format json|csv] INPUT -o FILE    write rows as a catalogue\n"
    "  check FILE                                  report what is wrong with a catalogue\n"
    "  sort --key COLUMN [--key ...] FILE -o OUT   sort a catalogue by up to three keys\n"
    "\n"
    "Every command takes --codepage NAME and --help.\n";

void printError(const QString &line)
{
    std::fprintf(stderr, "tembrolia-cli: %s\n", qUtf8Printable(line));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tembrolia-cli"));
    const QStringList arguments = QCoreApplication::arguments();

    const QString command = arguments.value(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        std::fputs(usage, stdout);
        return cli::exitSuccess;
    }

    using Command = int (*)(const QStringList &);
    Command run = nullptr;
    if (command == QLatin1String("export"))
        run = &cli::exportCommand;
    else if (command == QLatin1String("import"))
        run = &cli::importCommand;
    else if (command == QLatin1String("check"))
        run = &cli::checkCommand;
    else if (command == QLatin1String("sort"))
        run = &cli::sortCommand;

    if (!run) {
        if (command.isEmpty())
            printError(QStringLiteral("a command is missing"));
        else
            printError(QStringLiteral("unknown command: %1").arg(command));
        std::fputs(usage, stderr);
        return cli::exitUsageError;
    }
    try {
        return run(arguments);
    } catch (const cli::UsageError &e) {
        printError(e.message());
        std::fprintf(stderr, "Try 'tembrolia-cli %s --help'.\n", qUtf8Printable(command));
        return cli::exitUsageError;
    } catch (const cli::DataError &e) {
        printError(e.line());
        return cli::exitDataError;
    } catch (const std::bad_alloc &) {
        printError(QStringLiteral("out of memory"));
        return cli::exitDataError;
    }
}
