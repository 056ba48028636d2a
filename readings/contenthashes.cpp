#include "readings/contenthashes.h"

#include "core/columns.h"
#include "core/entrynumber.h"
#include "readings/rangedreading.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>

namespace readings {

ContentHash contentHashOf(const formats::RowTexts &row)
{
    // Hashed: the seven texts, each after its length (a byte below 255, else 0xFF and eight
    // bytes), so "ab", "c" is not "a", "bc". Mostly that is how the file itself holds them,
    // and the bytes are hashed where the reading left them.
    const auto at = [&](size_t c) { return reinterpret_cast<quintptr>(row[c].data()); };
    bool asStored = true;
    for (size_t c = core::colHandle; c < core::columnCount && asStored; ++c) {
        asStored = row[c].size() < 255 && at(c) == at(c - 1) + quintptr(row[c - 1].size()) + 1 &&
                   static_cast<uchar>(row[c].data()[-1]) == row[c].size();
    }
    QByteArrayView bytes;
    QByteArray laidOut;
    if (asStored) {
        bytes =
            QByteArrayView(row[core::colHandle].data() - 1, row[core::columnCount - 1].data() +
                                                                row[core::columnCount - 1].size() -
                                                                (row[core::colHandle].data() - 1));
    } else {
        for (size_t c = core::colHandle; c < core::columnCount; ++c) {
            const QByteArrayView text = row[c];
            if (text.size() < 255) {
                laidOut.append(static_cast<char>(text.size()));
            } else {
                laidOut.append('\xff');
                for (int shift = 0; shift < 64; shift += 8)
                    laidOut.append(static_cast<char>(quint64(text.size()) >> shift));
            }
            laidOut.append(text);
        }
        bytes = laidOut;
    }
    const auto size = static_cast<size_t>(bytes.size());
    return {qHashBits(bytes.data(), size, 0x243f6a8885a308d3ull),
            qHashBits(bytes.data(), size, 0x13198a2e03707344ull)};
}

namespace {

// What the rows of a few ranges give (see readRowsInRanges): their hashes, and the highest number
// an ID carries, taken into the catalogue's hashes in file order.
struct HashRows
{
    struct Part
    {
        std::array<ContentHash, rowsAtOnce> hashes;
        qint32 highest = 0;
        void clear() { highest = 0; }
    };

    ContentHashes &hashes;
    const bool findsHighest;
    // The ID is cut only for its number.
    const unsigned columns = RowReader::everyColumn & (findsHighest ? ~0u : ~1u);
    qint32 highest = 0;

    void row(Part &part, qint64 i, const formats::RowTexts &texts) const
    {
        if (findsHighest)
            part.highest = std::max(part.highest, core::entryNumberValue(texts[0]).value_or(0));
        part.hashes[size_t(i)] = contentHashOf(texts);
    }
    void take(const RowRanges<Part> &range)
    {
        // A stream cannot tell how many rows it holds, nor a file that grew.
        const auto end = size_t(range.first + range.rows);
        if (end > hashes.size())
            hashes.resize(std::max(end, 2 * hashes.size()));
        std::copy_n(range.part.hashes.begin(), range.rows, hashes.begin() + range.first);
        highest = std::max(highest, range.part.highest);
    }
};

} // namespace

ContentHashReading::ContentHashReading(CatalogueInput &input) : m_input(input), m_reader(input)
{
    // A count that leaves the rows fewer than 24 bytes each (eight texts of two letters) is
    // more likely a damaged file's than rows: not told, so that no large table is made for it.
    const qint64 claim = m_reader.plausibleCount();
    m_expected = input.isStream() || claim > m_reader.bytesLeft() / 24 ? -1 : claim;
}

ContentHashes ContentHashReading::read(std::size_t threads, qint32 *highest, RowOffsets *offsets)
{
    ContentHashes hashes(static_cast<size_t>(m_reader.plausibleCount()));
    RowOffsets kept;
    HashRows work{hashes, highest != nullptr};
    // The second reading is in ranges, which keep digests of their own (see writeChosenRows).
    m_input.noteNoBlocks();
    const qint64 rows =
        readRowsInRanges(m_input, m_reader, offsets ? *offsets : kept, threads, work);
    hashes.resize(size_t(rows));
    if (highest)
        *highest = work.highest;
    return hashes;
}

ContentHashes readContentHashes(CatalogueInput &input, qint32 *highest, RowOffsets *offsets,
                                std::size_t threads)
{
    return ContentHashReading(input).read(threads, highest, offsets);
}

} // namespace readings
