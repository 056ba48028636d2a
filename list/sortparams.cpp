#include "list/sortparams.h"

#include "platform/textcompare.h"

int CompareRows(qint32 key1, qint32 key2, const void *params)
{
    const auto &sort = *static_cast<const SortParams *>(params);
    const platform::RowModel &rows = *sort.pView;
    const int first = rows.findRowByKey(key1);
    const int second = rows.findRowByKey(key2);
    for (int i = 0; i < 3; ++i) {
        const int column = sort.nColumn[i];
        const QByteArrayView a = rows.cellText(first, column);
        const QByteArrayView b = rows.cellText(second, column);
        const int result =
            sort.bAscending[i] != 0 ? platform::compareNoCase(a, b) : platform::compareNoCase(b, a);
        if (result != 0)
            return result;
    }
    return 0;
}

namespace {

// The digits of a row: the folded chunks of key 0's text up to the chunk that holds its end,
// then those of key 1 and of key 2, each inverted for a descending key. Compared digit by
// digit, they order the rows as CompareRows does.
bool SortDigit(qint32 key, int depth, const void *params, quint64 *digit)
{
    const auto &sort = *static_cast<const SortParams *>(params);
    const platform::RowModel &rows = *sort.pView;
    const int row = rows.findRowByKey(key);
    for (int i = 0; i < 3; ++i) {
        const QByteArrayView part = platform::comparedPart(rows.cellText(row, sort.nColumn[i]));
        const int chunks = static_cast<int>(part.size() / 8) + 1;
        if (depth < chunks) {
            const quint64 chunk = platform::foldedChunk(part, depth);
            *digit = sort.bAscending[i] != 0 ? chunk : ~chunk;
            return true;
        }
        depth -= chunks;
    }
    return false;
}

} // namespace

void SortRows(platform::RowModel &rows, const SortParams &params)
{
    SortParams bound = params;
    bound.pView = &rows;
    rows.sortRows(&CompareRows, &bound, &SortDigit);
}
