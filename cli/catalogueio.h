#pragma once

#include <QString>

namespace platform {
class RowModel;
}

class QFile;

namespace cli {

// Opens a catalogue file for reading; raises DataError when it cannot.
void openCatalogueFile(QFile &file);

// Reads the catalogue file at `path` into `rows` with the program's own load step. A file that
// does not open or does not read completely raises DataError, which says where it stops.
void readCatalogueFile(const QString &path, platform::RowModel &rows);

// Writes `rows` as a catalogue file to `path` through a temporary file beside it, which
// replaces `path` only when all of it has been written. A failure raises DataError.
void writeCatalogueFile(const QString &path, const platform::RowModel &rows);

// Where a reading that failed stopped, for the message: entry (from 0) and column, or entry -1
// when the row count itself is missing.
QString stopMessage(qint64 entry, int column, qint32 count, bool badPrefix);

} // namespace cli
