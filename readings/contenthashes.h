#pragma once

#include "core/hugepages.h"
#include "core/threadpool.h"
#include "formats/rowtexts.h"
#include "readings/catalogueio.h"
#include "readings/rowoffsets.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

namespace readings {

// Two catalogues' entries are the same cover when the seven texts other than the ID are equal:
// each catalogue numbers its own entries. diff and merge hold no texts, only a 128-bit hash of
// each row's seven texts; two rows are taken as equal when their hashes are (two keyed 64-bit
// hashes: a false match among a billion rows has a chance of about 2^-68).
// Made without a value, it holds none (a large array of them is filled by a few threads).
struct ContentHash
{
    quint64 low;
    quint64 high;
    bool operator==(const ContentHash &) const = default;
};
using ContentHashes = std::vector<ContentHash, core::LargeAllocator<ContentHash>>;

// The hash of a row whose texts are at hand (each cut at a zero byte, see cutAtZeroBytes).
ContentHash contentHashOf(const formats::RowTexts &row);

// A row's hash taken text by text, for a row that is not at hand whole: each text either whole
// or in pieces as it is read (see core::Archive::readTextInPieces), so that a long text is
// never held. The same texts give the hash contentHashOf gives.
class ContentHasher
{
public:
    // The next of the seven texts, whole.
    void addText(QByteArrayView text);
    // The next text in pieces, cut at its first zero byte as the program keeps it.
    void beginText();
    void addPiece(QByteArrayView piece);
    void endText();
    // Once the seven texts are in.
    ContentHash result() const;

private:
    // A text of 255 bytes or more is hashed in blocks of this size, and stands in the row's
    // laid-out form as its length and that hash.
    static constexpr qsizetype blockSize = 16 * 1024;
    static constexpr qsizetype shortest = 255;
    static constexpr qsizetype mostLaidOut = 7 * (1 + shortest);

    void take(QByteArrayView bytes);
    void hashBlock(const char *bytes, qsizetype size);
    void layOutShort(QByteArrayView text);
    void layOutLong(); // the text's length and hash

    std::array<char, mostLaidOut> m_laidOut;
    qsizetype m_laidOutSize = 0;
    std::array<char, blockSize> m_block;
    qsizetype m_blockSize = 0;
    qint64 m_length = 0;
    bool m_cut = false;
    ContentHash m_text{};
};

// A catalogue's rows' content hashes, read from where `input` stands, its count read first, so
// that a caller can set room aside for the rows before they are read.
class ContentHashReading
{
public:
    explicit ContentHashReading(CatalogueInput &input);

    // How many rows a file that reads completely holds: -1 on a stream, which cannot tell, and
    // for a count too large for the file's rows to be plausible. A file that grows meanwhile may
    // hold more.
    qint64 expectedRows() const { return m_expected; }
    // Reads the rows through, in ranges of rows on up to `threads` threads (see
    // readRowsInRanges), and gives every row's hash in file order. `highest`, when given, gets
    // the highest entry number an ID carries (0 for none), `offsets`, when given, the places of
    // the rows. A catalogue that does not read completely raises DataError, which says where it
    // stops.
    ContentHashes read(std::size_t threads, qint32 *highest = nullptr,
                       RowOffsets *offsets = nullptr);
    // Once read: the bytes of a file after its last entry (see RowReader::bytesAfterLastRow).
    qint64 bytesAfterLastEntry() const { return m_reader.bytesAfterLastRow(); }
    // The count as the file stores it (see RowReader::storedCount).
    qint32 storedCount() const { return m_reader.storedCount(); }

private:
    CatalogueInput &m_input;
    RowReader m_reader;
    qint64 m_expected = -1;
};

// The same at once.
ContentHashes readContentHashes(CatalogueInput &input, qint32 *highest = nullptr,
                                RowOffsets *offsets = nullptr,
                                std::size_t threads = core::threadCount());

} // namespace readings
