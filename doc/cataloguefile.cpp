#include "doc/cataloguefile.h"

#include "list/entrynumber.h"
#include "platform/archive.h"
#include "platform/rowmodel.h"

#include <cstring>

namespace {

// Every row takes at least eight bytes in the file; a count larger than the file allows is
// never believed when setting room aside.
constexpr qint64 smallestRowSize = platform::RowModel::cellCount;

} // namespace

void StoreCatalogue(platform::Archive &archive, const platform::RowModel &rows)
{
    const int n = rows.count();
    archive.writeInt32(n);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < platform::RowModel::cellCount; ++c)
            archive.writeText(rows.cellText(i, c));
    }
}

void LoadCatalogue(platform::Archive &archive, platform::RowModel &rows, qint32 &nextNumber)
{
    const qint32 n = archive.readInt32();
    nextNumber = NextNumberAfter(n);
    if (n <= 0)
        return;

    platform::RowModel::BulkChange bulk(rows);
    const qint64 left = archive.bytesLeft();
    if (left >= 0)
        rows.reserve(std::min<qint64>(n, left / smallestRowSize), left);
    for (qint32 i = 0; i < n; ++i) {
        rows.insertEmptyRow(i);
        for (int c = 0; c < platform::RowModel::cellCount; ++c) {
            QByteArrayView text = archive.readTextView();
            // A cell ends at the first zero byte of its text.
            const void *zero =
                text.isEmpty() ? nullptr : std::memchr(text.data(), 0, size_t(text.size()));
            if (zero)
                text = text.first(static_cast<const char *>(zero) - text.data());
            rows.setCellText(i, c, text);
        }
    }
}
