/*
 * Compares two catalogues by hashes and prints the rows that only one of them has. Both files are
 * read at once into a hash and an offset a row; differingRows turns the hashes into a flag a row
 * and two counts, and the flagged rows are then read again through the offsets for printing. The
 * inputs and offsets must therefore live until the printing ends, while the hashes can go before
 * it. A DataError or a lack of memory leaves with exit code 2, since 1 already says that rows
 * differ.
 */
#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/codepage.h"
#include "core/threadpool.h"
#include "formats/exporters.h"
#include "formats/failures.h"
#include "readings/catalogueio.h"
#include "readings/chosenrows.h"
#include "readings/contentgroups.h"
#include "readings/contenthashes.h"
#include "readings/contentmatch.h"

#include <QBuffer>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace cli {

namespace {

// Exit codes as diff(1) has them.
enum DiffExit
{
    diffSame = 0,
    diffDiffers = 1,
    diffTrouble = 2,
};

} // namespace

int diffCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("diff"), QStringLiteral("[--format FORMAT] FIRST SECOND"),
                     QStringLiteral("Compares two catalogues by the seven columns other than the "
                                    "ID, since each\ncatalogue numbers its own entries. A row of "
                                    "FIRST with no equal row in SECOND\nis printed as \"<\", a "
                                    "tab and the row as export --format tsv writes it; a\nrow of "
                                    "SECOND with none in FIRST as \">\" the same way. Repeated "
                                    "equal rows\ncount as many times as they stand. Exit code 0 "
                                    "when none differ, 1 when\nsome do, 2 on trouble."));
    line.addOption({QStringLiteral("format"),
                    QStringLiteral("text (default) or json: {\"only_in_first\": [...],\n"
                                   "\"only_in_second\": [...]} with export's objects."),
                    QStringLiteral("FORMAT")});
    try {
        if (!line.parse(arguments))
            return formats::exitSuccess;
        const QString format =
            line.choice(QStringLiteral("format"), {QStringLiteral("text"), QStringLiteral("json")});
        const QStringList paths = line.catalogues(2);

        // The texts are not held: a hash a row, then the files are read again for the rows
        // printed. The two are read at once, about half the threads each, and the table for
        // the first catalogue's rows is cleared in the background once its count is known.
        std::array<std::unique_ptr<readings::CatalogueInput>, 2> inputs;
        std::array<readings::ContentHashes, 2> hashes;
        std::array<readings::RowOffsets, 2> offsets;
        std::array<qint64, 2> bytesAfter{};
        std::optional<readings::ContentGroups> groups;
        // -1 stands for no table yet. It is below any row count, zero included, so the check after
        // the reading then builds the table even for an empty catalogue, and *groups has something
        // to point at.
        qint64 room = -1;
        // Declared after groups, so it is destroyed first when an exception leaves the block.
        core::BackgroundWork clearing;
        // With 8 threads each file gets 4; with 1 the half is 0 and is raised to 1.
        const std::size_t threads = std::max<std::size_t>(core::threadCount() / 2, 1);
        // Each side writes just its own slots of the arrays, and side 0 alone touches groups,
        // clearing and room, so the two runs share nothing that would need a lock.
        core::parallelFor(2, [&](size_t side) {
            inputs[side] = std::make_unique<readings::CatalogueInput>(paths.at(qsizetype(side)));
            readings::ContentHashReading reading(*inputs[side]);
            if (side == 0 && reading.expectedRows() >= 0) {
                try {
                    groups.emplace(qsizetype(reading.expectedRows()),
                                   readings::ContentGroups::ClearedLater());
                    clearing = groups->clearInBackground();
                    // Set last, so that a failure in either step above leaves it at -1.
                    room = reading.expectedRows();
                } catch (const std::bad_alloc &) {
                    // Tried again after the reading, which says first what is wrong with a file.
                    groups.reset();
                }
            }
            hashes[side] = reading.read(threads, nullptr, &offsets[side]);
            bytesAfter[side] = reading.bytesAfterLastEntry();
        });
        // The clearing has to end before the table is replaced or used below. A table made for 500
        // rows is kept when 480 were read and replaced when 520 were.
        clearing.finish();
        // A stream cannot tell, nor a file that grew.
        if (room < qint64(hashes[0].size()))
            groups.emplace(qsizetype(hashes[0].size()));
        const readings::Difference difference =
            readings::differingRows(*groups, hashes[0], hashes[1]);
        hashes = {};

        formats::Output out;
        // Each side's rows printed, laid out a chunk at a time by a few threads;
        // `writeOne(row, i, part)` writes the i-th.
        const auto printed = [&](size_t side, const auto &writeOne) {
            const std::vector<char> &only =
                side == 0 ? difference.onlyInFirst : difference.onlyInSecond;
            // The flags stand one to a row of the file, so their number is the row count passed on
            // here.
            readings::writeChosenRows(
                *inputs[side], qint64(only.size()), offsets[side],
                [&](qint64 r) { return only[size_t(r)] != 0; },
                [&](QByteArray &bytes, const readings::RowChunk &chunk) {
                    QBuffer device(&bytes);
                    device.open(QIODevice::WriteOnly);
                    formats::Output part(device, QString());
                    for (qsizetype i = 0; i < chunk.count(); ++i)
                        writeOne(chunk.row(i), chunk.chosenIndex(i), part);
                    // Moves what part still holds into bytes before they are handed on.
                    part.flush();
                },
                [&](const QByteArray &bytes) { out.write(bytes); });
        };
        if (format == QLatin1String("json")) {
            const formats::JsonExporter json(core::CodePage::ansi());
            const auto list = [&](const char *key, size_t side, qint64 count) {
                out.write(key);
                // No rows give [] on one line; three give [, the objects parted by a comma and a
                // line break, and ] on a line of its own.
                out.write(count == 0 ? "[" : "[\n");
                printed(side, [&](const formats::RowTexts &row, qint64 i, formats::Output &part) {
                    // Chunks are laid out by several threads, so the separator hangs on the row's
                    // place among all rows printed on this side, not on what was written before
                    // it.
                    if (i != 0)
                        part.write(",\n");
                    json.writeObject(row, part);
                });
                out.write(count == 0 ? "]" : "\n]");
            };
            list("{\"only_in_first\": ", 0, difference.firstCount);
            list(",\n\"only_in_second\": ", 1, difference.secondCount);
            out.write("}\n");
        } else {
            const formats::TsvExporter tsv(core::CodePage::ansi(),
                                           formats::TsvExporter::Reader::terminal);
            const auto lines = [&](const char *mark, size_t side) {
                // The index is left unused, as a line needs no separator that depends on its
                // place.
                printed(side, [&](const formats::RowTexts &row, qint64, formats::Output &part) {
                    part.write(mark);
                    tsv.writeLine(row, part);
                });
            };
            lines("<\t", 0);
            lines(">\t", 1);
        }
        out.flush();
        for (size_t side = 0; side < 2; ++side)
            readings::warnOfBytesAfterLastEntry(paths.at(qsizetype(side)), bytesAfter[side]);
        // The two counts alone decide; bytes after the last entry do not enter into the exit code.
        return difference.firstCount == 0 && difference.secondCount == 0 ? diffSame : diffDiffers;
    } catch (const formats::DataError &e) {
        throw formats::DataError(e, diffTrouble);
    } catch (const std::bad_alloc &) {
        // Also reached when the table cannot be made after the reading; the first failure to make
        // it was swallowed above.
        throw formats::DataError(QStringLiteral("diff"), QStringLiteral("out of memory"),
                                 diffTrouble);
    }
}

} // namespace cli
