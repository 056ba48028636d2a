#include "doc/cataloguefile.h"

#include "list/entrynumber.h"
#include "platform/archive.h"
#include "platform/rowmodel.h"
#include "platform/textcompare.h"

#include <array>
#include <string>

namespace {

// Every row takes at least eight bytes in the file; a count larger than the file allows is
// never believed when setting room aside.
constexpr qint64 smallestRowSize = platform::RowModel::cellCount;

} // namespace

void StoreCatalogue(platform::Archive &archive, const platform::RowModel &rows)
{
    const int n = rows.count();
    archive.writeInt32(n);
    // After a sort the rows' texts lie anywhere: they are asked for ahead.
    constexpr int recordsAhead = 16;
    constexpr int textsAhead = 8;
    for (int i = 0; i < n; ++i) {
        rows.prefetchRecord(i + recordsAhead);
        rows.prefetchText(i + textsAhead, 0);
        rows.prefetchText(i + textsAhead, platform::RowModel::cellCount - 1);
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
    // Each row's texts are gathered back to back and then set in one step. A row that stops
    // part-way is still added, with the texts read before the failure.
    std::string gathered;
    std::array<size_t, platform::RowModel::cellCount> ends{};
    const auto addRow = [&](int complete) {
        std::array<QByteArrayView, platform::RowModel::cellCount> texts{};
        // A cell ends at the first zero byte of its text; most rows hold none.
        const bool zeros = gathered.find('\0') != std::string::npos;
        for (int c = 0; c < complete; ++c) {
            const size_t begin = c == 0 ? 0 : ends[size_t(c - 1)];
            const QByteArrayView text(gathered.data() + begin, qsizetype(ends[size_t(c)] - begin));
            texts[size_t(c)] = zeros ? platform::untilZeroByte(text) : text;
        }
        rows.appendRow(texts);
    };
    for (qint32 i = 0; i < n; ++i) {
        gathered.clear(); // keeps its room
        int c = 0;
        try {
            for (; c < platform::RowModel::cellCount; ++c) {
                const QByteArrayView text = archive.readTextView();
                if (!text.isEmpty())
                    gathered.append(text.data(), size_t(text.size()));
                ends[size_t(c)] = gathered.size();
            }
        } catch (...) {
            addRow(c);
            throw;
        }
        addRow(platform::RowModel::cellCount);
    }
}
