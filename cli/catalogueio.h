#pragma once

#include "cli/rowtexts.h"
#include "core/archive.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <span>

namespace core {
class ArchiveException;
class RowModel;
} // namespace core

class QTemporaryFile;

namespace cli {

class CatalogueScanner;

// Opens a catalogue file for reading; raises DataError when it cannot. The file is read
// unbuffered, through an archive with a buffer of readBufferSize bytes: a large file is read in
// a few large steps, each copied once.
void openCatalogueFile(QFile &file);
constexpr qsizetype readBufferSize = 64 * 1024;

// A catalogue to read, from a file or, for the path "-", from standard input, that can be read
// again from its start. Bytes from a pipe are kept as they come, the least there is to keep: in
// memory up to keptInMemory bytes, beyond that in a temporary file. A file that cannot be opened
// or a pipe that cannot be kept raises DataError.
class CatalogueInput
{
public:
    explicit CatalogueInput(const QString &path);
    CatalogueInput(const CatalogueInput &) = delete;
    CatalogueInput &operator=(const CatalogueInput &) = delete;
    ~CatalogueInput();

    static constexpr qsizetype keptInMemory = 16 * 1024 * 1024;

    // The path as given, or "standard input": what messages name.
    const QString &name() const { return m_name; }
    QIODevice &device() { return *m_device; }
    // No bytes at all: the program opens such a file without reading it.
    bool isEmpty() const { return m_empty; }
    // Back to the first byte.
    void rewind();

private:
    void keep();

    QString m_name;
    QFile m_file;
    qint64 m_start = 0;
    QByteArray m_bytes;
    QBuffer m_memory;
    std::unique_ptr<QTemporaryFile> m_spill;
    QIODevice *m_device = nullptr;
    bool m_empty = false;
};

// Reads the whole catalogue once, text by text, as the program's load step would, and leaves it
// rewound. A catalogue that does not read completely raises DataError, which says where it
// stops. Returns the number of rows it holds.
qint32 verifyCatalogue(CatalogueInput &input);

// Cuts the texts of `columns` (bit c for column c) at their first zero byte, as the program keeps
// them.
void cutAtZeroBytes(RowTexts &row, unsigned columns);

// Reads a catalogue's rows one after another, each text as the program keeps it (up to its first
// zero byte), holding no more than the archive's buffer. A catalogue that does not read
// completely raises DataError, which says where it stops.
class RowReader
{
public:
    explicit RowReader(CatalogueInput &input);

    // The rows there are to read: the stored count, or none when it is not above 0.
    qint32 count() const { return m_count; }
    // The next row; its texts are valid until the next call. False after the last row. Only the
    // texts of `columns` (bit c for column c) are cut at a zero byte: the others are left as
    // they are for a caller that does not read them.
    static constexpr unsigned everyColumn = (1u << columnCount) - 1;
    bool next(RowTexts &row, unsigned columns = everyColumn);

private:
    [[noreturn]] void raiseReadFailure();

    CatalogueInput &m_input;
    core::Archive m_archive;
    qint32 m_count = 0;
    qint32 m_read = 0;
};

// Reads the catalogue at `path` ("-": standard input) into `rows` with the program's own load
// step. A file that does not open or does not read completely raises DataError, which says
// where it stops. Returns the stored row count (0 for an empty file, which is not read).
qint32 readCatalogueFile(const QString &path, core::RowModel &rows);

// Writes `rows` as a catalogue file to `path`, in list order or in `order` (see StoreCatalogue),
// through a temporary file beside it, which replaces `path` only when all of it has been
// written. A failure raises DataError.
void writeCatalogueFile(const QString &path, const core::RowModel &rows,
                        std::span<const qint32> order = {});
// The same for rows that `storeRows` writes into the archive one after another, returning how
// many: the count before them is written last, so that writing may begin before it is known.
void writeCatalogueFile(const QString &path,
                        const std::function<qint32(core::Archive &)> &storeRows);

// The message for a reading that failed: the program's own, and where it stopped.
QString stopMessage(const CatalogueScanner &scanner, const core::ArchiveException &failure);

} // namespace cli
