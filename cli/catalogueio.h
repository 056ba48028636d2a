#pragma once

#include <QString>

#include <memory>
#include <span>

namespace core {
class ArchiveException;
class RowModel;
} // namespace core

class QIODevice;

namespace cli {

class CatalogueScanner;

// A catalogue to read: the file of that name (its exact bytes, see core/localnames.h), or
// standard input for "-". Opening raises DataError for what cannot be read as a catalogue: a
// folder, a terminal, a file that does not open. A FIFO, a pipe, a character device and
// standard input are read as streams; only a regular file of length zero is an empty file.
class CatalogueInput
{
public:
    explicit CatalogueInput(const QString &name);
    ~CatalogueInput();
    CatalogueInput(const CatalogueInput &) = delete;
    CatalogueInput &operator=(const CatalogueInput &) = delete;

    // Read it unbuffered, through an archive with a buffer of readBufferSize bytes: a large file
    // is read in a few large steps, each copied once.
    QIODevice &device() const { return *m_device; }
    // The name for messages: "standard input", or the file's name.
    const QString &shownName() const { return m_shown; }
    // The program opens a file of length zero without reading it.
    bool isEmptyFile() const { return m_emptyFile; }
    // A stream has no length to tell: it must end where the catalogue ends.
    bool isStream() const { return m_stream; }
    // The message for a failure of the device, in the stream's own words where it has them.
    [[noreturn]] void raiseReadError(int error) const;

private:
    std::unique_ptr<QIODevice> m_device;
    QString m_shown;
    bool m_emptyFile = false;
    bool m_stream = false;
};
constexpr qsizetype readBufferSize = 64 * 1024;

// Reads the catalogue `name` (see CatalogueInput) into `rows` with the program's own load step.
// An input that does not open or does not read completely raises DataError, which says where it
// stops.
void readCatalogueFile(const QString &name, core::RowModel &rows);

// Writes `rows` as a catalogue file to `path`, in list order or in `order` (see StoreCatalogue),
// through a temporary file beside it, which replaces `path` only when all of it has been
// written, with the replaced file's owner, group and mode. A symbolic link is followed and
// stays. A target that is not a regular file, or that the user may not write, is refused before
// anything is written. "-" writes to standard output, unless that is a terminal. A failure
// raises DataError.
void writeCatalogueFile(const QString &path, const core::RowModel &rows,
                        std::span<const qint32> order = {});

// The message for a reading that failed: the program's own, and where it stopped. `entry`
// counts from 0; `column` is the column being read in it.
QString stopMessage(bool countRead, qint32 count, qint64 entry, int column,
                    const core::ArchiveException &failure);
QString stopMessage(const CatalogueScanner &scanner, const core::ArchiveException &failure);
// The message for a stream that goes on after its last entry.
QString trailingStreamMessage(qint64 entries);

} // namespace cli
