/*
 * Checks one catalogue file from its row count to its last byte. The scanner and this function
 * share one archive, so once the checker has drawn every entry through the scanner, the bytes left
 * are those behind the last entry. Findings go to the output as they are made and leave the exit
 * code alone; a file that cannot be read through ends in an exception, thrown after the summary
 * line.
 */
#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/archive.h"
#include "core/codepage.h"
#include "core/fileexception.h"
#include "core/rowmodel.h"
#include "formats/failures.h"
#include "formats/output.h"
#include "formats/shown.h"
#include "readings/cataloguechecker.h"
#include "readings/catalogueio.h"
#include "readings/cataloguescanner.h"

#include <algorithm>

namespace cli {

int checkCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("check"), QStringLiteral("FILE"),
                     QStringLiteral("Reads the whole catalogue FILE and reports the number of "
                                    "entries, where a file\nthat does not read completely "
                                    "stops, and entry numbers, Date and Country texts\nthe "
                                    "program would not have written. Exit code 0 when the file "
                                    "reads\ncompletely (findings are warnings), 1 when it "
                                    "does not."));
    if (!line.parse(arguments))
        return formats::exitSuccess;
    const QString path = line.positional(1).first();

    const readings::CatalogueInput input(path, readings::CatalogueInput::Reading::once);
    formats::Output out;
    const QByteArray name = formats::shownText(input.shownName()).toUtf8();
    // Settled before an archive is made: there is no row count to read, so neither an entry count
    // nor a summary is written.
    if (input.isEmptyFile()) {
        out.write(name + ": 0 bytes: the program opens an empty file without reading it\n");
        out.flush();
        return formats::exitSuccess;
    }

    core::Archive archive(input.device(), core::Archive::Mode::load, input.shownName(),
                          core::CodePage::ansi(), readings::readBufferSize);
    readings::CatalogueScanner scanner(archive);
    readings::CatalogueChecker checker(out, core::CodePage::ansi());
    // Counts the findings made so far, so it has to run after the last report() on its path.
    const auto summary = [&] {
        out.write(name + ": " +
                  (checker.findings() == 0
                       ? QByteArray("no findings")
                       : QByteArray::number(checker.findings()) +
                             (checker.findings() == 1 ? " finding" : " findings")) +
                  "\n");
        out.flush();
    };
    try {
        const qint32 count = scanner.readCount();
        out.write(name + ": " + QByteArray::number(count) +
                  (count == 1 ? " entry\n" : " entries\n"));
        // A negative count is a finding, not a stop: begin() below takes it as 0.
        if (count < 0)
            checker.report(QStringLiteral("the row count %1 is negative: the program reads "
                                          "no entries")
                               .arg(count));
        // Every entry takes at least eight bytes: a count beyond that sets nothing aside.
        checker.begin(count, archive.bytesLeft() / core::RowModel::cellCount);
        // When reading fails midway, checkAll() still reports the entries read before that and
        // then rethrows, so the handlers' summary counts their findings too.
        checker.checkAll(scanner);
        if (const qint64 left = archive.bytesLeft(); left > 0)
            checker.report(QStringLiteral("%1 bytes after the last entry are ignored").arg(left));
        // A stream shows no end to stop at: it must end with its last entry.
        if (input.isStream() && !archive.atEnd()) {
            summary();
            throw formats::DataError(input.shownName(),
                                     readings::trailingStreamMessage(std::max(count, 0)));
        }
    } catch (const core::ArchiveException &e) {
        // Written and flushed before the throw, so the findings come out ahead of the error.
        summary();
        throw formats::DataError(input.shownName(), readings::stopMessage(scanner, e));
    } catch (const core::FileException &e) {
        summary();
        input.raiseReadError(e.osError());
    }
    summary();
    return formats::exitSuccess;
}

} // namespace cli
