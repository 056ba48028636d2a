#pragma once

#include <QString>
#include <QtGlobal>

namespace core {
class Archive;
}

namespace readings {

class CatalogueInput;

// The rows that the program's Open keeps of a catalogue, also of one that is damaged or cut:
// the entries read whole, then, when the reading stops before the count's last entry, the entry
// it stopped in, with the texts read whole before the stop and the others empty. A first reading
// finds how far the catalogue reads, holding no row; eachRow() reads those rows again.
class ReadableRows
{
public:
    // Reads `input` through once and leaves it rewound. Only an input that cannot be read from
    // its start again raises DataError: damage ends the reading, it is not a failure here.
    explicit ReadableRows(CatalogueInput &input);

    // False for a file too short to hold a row count.
    bool countRead() const { return m_countRead; }
    // The count as the file stores it, which may be 0 or below.
    qint32 storedCount() const { return m_count; }
    qint64 wholeEntries() const { return m_whole; }
    // The reading stopped before the count's last entry: the file is cut or damaged there.
    bool stopped() const { return !m_stop.isEmpty(); }
    // The program's message for the stop and where it came (entry, column); empty when the
    // catalogue reads completely.
    const QString &stopMessage() const { return m_stop; }
    // Of the entry cut across, the texts read whole before the stop (0 to 7).
    int cutColumn() const { return m_cutColumn; }
    // Where the cut entry begins and how long the input is, in bytes; -1 where it cannot tell.
    qint64 cutEntryOffset() const { return m_cutOffset; }
    qint64 length() const { return m_length; }
    // After a complete reading: the bytes after the last entry the count allows, which no row
    // takes; -1 for a stream that goes on there.
    qint64 bytesAfterLastEntry() const { return m_bytesAfter; }

    // The rows Open keeps: the whole entries and, after a stop, the cut entry.
    qint64 keptRows() const { return m_whole + (stopped() && m_countRead ? 1 : 0); }
    // Whether they hold anything the file gave: a whole entry, or a text of the cut one.
    bool holdsAnything() const { return m_whole > 0 || m_cutColumn > 0; }

    // Reads the kept rows again from the input's start and writes them into `out` in file order
    // as the program's save writes them, each text as the program keeps it (up to its first zero
    // byte). An input that no longer reads as it did raises DataError.
    void writeRows(core::Archive &out) const;

private:
    CatalogueInput &m_input;
    bool m_countRead = false;
    qint32 m_count = 0;
    qint64 m_whole = 0;
    QString m_stop;
    int m_cutColumn = 0;
    qint64 m_cutOffset = -1;
    qint64 m_length = -1;
    qint64 m_bytesAfter = 0;
};

} // namespace readings
