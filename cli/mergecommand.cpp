#include "cli/catalogueio.h"
#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/rowcontent.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/columns.h"
#include "core/entrynumber.h"
#include "core/parallel.h"
#include "core/rowmodel.h"
#include "formats/failures.h"

#include <cstdio>
#include <vector>

namespace cli {

namespace {

// The program's style of the numbers.
constexpr qint32 numberStyle = core::numberStyleHash | core::numberStyleZeroFill;

// The rows of the second catalogue with no equal row in the first, nor in the second before
// them.
std::vector<int> rowsToAdd(const core::RowModel &first, const core::RowModel &second)
{
    std::vector<quint64> firstHashes;
    std::vector<quint64> secondHashes;
    core::runInParallel(2, [&](size_t part) {
        (part == 0 ? firstHashes : secondHashes) = contentHashes(part == 0 ? first : second);
    });
    ContentGroups groups(first, second, qsizetype(first.count()) + second.count());
    constexpr size_t ahead = 8;
    bool isNew = false;
    for (size_t r = 0; r < firstHashes.size(); ++r) {
        if (r + ahead < firstHashes.size())
            groups.prefetch(firstHashes[r + ahead]);
        groups.findOrAdd(0, static_cast<int>(r), firstHashes[r], &isNew);
    }
    std::vector<int> added;
    for (size_t r = 0; r < secondHashes.size(); ++r) {
        if (r + ahead < secondHashes.size())
            groups.prefetch(secondHashes[r + ahead]);
        groups.findOrAdd(1, static_cast<int>(r), secondHashes[r], &isNew);
        if (isNew)
            added.push_back(static_cast<int>(r));
    }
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
    const QStringList paths = line.positional(2);
    const QString output = line.output();

    core::RowModel first;
    core::RowModel second;
    qint32 nextNumber = 1;
    core::runInParallel(2, [&](size_t part) {
        if (part == 0)
            nextNumber = readCatalogueFile(paths.at(0), first);
        else
            readCatalogueFile(paths.at(1), second);
    });

    // The rows of the first go out as they stand while the rows to add are looked for; those
    // get fresh numbers where the program would go on after opening the first catalogue.
    std::vector<int> added;
    writeCatalogueFile(output, [&](core::Archive &archive) {
        core::runInParallel(2, [&](size_t part) {
            if (part == 0) {
                storeInBatches(archive, first.count(), [&](core::Archive &to, int begin, int end) {
                    for (int r = begin; r < end; ++r) {
                        for (int c = 0; c < core::columnCount; ++c)
                            to.writeText(first.cellText(r, c));
                    }
                });
            } else {
                added = rowsToAdd(first, second);
            }
        });
        // Numbers past the largest would repeat those given; the output is then discarded.
        const qint64 left = core::numbersLeft(nextNumber);
        if (qint64(added.size()) > left)
            throw formats::DataError(
                paths.at(0), QStringLiteral("no entry number is left after %1 for %2 of the %3 "
                                            "entries to add; nothing written")
                                 .arg(QLatin1String(core::formatEntryNumber(
                                     core::largestEntryNumber, numberStyle)))
                                 .arg(qint64(added.size()) - left)
                                 .arg(added.size()));
        // The k-th row added is numbered nextNumber + k, as the program counts on.
        storeInBatches(
            archive, static_cast<int>(added.size()), [&](core::Archive &to, int begin, int end) {
                for (int k = begin; k < end; ++k) {
                    to.writeText(core::formatEntryNumber(
                        static_cast<qint32>(static_cast<quint32>(nextNumber) + quint32(k)),
                        numberStyle));
                    const int r = added[static_cast<size_t>(k)];
                    for (int c = core::colHandle; c < core::columnCount; ++c)
                        to.writeText(second.cellText(r, c));
                }
            });
        return static_cast<qint32>(first.count() + qsizetype(added.size()));
    });
    const qsizetype skipped = second.count() - static_cast<qsizetype>(added.size());
    std::fprintf(stderr, "added %lld entries, skipped %lld already present\n",
                 static_cast<long long>(added.size()), static_cast<long long>(skipped));
    return formats::exitSuccess;
}

} // namespace cli
