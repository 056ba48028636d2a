#include "readings/catalogueinorder.h"

#include "core/archive.h"
#include "core/textcompare.h"
#include "core/threadpool.h"
#include "formats/failures.h"
#include "formats/rowtexts.h"
#include "readings/catalogueio.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/stat.h>

namespace readings {

namespace {

// Whether row `second` may stand after row `first` under the keys, as CompareRows orders them:
// a stable sort then leaves the two as they are.
bool mayFollow(const formats::RowTexts &first, const formats::RowTexts &second,
               const core::SortParams &params)
{
    for (int i = 0; i < 3; ++i) {
        const auto column = static_cast<size_t>(params.nColumn[i]);
        const int result = params.bAscending[i] != 0
                               ? core::compareNoCase(first[column], second[column])
                               : core::compareNoCase(second[column], first[column]);
        if (result != 0)
            return result < 0;
    }
    return true;
}

bool holdsZeroByte(const formats::RowTexts &row)
{
    return std::any_of(row.begin(), row.end(), [](QByteArrayView text) {
        return !text.isEmpty() && std::memchr(text.data(), 0, size_t(text.size())) != nullptr;
    });
}

// The bytes the row takes with every text in the short form, or -1 when one is too long for it.
qint64 shortFormSize(const formats::RowTexts &row)
{
    qint64 size = 0;
    for (const QByteArrayView text : row) {
        if (text.size() >= 0xFF)
            return -1;
        size += 1 + text.size();
    }
    return size;
}

// The rows that start at `starts`, each in order after the one before and holding no zero byte,
// checked on the pool's threads for many rows.
bool batchInOrder(const std::vector<const char *> &starts, const core::SortParams &params)
{
    const size_t n = starts.size();
    const size_t parts = std::clamp<size_t>(core::threadCount(), 1, n / 4096 + 1);
    std::atomic<bool> inOrder{true};
    core::parallelFor(parts, [&](size_t part) {
        const size_t begin = n * part / parts;
        const size_t end = n * (part + 1) / parts;
        formats::RowTexts before;
        formats::RowTexts row;
        if (begin > 0)
            core::Archive::textsAt(starts[begin - 1], before);
        for (size_t i = begin; i < end && inOrder.load(std::memory_order_relaxed); ++i) {
            core::Archive::textsAt(starts[i], row);
            if (holdsZeroByte(row) || (i > 0 && !mayFollow(before, row, params))) {
                inOrder = false;
                return;
            }
            before = row;
        }
    });
    return inOrder;
}

// A row's texts copied aside, so that the next row can be compared with it once the buffer it
// lay in is read into again.
class KeptRow
{
public:
    bool empty() const { return m_empty; }
    const formats::RowTexts &texts() const { return m_texts; }
    void keep(const formats::RowTexts &row)
    {
        for (size_t c = 0; c < row.size(); ++c) {
            m_bytes[c] = row[c].toByteArray();
            m_texts[c] = m_bytes[c];
        }
        m_empty = false;
    }

private:
    std::array<QByteArray, core::columnCount> m_bytes;
    formats::RowTexts m_texts{};
    bool m_empty = true;
};

// The length of the catalogue that `reader` reads, from the file's start, when its rows stand in
// order under the keys and would be written back as they lie; else -1.
qint64 lengthInOrder(RowReader &reader, const core::SortParams &params)
{
    if (reader.storedCount() <= 0)
        return -1;
    std::vector<const char *> starts;
    formats::RowTexts row;
    KeptRow last;
    for (;;) {
        // The rows that lie whole in the buffer are checked together; the row that crosses its
        // end, or holds a long text, on its own.
        starts.clear();
        if (reader.takeWholeRows(std::numeric_limits<qsizetype>::max(), starts) > 0) {
            core::Archive::textsAt(starts.front(), row);
            if ((!last.empty() && !mayFollow(last.texts(), row, params)) ||
                !batchInOrder(starts, params))
                return -1;
            core::Archive::textsAt(starts.back(), row);
            last.keep(row);
            continue;
        }
        const qint64 before = reader.offset();
        if (!reader.next(row, 0))
            return reader.offset();
        const qint64 size = shortFormSize(row);
        if (size < 0 || reader.offset() - before != size || holdsZeroByte(row) ||
            (!last.empty() && !mayFollow(last.texts(), row, params)))
            return -1;
        last.keep(row);
    }
}

} // namespace

bool copyIfInOrder(const QString &name, const core::SortParams &params, const QString &output,
                   const std::function<void(qint64 bytesAfter)> &accept)
{
    try {
        CatalogueInput input(name, CatalogueInput::Reading::once);
        struct stat status
        {};
        if (input.handle() < 0 || ::fstat(input.handle(), &status) != 0 ||
            !S_ISREG(status.st_mode) || input.isEmptyFile())
            return false;
        RowReader reader(input, core::Archive::loadBufferFor(status.st_size));
        return copyCatalogueFile(
            output, input.handle(),
            [&] {
                const qint64 length = lengthInOrder(reader, params);
                if (length >= 0)
                    accept(reader.bytesAfterLastRow());
                return length;
            },
            [&] { return input.unchangedSinceOpened(); });
    } catch (const formats::DataError &) {
        return false;
    }
}

} // namespace readings
