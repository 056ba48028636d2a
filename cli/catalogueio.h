#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>
#include <span>

namespace core {
class ArchiveException;
class RowModel;
} // namespace core

class QFile;

namespace cli {

class CatalogueScanner;

// Opens a catalogue file for reading; raises DataError when it cannot. The file is read
// unbuffered, through an archive with a buffer of readBufferSize bytes: a large file is read in
// a few large steps, each copied once.
void openCatalogueFile(QFile &file);
constexpr qsizetype readBufferSize = 64 * 1024;

// Reads the catalogue file at `path` into `rows` with the program's own load step. A file that
// does not open or does not read completely raises DataError, which says where it stops.
void readCatalogueFile(const QString &path, core::RowModel &rows);

// Writes `rows` as a catalogue file to `path`, in list order or in `order` (see StoreCatalogue),
// through a temporary file beside it, which replaces `path` only when all of it has been
// written. A failure raises DataError.
void writeCatalogueFile(const QString &path, const core::RowModel &rows,
                        std::span<const qint32> order = {});

// Writes a catalogue file row by row, as the rows come, so that memory does not grow with
// them: through a temporary file beside `path`, which replaces it at commit() with the row
// count put in front. Destroyed without commit(), it leaves `path` as it was. A failure raises
// DataError.
class CatalogueFileWriter
{
public:
    explicit CatalogueFileWriter(const QString &path);
    ~CatalogueFileWriter();
    CatalogueFileWriter(const CatalogueFileWriter &) = delete;
    CatalogueFileWriter &operator=(const CatalogueFileWriter &) = delete;

    void append(const std::array<QByteArrayView, 8> &texts);
    void commit();

private:
    struct Writing;
    QString m_path;
    std::unique_ptr<Writing> m_writing;
    qint64 m_count = 0;
};

// The message for a reading that failed: the program's own, and where it stopped.
QString stopMessage(const CatalogueScanner &scanner, const core::ArchiveException &failure);

} // namespace cli
