// tembrolia-cli: the headless companion. Publishes, scripts and rescues catalogues on the same
// code as the program, without a window.

#include "cli/commandrunner.h"
#include "cli/commands.h"
#include "core/closedstreams.h"
#include "core/localnames.h"
#include "formats/failures.h"
#include "formats/output.h"
#include "formats/shown.h"

#include "tembroliaversion.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Goes out as it stands, never as a format string: to standard output when help is asked for, to
// standard error after a missing or unknown command.
const char usage[] =
    "Usage: tembrolia-cli COMMAND [options] ...\n"
    "\n"
    "Commands:\n"
    "  export [--format json|csv|tsv|html|tellico] FILE\n"
    "                                              write a catalogue to standard output\n"
    "  import [--format json|csv|tsv|tellico] [--map FIELD=COLUMN] [--drop FIELD]\n"
    "         INPUT -o FILE                        write rows as a catalogue\n"
    "  check FILE                                  report what is wrong with a catalogue\n"
    "  sort --key COLUMN [--key ...] FILE -o OUT   sort a catalogue by up to three keys\n"
    "  diff [--format text|json] FIRST SECOND      rows of each that the other lacks\n"
    "  merge FIRST SECOND -o OUT                   FIRST, then the rows of SECOND it lacks\n"
    "  stats [--by FIELD] [--top N] FILE           entries and the most frequent values\n"
    "  find --where CONDITION [...] [--any] FILE   rows that hold the conditions, such as\n"
    "                                              Title~night, 'Date<1995'\n"
    "  rescue FILE -o OUT                          the rows a damaged or cut catalogue keeps\n"
    "  duplicates [--by LIST] FILE [-o OUT]        rows alike but for their numbers, grouped\n"
    "\n"
    "Every command takes --codepage NAME and --help. FILE may be \"-\" for standard input,\n"
    "and -o - writes the catalogue to standard output.\n"
    "\n"
    "  --help       print this help and end\n"
    "  --version    print the version and end\n";

// The pieces are joined at compile time, so TEMBROLIA_VERSION has to be a string literal.
const char version[] = "tembrolia-cli (Tembrolia) " TEMBROLIA_VERSION "\n";

// The text on standard output; a failure to write it raises DataError.
void print(const char *text)
{
    formats::Output out;
    out.write(QByteArrayView(text));
    // Flushed here so that a failed write is raised while the caller can still turn it into an
    // exit code.
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    // Comes before all else: the system hands out the lowest free descriptor, so a file opened
    // while a standard stream is closed would take that stream's number.
    core::holdClosedStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tembrolia-cli"));
    // The arguments as the exact bytes given: names that are not valid UTF-8 survive.
    QStringList arguments;
    // The program's own name stays at index 0, which puts the command at index 1.
    for (int i = 0; i < argc; ++i)
        arguments.append(core::decodeLocalName(argv[i]));

    // value() gives an empty string when there is no such argument, so a bare call needs no length
    // test and is reported below as a missing command.
    const QString command = arguments.value(1);
    const bool help = command == QLatin1String("--help") || command == QLatin1String("-h") ||
                      command == QLatin1String("help");
    if (help || command == QLatin1String("--version")) {
        // These answers do not pass through runCommand, so a failed write, such as to a full disk,
        // has to be caught here.
        try {
            print(help ? usage : version);
        } catch (const formats::DataError &e) {
            cli::printError(e.line());
            return formats::exitDataError;
        }
        return formats::exitSuccess;
    }

    const cli::Command run = cli::commandNamed(command);
    // The lookup's result tests false for a name it does not know, the empty one included.
    if (!run) {
        if (command.isEmpty())
            cli::printError(QStringLiteral("a command is missing"));
        else
            cli::printError(QStringLiteral("unknown command: %1").arg(command));
        // Sent to standard error, so a script reading standard output does not take the help for
        // data.
        std::fputs(usage, stderr);
        return formats::exitUsageError;
    }
    // The whole list is handed on, program and command names included, and the result becomes the
    // exit code.
    return cli::runCommand(run, arguments);
}
