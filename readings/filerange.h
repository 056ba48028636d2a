#pragma once

#include "core/archive.h"
#include "core/fileexception.h"
#include "formats/rowtexts.h"
#include "readings/catalogueio.h"

#include <QIODevice>

#include <memory>

namespace readings {

// Bytes begin to end - 1 of a file, read at their places: threads of their own can each read
// a part of the same file at once. digest() is a 64-bit hash of the bytes read, chained over
// blocks of blockSize bytes: the same bytes give the same, however they were read (a row's
// long text in pieces, or whole).
class FileRange : public QIODevice
{
public:
    // A reading buffer's size: a reading that fills its buffer has each block hashed where the
    // buffer holds it.
    static constexpr qsizetype blockSize = readBufferSize;

    FileRange(int handle, qint64 begin, qint64 end);
    qint64 size() const override { return m_end - m_begin; }
    quint64 digest() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void take(const char *bytes, qsizetype size, bool last);

    int m_handle;
    qint64 m_begin;
    qint64 m_end;
    quint64 m_digest = 0;
    std::unique_ptr<char[]> m_block; // the start of a block that reads did not give whole
    qsizetype m_blockSize = 0;
};

// A catalogue file's rows read again at the places its first reading found them (see
// RowOffsets), a range at a time on any thread. A range that no longer holds exactly the rows it
// held raises "Unexpected file format.": the file changed since.
class RangeReader
{
public:
    // `input` is a file, not a stream.
    explicit RangeReader(const CatalogueInput &input);

    // Reads the `rows` rows that bytes begin to end - 1 hold, and gives visit(i, row) the i-th,
    // the texts of `columns` cut at a zero byte (see RowReader::next). Returns the digest of
    // the range's bytes (FileRange::digest): a later reading of the range that does not give
    // the first's has read bytes rewritten since, even to the same length.
    template <typename Visit>
    quint64 readRows(qint64 begin, qint64 end, qint64 rows, unsigned columns,
                     const Visit &visit) const;
    // The same for a caller that reads each row itself: read(i, archive) reads the i-th row's
    // eight texts from `archive` (in pieces, say, so that a long text is never held).
    template <typename Read>
    quint64 readRowsBy(qint64 begin, qint64 end, qint64 rows, const Read &read) const;
    // The count that ends at `end`, before the first row, still says `rows`.
    void checkCount(qint64 end, qint64 rows) const;
    [[noreturn]] void raiseChanged() const;

private:
    const CatalogueInput &m_input;
    int m_handle = -1;
};

template <typename Read>
quint64 RangeReader::readRowsBy(qint64 begin, qint64 end, qint64 rows, const Read &read) const
{
    FileRange device(m_handle, begin, end);
    try {
        core::Archive archive(device, core::Archive::Mode::load, m_input.shownName(),
                              core::CodePage::ansi(), readBufferSize);
        for (qint64 r = 0; r < rows; ++r)
            read(r, archive);
        // The rows fill their range exactly, as they did.
        if (!archive.atEnd() || device.pos() != device.size())
            raiseChanged();
    } catch (const core::ArchiveException &) {
        raiseChanged();
    } catch (const core::FileException &e) {
        m_input.raiseReadError(e.osError());
    }
    return device.digest();
}

template <typename Visit>
quint64 RangeReader::readRows(qint64 begin, qint64 end, qint64 rows, unsigned columns,
                              const Visit &visit) const
{
    formats::RowTexts row;
    return readRowsBy(begin, end, rows, [&](qint64 r, core::Archive &archive) {
        qsizetype read = 0;
        archive.readTextViews(row, read);
        cutAtZeroBytes(row, columns);
        visit(r, row);
    });
}

} // namespace readings
