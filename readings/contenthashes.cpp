#include "readings/contenthashes.h"

#include "core/columns.h"
#include "core/entrynumber.h"
#include "core/textcompare.h"
#include "readings/rangedreading.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cstring>

namespace readings {

namespace {

constexpr quint64 lowSeed = 0x243f6a8885a308d3ull;
constexpr quint64 highSeed = 0x13198a2e03707344ull;

ContentHash hashOf(QByteArrayView bytes)
{
    const auto size = static_cast<size_t>(bytes.size());
    return {qHashBits(bytes.data(), size, lowSeed), qHashBits(bytes.data(), size, highSeed)};
}

} // namespace

ContentHash contentHashOf(const formats::RowTexts &row)
{
    // Hashed: the seven texts laid out each after its length (see ContentHasher). Mostly that
    // is how the file itself holds them, and the bytes are hashed where the reading left them.
    const auto at = [&](size_t c) { return reinterpret_cast<quintptr>(row[c].data()); };
    bool asStored = true;
    for (size_t c = core::colHandle; c < core::columnCount && asStored; ++c) {
        asStored = row[c].size() < 255 && at(c) == at(c - 1) + quintptr(row[c - 1].size()) + 1 &&
                   static_cast<uchar>(row[c].data()[-1]) == row[c].size();
    }
    if (asStored) {
        return hashOf(
            QByteArrayView(row[core::colHandle].data() - 1, row[core::columnCount - 1].data() +
                                                                row[core::columnCount - 1].size() -
                                                                (row[core::colHandle].data() - 1)));
    }
    ContentHasher hasher;
    for (size_t c = core::colHandle; c < core::columnCount; ++c)
        hasher.addText(row[c]);
    return hasher.result();
}

// Laid out: a text below 255 bytes as its length in a byte and its bytes, so "ab", "c" is not
// "a", "bc"; a longer one as 0xFF, its length in eight bytes and the hash of its bytes, which
// is taken a block at a time wherever they lie.
void ContentHasher::addText(QByteArrayView text)
{
    if (text.size() < shortest) {
        layOutShort(text);
        return;
    }
    beginText();
    for (qsizetype at = 0; at < text.size(); at += blockSize)
        hashBlock(text.data() + at, std::min(blockSize, text.size() - at));
    m_length = text.size();
    layOutLong();
}

void ContentHasher::beginText()
{
    m_blockSize = 0;
    m_length = 0;
    m_cut = false;
    m_text = {lowSeed ^ highSeed, highSeed};
}

void ContentHasher::addPiece(QByteArrayView piece)
{
    if (m_cut || piece.isEmpty())
        return;
    if (const void *zero = std::memchr(piece.data(), 0, size_t(piece.size()))) {
        piece = piece.first(static_cast<const char *>(zero) - piece.data());
        m_cut = true;
    }
    take(piece);
}

void ContentHasher::take(QByteArrayView bytes)
{
    m_length += bytes.size();
    while (!bytes.isEmpty()) {
        if (m_blockSize == 0 && bytes.size() >= blockSize) {
            hashBlock(bytes.data(), blockSize); // where the bytes lie
            bytes = bytes.sliced(blockSize);
            continue;
        }
        const qsizetype step = std::min(bytes.size(), blockSize - m_blockSize);
        std::memcpy(m_block.data() + m_blockSize, bytes.data(), size_t(step));
        m_blockSize += step;
        bytes = bytes.sliced(step);
        if (m_blockSize == blockSize) {
            hashBlock(m_block.data(), blockSize);
            m_blockSize = 0;
        }
    }
}

void ContentHasher::hashBlock(const char *bytes, qsizetype size)
{
    m_text = {qHashBits(bytes, size_t(size), m_text.low),
              qHashBits(bytes, size_t(size), m_text.high)};
}

void ContentHasher::endText()
{
    if (m_length < shortest) {
        layOutShort(QByteArrayView(m_block.data(), m_length)); // no block was hashed yet
        return;
    }
    if (m_blockSize > 0)
        hashBlock(m_block.data(), m_blockSize);
    layOutLong();
}

void ContentHasher::layOutShort(QByteArrayView text)
{
    char *into = m_laidOut.data() + m_laidOutSize;
    *into = static_cast<char>(text.size());
    if (!text.isEmpty())
        std::memcpy(into + 1, text.data(), size_t(text.size()));
    m_laidOutSize += 1 + text.size();
}

void ContentHasher::layOutLong()
{
    char *into = m_laidOut.data() + m_laidOutSize;
    *into = '\xff';
    for (int shift = 0; shift < 64; shift += 8)
        *++into = static_cast<char>(quint64(m_length) >> shift);
    std::memcpy(into + 1, &m_text.low, sizeof m_text.low);
    std::memcpy(into + 1 + sizeof m_text.low, &m_text.high, sizeof m_text.high);
    m_laidOutSize += 1 + 8 + qsizetype(sizeof m_text);
}

ContentHash ContentHasher::result() const
{
    return hashOf(QByteArrayView(m_laidOut.data(), m_laidOutSize));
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
        formats::RowTexts texts; // the row being read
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
    void readRow(Part &part, qint64 i, core::Archive &archive) const
    {
        formats::RowTexts &texts = part.texts;
        if (archive.readShortTextViews(texts)) {
            cutAtZeroBytes(texts, columns);
            row(part, i, texts);
            return;
        }
        readByText(part, i, archive);
    }
    // Text by text, a long one hashed in pieces as it is read: no text is held twice, and none
    // that is longer than the buffer is held at all. Apart, so that the rows whole in the
    // buffer do without the hasher's room.
    Q_NEVER_INLINE void readByText(Part &part, qint64 i, core::Archive &archive) const
    {
        formats::RowTexts &texts = part.texts;
        if (findsHighest) {
            const QByteArrayView id = core::untilZeroByte(archive.readTextView());
            part.highest = std::max(part.highest, core::entryNumberValue(id).value_or(0));
        } else {
            archive.readTextInPieces([](QByteArrayView) {});
        }
        ContentHasher hasher;
        for (int c = core::colHandle; c < core::columnCount; ++c) {
            QByteArrayView &text = texts[size_t(c)];
            if (archive.readShortTextViews(std::span(&text, 1))) {
                hasher.addText(core::untilZeroByte(text));
                continue;
            }
            hasher.beginText();
            archive.readTextInPieces([&](QByteArrayView piece) { hasher.addPiece(piece); });
            hasher.endText();
        }
        part.hashes[size_t(i)] = hasher.result();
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
