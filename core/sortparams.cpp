/*
 * Orders two rows for a sort by the first of three columns whose texts differ.
 */
#include "core/sortparams.h"

#include "core/rowmodel.h"
#include "core/textcompare.h"

namespace core {

int CompareRows(qint32 key1, qint32 key2, const void *params)
{
    const auto &sort = *static_cast<const SortParams *>(params);
    const core::RowModel &rows = *sort.pView;
    const int first = rows.findRowByKey(key1);
    const int second = rows.findRowByKey(key2);
    for (int i = 0; i < 3; ++i) {
        const int column = sort.nColumn[i];
        const QByteArrayView a = rows.cellText(first, column);
        const QByteArrayView b = rows.cellText(second, column);
        // Swapped arguments reverse a descending key: "a" against "b" gives -1 ascending, 1
        // descending.
        const int result =
            sort.bAscending[i] != 0 ? core::compareNoCase(a, b) : core::compareNoCase(b, a);
        if (result != 0)
            return result;
    }
    // Rows that tie on all three keys compare equal.
    return 0;
}

} // namespace core
