#include "cli/commandrunner.h"

#include "cli/commands.h"
#include "formats/failures.h"
#include "formats/shown.h"
#include "formats/standardstream.h"

#include <cstdio>
#include <new>

namespace cli {

void printError(const QString &line)
{
    std::fprintf(stderr, "tembrolia-cli: %s\n", qUtf8Printable(formats::shownText(line)));
}

int runCommand(Command run, const QStringList &arguments)
{
    const qint64 outputBefore = formats::StandardStream::outputWritten();
    try {
        return run(arguments);
    } catch (const formats::UsageError &e) {
        printError(e.message());
        for (const QString &line : e.detail())
            std::fprintf(stderr, "  %s\n", qUtf8Printable(line));
        std::fprintf(stderr, "Try 'tembrolia-cli %s --help'.\n",
                     qUtf8Printable(arguments.value(1)));
        return formats::exitUsageError;
    } catch (const formats::DataError &e) {
        printError(e.line());
        // check's report is whole as far as the file reads: its findings, then where the file
        // stops; only a failure of standard output itself cuts it short.
        const bool report = run == checkCommand && !formats::StandardStream::outputFailed();
        if (formats::StandardStream::outputWritten() != outputBefore && !report)
            std::fputs("tembrolia-cli: what was written to standard output is incomplete\n",
                       stderr);
        return e.exitCode();
    } catch (const std::bad_alloc &) {
        // Fixed words: there may be no room to compose more. Files are written whole or not
        // at all; what went to standard output cannot be taken back.
        std::fputs(formats::StandardStream::outputWritten() == outputBefore
                       ? "tembrolia-cli: out of memory; nothing written\n"
                       : "tembrolia-cli: out of memory; what was written to standard output is "
                         "incomplete\n",
                   stderr);
        return formats::exitDataError;
    }
}

} // namespace cli
