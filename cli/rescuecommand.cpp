/*
 * Salvages what can still be read of a damaged or cut catalogue into another one. The input is
 * read before any output is begun, and the result of that reading serves three ends: it feeds the
 * report of what was lost, decides whether there is anything to write, and then supplies the rows.
 * Messages go to standard error, since standard output may carry the rescued catalogue itself.
 */
#include "cli/commandline.h"
#include "cli/commandrunner.h"
#include "cli/commands.h"
#include "core/archive.h"
#include "core/localnames.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/shown.h"
#include "readings/catalogueio.h"
#include "readings/readablerows.h"

namespace cli {

namespace {

// Only 1 takes the singular, so none reads as "0 entries".
QString entries(qint64 count)
{
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
}

// What the reading found on the way, on standard error.
void reportLoss(const readings::CatalogueInput &input, const readings::ReadableRows &found)
{
    const QString &name = input.shownName();
    const auto say = [&](const QString &text) { printError(name + QLatin1String(": ") + text); };
    // A reading that was not stopped lost no entry, but bytes may still follow the last one, so
    // those are told before returning.
    if (!found.stopped()) {
        say(QStringLiteral("reads completely: %1, nothing lost")
                .arg(entries(found.wholeEntries())));
        readings::warnOfBytesAfterLastEntry(name, found.bytesAfterLastEntry());
        // A negative value stands for a stream that goes on by an amount not known, so no number
        // is given.
        if (found.bytesAfterLastEntry() < 0)
            say(QStringLiteral("warning: the stream goes on after its last entry; what follows "
                               "is not rescued"));
        return;
    }
    printError(found.stopMessage());
    // Without the stored count there is no promised total to measure the loss against, so the
    // figures below would mean nothing.
    if (!found.countRead())
        return;
    // Entries are numbered from 1, so after 41 whole ones the entry cut across is 42.
    const qint64 cut = found.wholeEntries() + 1;
    // A negative length means that it is not known; the same sign marks an unknown offset of the
    // cut entry below.
    if (found.length() >= 0) {
        QString where = (input.isStream() ? QStringLiteral("the stream is %1 bytes long")
                                          : QStringLiteral("the file is %1 bytes long"))
                            .arg(found.length());
        if (found.cutEntryOffset() >= 0)
            where += QStringLiteral("; entry %1, cut across, begins at byte %2")
                         .arg(cut)
                         .arg(found.cutEntryOffset());
        say(where);
    }
    const qint64 count = found.storedCount();
    // Column 0 means the stop came before the first text was complete, so no column precedes it.
    // With column 3, the texts of columns 0 to 2 are kept and the message names the title of
    // column 3.
    const QString kept = found.cutColumn() == 0
                             ? QStringLiteral("with eight empty texts")
                             : QStringLiteral("with its texts before \"%1\", the others empty")
                                   .arg(formats::columnTitle(found.cutColumn()));
    // Whole, cut and missing entries add up to the stored count: of 100 promised with 41 whole,
    // entry 42 is kept in part and 100 - 42 = 58 are missing.
    say(QStringLiteral("of the %1 the count promises, %2 whole, entry %3 is kept %4 (as the "
                       "program keeps it) and %5 missing")
            .arg(entries(count))
            .arg(found.wholeEntries() == 1 ? QStringLiteral("1 is")
                                           : QStringLiteral("%1 are").arg(found.wholeEntries()))
            .arg(cut)
            .arg(kept)
            .arg(count - cut == 1 ? QStringLiteral("1 is")
                                  : QStringLiteral("%1 are").arg(count - cut)));
    // Every entry takes at least eight bytes.
    if (found.length() >= 0 && count > found.length() / 8)
        say(QStringLiteral("%1 bytes cannot hold %2: it may not be a catalogue")
                .arg(found.length())
                .arg(entries(count)));
}

} // namespace

int rescueCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("rescue"), QStringLiteral("FILE -o OUT"),
                     QStringLiteral("Writes the rows that the program's Open keeps of the damaged "
                                    "or cut catalogue\nFILE (\"-\": standard input) to the new "
                                    "catalogue OUT: every entry read whole,\nthen the entry the "
                                    "file stops in, with the texts read before the stop.\nSays on "
                                    "standard error what was lost. OUT may not be FILE. Exit "
                                    "code 0 when\nsomething was rescued, 1 when nothing was.\n\n"
                                    "  tembrolia-cli rescue cut.cat -o rescued.cat"));
    line.addOutputOption(QStringLiteral("OUT"));
    if (!line.parse(arguments))
        return formats::exitSuccess;
    const QString path = line.positional(1).first();
    const QString output = line.output();
    // Writing over the file rescued, also through a link, would lose the very bytes it keeps.
    if (readings::namesInput(path, output))
        throw formats::UsageError(
            QStringLiteral("rescue: %1 is the catalogue being rescued; write the rescue to "
                           "another file")
                .arg(formats::quotedText(output)));

    // Opened only once the output is known to be a different file.
    readings::CatalogueInput input(path);
    // An empty file is told apart from a damaged one and refused before any reading is tried.
    if (input.isEmptyFile())
        throw formats::DataError(input.shownName(),
                                 QStringLiteral("0 bytes: the program opens an empty file "
                                                "without reading it; nothing to rescue, nothing "
                                                "written"));
    const readings::ReadableRows found(input);
    // Comes before the test below, so the user learns where the reading stopped even when nothing
    // can be rescued.
    reportLoss(input, found);
    if (!found.holdsAnything())
        throw formats::DataError(input.shownName(),
                                 QStringLiteral("no entry to rescue; nothing written"));
    // The writer is given this count ahead of the rows, so it has to equal the number that
    // writeRows() puts into the archive.
    const auto count = static_cast<qint32>(found.keptRows());
    readings::writeCatalogueFile(output, count,
                                 [&](core::Archive &archive) { found.writeRows(archive); });
    // Reached only when the writer has returned without throwing, so a failed write never claims a
    // rescue.
    printError(QStringLiteral("rescued %1 into %2")
                   .arg(entries(count))
                   .arg(output == QLatin1String("-") ? QStringLiteral("standard output")
                                                     : core::shownName(output)));
    return formats::exitSuccess;
}

} // namespace cli
