#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/rowmodel.h"
#include "core/rowsort.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/shown.h"
#include "readings/catalogueinorder.h"
#include "readings/catalogueio.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace cli {

namespace {

// One sort key: a column title or index, with a leading "-" for descending.
void parseKey(const QString &key, qint32 *ascending, qint32 *column)
{
    QStringView name = key;
    *ascending = 1;
    if (name.startsWith(QLatin1Char('-'))) {
        *ascending = 0;
        name = name.sliced(1);
    }
    const std::optional<int> found = formats::columnByName(name);
    if (!found)
        throw formats::UsageError(QStringLiteral("sort: no column %1: give a column title such as "
                                                 "Title, or an index from 0 to 7")
                                      .arg(formats::quotedText(name)));
    *column = *found;
}

} // namespace

int sortCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("sort"), QStringLiteral("--key COLUMN... FILE -o OUT"),
                     QStringLiteral("Sorts the catalogue FILE by up to three keys, the first "
                                    "deciding first, with\nthe program's own comparison, and "
                                    "writes it to OUT (which may be FILE)."));
    line.addOption({QStringLiteral("key"),
                    QStringLiteral("A column title (such as Title) or index (0 to 7), with\n"
                                   "a leading \"-\" for descending; up to three times."),
                    QStringLiteral("COLUMN")});
    line.addOutputOption(QStringLiteral("OUT"));
    if (!line.parse(arguments))
        return formats::exitSuccess;
    const QStringList keys = line.values(QStringLiteral("key"));
    if (keys.isEmpty() || keys.size() > 3)
        throw formats::UsageError(QStringLiteral("sort: give one to three --key options"));
    const QString path = line.positional(1).first();
    const QString output = line.output();

    // Keys not given repeat the last one, which decides nothing further.
    core::SortParams params;
    for (int i = 0; i < 3; ++i) {
        parseKey(keys.at(std::min<qsizetype>(i, keys.size() - 1)), &params.bAscending[i],
                 &params.nColumn[i]);
    }

    // Rows that already stand in order, as a save would write them: the output is the file's
    // own bytes, copied without loading the rows.
    qint64 bytesAfter = 0;
    if (output != QLatin1String("-") &&
        readings::copyIfInOrder(path, params, output, [&](qint64 bytes) {
            bytesAfter = bytes;
            readings::refuseToDropBytesAfterLastEntry(path, output, bytes);
        })) {
        readings::warnOfBytesAfterLastEntry(path, bytesAfter);
        return formats::exitSuccess;
    }

    core::RowModel rows;
    readings::readCatalogueFile(path, rows, &bytesAfter);
    readings::refuseToDropBytesAfterLastEntry(path, output, bytesAfter);
    // The rows are written in the sorted order from where they stand: moving them first would
    // take room and time for nothing.
    const std::vector<qint32> order = sortedOrder(rows, params);
    readings::writeCatalogueFile(output, rows, order);
    readings::warnOfBytesAfterLastEntry(path, bytesAfter);
    return formats::exitSuccess;
}

} // namespace cli
