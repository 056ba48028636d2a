#pragma once

#include "core/archive.h"
#include "core/rowmodel.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace readings {

// Reads a catalogue file text by text in the layout's order and knows, at every moment, which
// entry and column it is in: the checker reads through it, and the loaders ask it where a file
// that does not read completely stops. The archive's failures pass through.
class CatalogueScanner
{
public:
    explicit CatalogueScanner(core::Archive &archive) : m_archive(archive) {}

    // The stored row count; read it first.
    qint32 readCount();
    // Moves on to the next entry; false after the last one.
    bool nextEntry()
    {
        m_column = -1;
        return ++m_entry < m_count;
    }
    // The entry's text of `column`; the columns are read in order. The text is valid until the
    // next read.
    QByteArrayView read(int column)
    {
        m_column = column;
        return m_archive.readTextView();
    }
    // The entry's text of `column`, piece by piece, without holding it whole (see
    // Archive::readTextInPieces); returns its length in bytes.
    template <class Piece> qint64 readInPieces(int column, Piece &&piece)
    {
        m_column = column;
        return m_archive.readTextInPieces(piece);
    }
    // Moves on over the next entries, up to `most` of them, as long as they lie whole in the
    // archive's buffer with every text in the short form (Archive::takeWholeRows); where each
    // starts goes to `starts`, which must have room for them. Returns how many.
    qsizetype takeWholeEntries(qsizetype most, std::vector<const char *> &starts)
    {
        most = std::min<qint64>(most, qint64(m_count) - 1 - m_entry);
        if (most <= 0)
            return 0;
        const size_t before = starts.size();
        m_archive.takeWholeRows(core::RowModel::cellCount, most, starts);
        const auto taken = static_cast<qsizetype>(starts.size() - before);
        if (taken > 0) {
            m_entry += taken;
            m_column = core::RowModel::cellCount - 1;
        }
        return taken;
    }
    // The archive read through, where the entries taken whole are kept (Archive::keepTakenRows).
    core::Archive &archive() { return m_archive; }
    // Reads every text there is to read.
    void readAll();

    bool countRead() const { return m_countRead; }
    qint32 count() const { return m_count; }
    // The entry (from 0) and column of the text last read, or being read when a read failed.
    qint64 entry() const { return m_entry; }
    int column() const { return m_column; }

private:
    core::Archive &m_archive;
    bool m_countRead = false;
    qint32 m_count = 0;
    qint64 m_entry = -1;
    int m_column = -1;
};

} // namespace readings
