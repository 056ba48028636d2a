/*
 * Finds the next entry number by scanning the ID text of every row for the highest number carried.
 */
#include "core/resumednumber.h"

#include "core/columns.h"
#include "core/entrynumber.h"
#include "core/rowmodel.h"

#include <algorithm>

namespace core {

std::optional<qint32> CarriedNumber(QByteArrayView id)
{
    if (id.size() < 2 || id.front() != '#')
        return std::nullopt;
    qint64 number = 0;
    for (const char c : id.sliced(1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // The limit is checked after each digit, so long input cannot overflow, while leading
        // zeros cost nothing.
        number = number * 10 + (c - '0');
        if (number > highestCarriedNumber)
            return std::nullopt;
    }
    return static_cast<qint32>(number);
}

qint32 ResumedNextNumber(qint32 storedCount, const RowModel &rows)
{
    qint32 next = NextNumberAfter(storedCount);
    for (int r = 0; r < rows.count(); ++r) {
        // With 9 stored and IDs #7 and #12, next goes from 10 to 13.
        if (const std::optional<qint32> carried = CarriedNumber(rows.cellText(r, colId)))
            next = std::max(next, *carried + 1);
    }
    return next;
}

} // namespace core
