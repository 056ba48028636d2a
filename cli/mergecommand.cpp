#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/rowcontent.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/columns.h"
#include "core/entrynumber.h"
#include "core/fileexception.h"
#include "core/parallel.h"
#include "core/rowmodel.h"
#include "formats/failures.h"
#include "readings/catalogueio.h"

#include <QBuffer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace cli {

namespace {

// The program's style of the numbers.
constexpr qint32 numberStyle = core::numberStyleHash | core::numberStyleZeroFill;

// The rows of the second catalogue with no equal row in the first, nor in the second before
// them: a flag a row of the second.
std::vector<char> rowsToAdd(std::span<const ContentHash> firstHashes,
                            std::span<const ContentHash> secondHashes, qint64 *count)
{
    ContentGroups groups(firstHashes, secondHashes,
                         qsizetype(firstHashes.size() + secondHashes.size()));
    std::vector<char> added(secondHashes.size());
    std::vector<qint64> counts(groups.parts());
    core::runInParallel(groups.parts(), [&](size_t part) {
        bool isNew = false;
        groups.forEachRow(0, part, [&](int r) { groups.findOrAdd(0, r, &isNew); });
        groups.forEachRow(1, part, [&](int r) {
            groups.findOrAdd(1, r, &isNew);
            if (isNew) {
                added[size_t(r)] = 1;
                ++counts[part];
            }
        });
    });
    *count = 0;
    for (const qint64 partCount : counts)
        *count += partCount;
    return added;
}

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
    std::array<ContentHashes, 2> hashes;
    std::array<RowOffsets, 2> offsets;
    qint32 highest = 0;
    core::runInParallel(2, [&](size_t part) {
        inputs[part] = std::make_unique<readings::CatalogueInput>(paths.at(qsizetype(part)));
        hashes[part] =
            readContentHashes(*inputs[part], part == 0 ? &highest : nullptr, &offsets[part]);
    });
    // Where the program's numbering goes on after opening the first catalogue, as its load
    // step says: after the row count, and after the highest number an ID carries.
    const auto firstCount = static_cast<qint32>(hashes[0].size());
    const qint32 nextNumber = core::numberAfterCatalogue(firstCount, highest);
    qint64 addedCount = 0;
    const std::vector<char> added = rowsToAdd(hashes[0], hashes[1], &addedCount);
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
            writeChosenRows(
                *inputs[side], rows, offsets[side], chosen,
                [&](QByteArray &bytes, const RowChunk &chunk, qsizetype begin, qsizetype end) {
                    QBuffer device(&bytes);
                    device.open(QIODevice::WriteOnly);
                    core::Archive to(device, core::Archive::Mode::store);
                    try {
                        for (qsizetype r = begin; r < end; ++r) {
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
                        }
                        to.Close();
                    } catch (const core::FileException &) {
                        throw std::bad_alloc(); // writing into memory fails only for want of room
                    }
                },
                [&](const QByteArray &bytes) { archive.writeRaw(bytes); });
        };
        store(0, firstCount, [](qint64) { return true; });
        store(1, qint64(added.size()), [&](qint64 r) { return added[size_t(r)] != 0; });
    });
    const qint64 skipped = qint64(added.size()) - addedCount;
    std::fprintf(stderr, "added %lld entries, skipped %lld already present\n",
                 static_cast<long long>(addedCount), static_cast<long long>(skipped));
    return formats::exitSuccess;
}

} // namespace cli
