#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/columns.h"
#include "core/entrynumber.h"
#include "core/threadpool.h"
#include "formats/failures.h"
#include "readings/catalogueio.h"
#include "readings/chosenrows.h"
#include "readings/contentgroups.h"
#include "readings/contenthashes.h"
#include "readings/contentmatch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace cli {

namespace {

// The program's style of the numbers.
constexpr qint32 numberStyle = core::numberStyleHash | core::numberStyleZeroFill;

} // namespace

int mergeCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("merge"), QStringLiteral("FIRST SECOND -o OUT"),
                     QStringLiteral("Writes to OUT the rows of FIRST in their order, then each row "
                                    "of SECOND that\nhas no equal row in FIRST, nor in SECOND "
                                    "before it (compared by the seven\ncolumns other than the "
                                    "ID). Each added row gets a fresh entry number,\ncontinuing "
                                    "after the highest of FIRST as the program's numbering does\n"
                                    "after opening it. OUT may be FIRST or SECOND."));
    line.addOutputOption(QStringLiteral("OUT"));
    if (!line.parse(arguments))
        return formats::exitSuccess;
    const QStringList paths = line.catalogues(2);
    const QString output = line.output();

    // The texts are not held: a hash a row, then both inputs are read again as OUT is written.
    std::array<std::unique_ptr<readings::CatalogueInput>, 2> inputs;
    // The two are read at once, about half the threads each.
    std::array<readings::ContentHashes, 2> hashes;
    std::array<readings::RowOffsets, 2> offsets;
    std::array<qint64, 2> bytesAfter{};
    qint32 highest = 0;
    qint32 firstStored = 0;
    const std::size_t threads = std::max<std::size_t>(core::threadCount() / 2, 1);
    core::parallelFor(2, [&](size_t side) {
        inputs[side] = std::make_unique<readings::CatalogueInput>(paths.at(qsizetype(side)));
        readings::ContentHashReading reading(*inputs[side]);
        hashes[side] = reading.read(threads, side == 0 ? &highest : nullptr, &offsets[side]);
        bytesAfter[side] = reading.bytesAfterLastEntry();
        if (side == 0)
            firstStored = reading.storedCount();
    });
    for (size_t side = 0; side < 2; ++side)
        readings::refuseToDropBytesAfterLastEntry(paths.at(qsizetype(side)), output,
                                                  bytesAfter[side]);
    // Where the program's numbering goes on after opening the first catalogue, as its load
    // step says: after the stored count, be it 0 or below, and after the highest number an ID
    // carries.
    const auto firstCount = static_cast<qint32>(hashes[0].size());
    const qint32 nextNumber = firstStored > 0 ? core::numberAfterCatalogue(firstStored, highest)
                                              : core::nextNumberAfter(firstStored);
    qint64 addedCount = 0;
    std::vector<char> added;
    {
        readings::ContentGroups groups(qsizetype(hashes[0].size() + hashes[1].size()));
        added = readings::rowsToAdd(groups, hashes[0], hashes[1], &addedCount);
    }
    hashes = {};
    // Numbers past the largest would repeat those given.
    const qint64 left = core::numbersLeft(nextNumber);
    if (addedCount > left)
        throw formats::DataError(
            paths.at(0),
            QStringLiteral("no entry number is left after %1 for %2 of the %3 "
                           "entries to add; nothing written")
                .arg(QLatin1String(core::formatEntryNumber(core::largestEntryNumber, numberStyle)))
                .arg(addedCount - left)
                .arg(addedCount));

    // The rows of the first go out as they stand, then the rows added with fresh numbers:
    // the k-th row added is numbered nextNumber + k, as the program counts on.
    const auto total = static_cast<qint32>(qint64(firstCount) + addedCount);
    readings::writeCatalogueFile(output, total, [&](core::Archive &archive) {
        // Each side's rows laid out a chunk at a time by a few threads, each into an archive
        // of its own.
        const auto store = [&](size_t side, qint64 rows,
                               const std::function<bool(qint64)> &chosen) {
            readings::writeChosenRows(
                *inputs[side], rows, offsets[side], chosen,
                readings::storedEntries(
                    [&](core::Archive &to, const readings::RowChunk &chunk, qsizetype r) {
                        const formats::RowTexts row = chunk.row(r);
                        if (side == 0)
                            to.writeText(row[core::colId]);
                        else
                            to.writeText(core::formatEntryNumber(
                                static_cast<qint32>(static_cast<quint32>(nextNumber) +
                                                    static_cast<quint32>(chunk.chosenIndex(r))),
                                numberStyle));
                        for (int c = core::colHandle; c < core::columnCount; ++c)
                            to.writeText(row[static_cast<size_t>(c)]);
                    }),
                [&](const QByteArray &bytes) { archive.writeRaw(bytes); });
        };
        store(0, firstCount, [](qint64) { return true; });
        store(1, qint64(added.size()), [&](qint64 r) { return added[size_t(r)] != 0; });
    });
    const qint64 skipped = qint64(added.size()) - addedCount;
    std::fprintf(stderr, "added %lld entries, skipped %lld already present\n",
                 static_cast<long long>(addedCount), static_cast<long long>(skipped));
    for (size_t side = 0; side < 2; ++side)
        readings::warnOfBytesAfterLastEntry(paths.at(qsizetype(side)), bytesAfter[side]);
    return formats::exitSuccess;
}

} // namespace cli
