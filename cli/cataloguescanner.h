#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace platform {
class Archive;
}

namespace cli {

// Reads a catalogue file text by text in the layout's order and knows, at every moment, which
// entry and column it is in: the checker reads through it, and the loaders ask it where a file
// that does not read completely stops.
class CatalogueScanner
{
public:
    explicit CatalogueScanner(platform::Archive &archive) : m_archive(archive) {}

    // The stored row count; read it first.
    qint32 readCount();
    // The next text; false after the last text of the last entry. The text is valid until the
    // next call. The archive's failures pass through.
    bool next(QByteArrayView *text);

    qint32 count() const { return m_count; }
    // The entry (from 0) and column of the text last read, or being read when a read fails.
    // Before the count is read, the entry is -1.
    qint64 entry() const { return m_entry; }
    int column() const { return m_column; }

private:
    platform::Archive &m_archive;
    qint32 m_count = 0;
    qint64 m_entry = -1;
    int m_column = -1;
};

} // namespace cli
