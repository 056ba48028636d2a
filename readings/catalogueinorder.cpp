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
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace readings {

namespace {

// The rows' order under the keys, as CompareRows gives it.
int compareKeys(const formats::RowTexts &first, const formats::RowTexts &second,
                const core::SortParams &params)
{
    for (int i = 0; i < 3; ++i) {
        const auto column = static_cast<size_t>(params.nColumn[i]);
        const int result = params.bAscending[i] != 0
                               ? core::compareNoCase(first[column], second[column])
                               : core::compareNoCase(second[column], first[column]);
        if (result != 0)
            return result;
    }
    return 0;
}

// Whether row `second` may stand after row `first`: a stable sort then leaves the two as they
// are.
bool mayFollow(const formats::RowTexts &first, const formats::RowTexts &second,
               const core::SortParams &params)
{
    return compareKeys(first, second, params) <= 0;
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

// Whether the rows that start at `starts` each stand in order after the one before and hold no
// zero byte, checked on the pool's threads for many rows.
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
    qint64 index() const { return m_index; }
    qint64 offset() const { return m_offset; }
    void keep(const formats::RowTexts &row, qint64 index, qint64 offset)
    {
        for (size_t c = 0; c < row.size(); ++c) {
            // Into the room the texts before had, so that keeping row after row sets none aside.
            m_bytes[c].resize(row[c].size());
            if (!row[c].isEmpty())
                std::memcpy(m_bytes[c].data(), row[c].data(), size_t(row[c].size()));
            m_texts[c] = m_bytes[c];
        }
        m_index = index;
        m_offset = offset;
        m_empty = false;
    }
    void clear() { m_empty = true; }

private:
    std::array<QByteArray, core::columnCount> m_bytes;
    formats::RowTexts m_texts{};
    qint64 m_index = 0;
    qint64 m_offset = 0;
    bool m_empty = true;
};

// The texts of the row in the short form at `at` of `bytes`; returns where it ends, or 0 when it
// does not lie whole there.
qsizetype parseRow(QByteArrayView bytes, qsizetype at, formats::RowTexts &row)
{
    for (QByteArrayView &text : row) {
        if (at >= bytes.size())
            return 0;
        const auto length = static_cast<unsigned char>(bytes[at]);
        if (at + 1 + length > bytes.size())
            return 0;
        text = QByteArrayView(bytes.data() + at + 1, length);
        at += 1 + length;
    }
    return at;
}

// A first look at the rows at the file's start, before anything is set up for the check of all
// of them: rows in no order show it there at once.
bool startLooksInOrder(int input, const core::SortParams &params)
{
    constexpr qsizetype looked = 64 * 1024;
    QByteArray bytes(looked, Qt::Uninitialized);
    const ssize_t got = ::pread(input, bytes.data(), size_t(looked), 0);
    if (got < 4)
        return false;
    bytes.truncate(got);
    formats::RowTexts before;
    formats::RowTexts row;
    qsizetype rows = 0;
    qsizetype stepsDown = 0;
    for (qsizetype at = parseRow(bytes, 4, before); at > 0; ++rows) {
        at = parseRow(bytes, at, row);
        if (at > 0 && !mayFollow(before, row, params))
            ++stepsDown;
        before = row;
    }
    // Rows nearly in order step down now and then; rows in no order every other row.
    return stepsDown * 16 <= rows;
}

// A row's bytes in the short form, as a save writes them.
QByteArray shortFormBytes(const formats::RowTexts &row)
{
    QByteArray bytes;
    bytes.reserve(shortFormSize(row));
    for (const QByteArrayView text : row) {
        bytes.append(static_cast<char>(text.size()));
        bytes.append(text);
    }
    return bytes;
}

// The rows of a catalogue read through once and checked for the order under the keys. A row
// that goes before the last row kept is taken out, or that last row when it is the one ahead of
// its place, up to a few of them; the rows kept then stand in order, and the stable order puts
// each row taken out before the first kept row that it goes before, by keys and then by place
// in the file.
class OrderScan
{
public:
    OrderScan(RowReader &reader, int input, const core::SortParams &params)
        : m_reader(reader), m_input(input), m_params(params),
          m_mostMisplaced(std::min<qint64>(4096, reader.count() / 1024 + 16))
    {}

    // The pieces of the sorted catalogue, or none when the rows do not stand so nearly in
    // order, or would not be written back as they lie.
    std::optional<std::vector<CopyPiece>> pieces()
    {
        if (m_reader.storedCount() <= 0 || !readThrough())
            return std::nullopt;
        if (m_misplaced.empty())
            return std::vector<CopyPiece>{{0, m_end, {}}};
        return piecesWithMisplaced();
    }

private:
    struct Misplaced
    {
        qint64 index = 0;
        qint64 offset = 0;
        QByteArray bytes;
        formats::RowTexts texts{};
        qint64 place = 0; // where it goes: before the kept row there, or at the end
    };
    // A kept row whose place in the file is noted, every markEvery rows, for the search of
    // where the rows taken out go.
    struct Mark
    {
        qint64 index = 0;
        qint64 offset = 0;
    };
    static constexpr qint64 markEvery = 64;
    // No row in the short form takes more.
    static constexpr qint64 largestRow = core::columnCount * 0x100;

    bool readThrough()
    {
        std::vector<const char *> starts;
        formats::RowTexts row;
        for (;;) {
            // The rows that lie whole in the buffer are checked together, one by one only where
            // one is out of order; the row that crosses the buffer's end, or holds a long text,
            // on its own.
            starts.clear();
            if (m_reader.takeWholeRows(std::numeric_limits<qsizetype>::max(), starts) > 0) {
                if (!takeBatch(starts))
                    return false;
                continue;
            }
            const qint64 before = m_reader.offset();
            if (!m_reader.next(row, 0))
                break;
            const qint64 size = shortFormSize(row);
            if (size < 0 || m_reader.offset() - before != size || !take(row, before, nullptr))
                return false;
        }
        m_end = m_reader.offset();
        return true;
    }

    bool takeBatch(const std::vector<const char *> &starts)
    {
        const size_t n = starts.size();
        formats::RowTexts row;
        core::Archive::textsAt(starts.back(), row);
        const char *const end = row.back().data() + row.back().size();
        const qint64 endOffset = m_reader.offset();
        const auto offsetOf = [&](size_t i) { return endOffset - (end - starts[i]); };
        core::Archive::textsAt(starts.front(), row);
        if ((m_last.empty() || mayFollow(m_last.texts(), row, m_params)) &&
            batchInOrder(starts, m_params)) {
            for (qint64 i = (markEvery - m_read % markEvery) % markEvery; i < qint64(n);
                 i += markEvery)
                m_marks.push_back({m_read + i, offsetOf(size_t(i))});
            if (n >= 2) {
                core::Archive::textsAt(starts[n - 2], row);
                m_previous.keep(row, m_read + qint64(n) - 2, offsetOf(n - 2));
            } else {
                std::swap(m_previous, m_last);
            }
            core::Archive::textsAt(starts.back(), row);
            m_last.keep(row, m_read + qint64(n) - 1, offsetOf(n - 1));
            m_read += qint64(n);
            return true;
        }
        std::vector<formats::RowTexts> texts(n);
        for (size_t i = 0; i < n; ++i)
            core::Archive::textsAt(starts[i], texts[i]);
        for (size_t i = 0; i < n; ++i) {
            if (!take(texts[i], offsetOf(i), i + 1 < n ? &texts[i + 1] : nullptr))
                return false;
        }
        return true;
    }

    // The next row, kept or taken out, `next` the one after it where it is known; false when it
    // holds a zero byte, or too many are out.
    bool take(const formats::RowTexts &row, qint64 offset, const formats::RowTexts *next)
    {
        if (holdsZeroByte(row))
            return false;
        if (!m_last.empty() && !mayFollow(m_last.texts(), row, m_params)) {
            if (qint64(m_misplaced.size()) >= m_mostMisplaced)
                return false;
            // The last row kept is the one out of place, ahead of it, when this row and the
            // next stand in order after the row kept before it, and the next goes before it too.
            if (next && !m_previous.empty() && mayFollow(m_previous.texts(), row, m_params) &&
                mayFollow(row, *next, m_params) && !mayFollow(m_last.texts(), *next, m_params)) {
                m_misplaced.push_back(
                    {m_last.index(), m_last.offset(), shortFormBytes(m_last.texts()), {}, 0});
                if (!m_marks.empty() && m_marks.back().index == m_last.index())
                    m_marks.pop_back();
                // The row kept before that one is the last now; the one before it is not known.
                std::swap(m_last, m_previous);
                m_previous.clear();
            } else {
                m_misplaced.push_back({m_read, offset, shortFormBytes(row), {}, 0});
                ++m_read;
                return true;
            }
        }
        if (m_read % markEvery == 0)
            m_marks.push_back({m_read, offset});
        std::swap(m_previous, m_last);
        m_last.keep(row, m_read, offset);
        ++m_read;
        return true;
    }

    // The kept row at `offset`, read from the file into `bytes`.
    bool rowAt(qint64 offset, QByteArray &bytes, formats::RowTexts &row) const
    {
        bytes.resize(largestRow);
        const ssize_t got = ::pread(m_input, bytes.data(), size_t(largestRow), offset);
        if (got <= 0)
            return false;
        bytes.truncate(got);
        return parseRow(bytes, 0, row) > 0;
    }

    // Whether the row taken out goes before the kept row `index` with these texts.
    bool goesBefore(const Misplaced &row, const formats::RowTexts &kept, qint64 index) const
    {
        const int order = compareKeys(row.texts, kept, m_params);
        return order < 0 || (order == 0 && row.index < index);
    }

    bool isMisplaced(qint64 index) const
    {
        return std::binary_search(m_misplacedIndexes.begin(), m_misplacedIndexes.end(), index);
    }

    // The place of the row taken out: the offset of the first kept row it goes before, found
    // among the marks and then row by row after the last mark it does not go before.
    bool place(Misplaced &row) const
    {
        QByteArray bytes;
        formats::RowTexts kept;
        size_t low = 0;
        size_t high = m_marks.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (!rowAt(m_marks[middle].offset, bytes, kept))
                return false;
            if (goesBefore(row, kept, m_marks[middle].index))
                high = middle;
            else
                low = middle + 1;
        }
        if (low == 0) { // before the first row, which is kept and marked
            row.place = m_marks.front().offset;
            return true;
        }
        const Mark &after = m_marks[low - 1];
        const qint64 end = low < m_marks.size() ? m_marks[low].offset : m_end;
        bytes.resize(end - after.offset);
        if (::pread(m_input, bytes.data(), size_t(bytes.size()), after.offset) != bytes.size())
            return false;
        qsizetype at = parseRow(bytes, 0, kept);
        for (qint64 index = after.index + 1; at > 0 && at < bytes.size(); ++index) {
            const qsizetype next = parseRow(bytes, at, kept);
            if (next == 0)
                return false;
            if (!isMisplaced(index) && goesBefore(row, kept, index)) {
                row.place = after.offset + at;
                return true;
            }
            at = next;
        }
        row.place = end;
        return true;
    }

    std::optional<std::vector<CopyPiece>> piecesWithMisplaced()
    {
        // A row kept and then taken out comes after rows taken out after it was kept.
        std::sort(m_misplaced.begin(), m_misplaced.end(),
                  [](const Misplaced &a, const Misplaced &b) { return a.index < b.index; });
        for (const Misplaced &row : m_misplaced)
            m_misplacedIndexes.push_back(row.index);
        for (Misplaced &row : m_misplaced)
            parseRow(row.bytes, 0, row.texts);
        // In their stable order, which is the order they go in at the same place.
        std::stable_sort(m_misplaced.begin(), m_misplaced.end(),
                         [this](const Misplaced &a, const Misplaced &b) {
                             return compareKeys(a.texts, b.texts, m_params) < 0;
                         });
        for (Misplaced &row : m_misplaced) {
            if (!place(row))
                return std::nullopt;
        }
        // The file's bytes, less the rows taken out, with each put in at its place.
        struct Cut
        {
            qint64 offset;
            const Misplaced *row;
            bool out; // taken out here, else put in
        };
        std::vector<Cut> cuts;
        for (const Misplaced &row : m_misplaced) {
            cuts.push_back({row.offset, &row, true});
            cuts.push_back({row.place, &row, false});
        }
        std::stable_sort(cuts.begin(), cuts.end(),
                         [](const Cut &a, const Cut &b) { return a.offset < b.offset; });
        std::vector<CopyPiece> pieces;
        qint64 at = 0;
        for (const Cut &cut : cuts) {
            if (cut.offset > at)
                pieces.push_back({at, cut.offset - at, {}});
            at = std::max(at, cut.offset);
            if (cut.out)
                at += cut.row->bytes.size();
            else
                pieces.push_back({0, 0, cut.row->bytes});
        }
        if (m_end > at)
            pieces.push_back({at, m_end - at, {}});
        return pieces;
    }

    RowReader &m_reader;
    const int m_input;
    const core::SortParams &m_params;
    const qint64 m_mostMisplaced;
    qint64 m_read = 0;
    qint64 m_end = 0;
    // The last row kept, and the one kept before it.
    KeptRow m_last;
    KeptRow m_previous;
    std::vector<Mark> m_marks;
    std::vector<Misplaced> m_misplaced;
    std::vector<qint64> m_misplacedIndexes;
};

} // namespace

bool copyIfInOrder(const QString &name, const core::SortParams &params, const QString &output,
                   const std::function<void(qint64 bytesAfter)> &accept)
{
    try {
        CatalogueInput input(name, CatalogueInput::Reading::once);
        struct stat status
        {};
        if (input.handle() < 0 || ::fstat(input.handle(), &status) != 0 ||
            !S_ISREG(status.st_mode) || input.isEmptyFile() ||
            !startLooksInOrder(input.handle(), params))
            return false;
        RowReader reader(input, core::Archive::loadBufferFor(status.st_size));
        OrderScan scan(reader, input.handle(), params);
        return copyCatalogueFile(
            output, input.handle(),
            [&] {
                std::optional<std::vector<CopyPiece>> pieces = scan.pieces();
                if (pieces)
                    accept(reader.bytesAfterLastRow());
                return pieces;
            },
            [&] { return input.unchangedSinceOpened(); });
    } catch (const formats::DataError &) {
        return false;
    }
}

} // namespace readings
