#pragma once

#include "core/archive.h"
#include "formats/rowtexts.h"

#include <QByteArray>
#include <QString>

#include <array>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace core {
class ArchiveException;
class RowModel;
} // namespace core

class QIODevice;

namespace readings {

class CatalogueScanner;
class DigestedFile;
class StreamRecorder;

constexpr qsizetype readBufferSize = core::Archive::fileBufferSize;

// A catalogue to read: the file of that name (its exact bytes, see core/localnames.h), or
// standard input for "-". Opening raises DataError for what cannot be read as a catalogue: a
// folder, a terminal, a file that does not open. A FIFO, a pipe, a character device and
// standard input are read as streams; only a regular file of length zero is an empty file.
//
// Unless it is read only once, it can be read again from its start (rewind). A stream's bytes
// are then kept as they are read, the least there is to keep: in memory up to keptInMemory
// bytes, beyond that in a temporary file.
class CatalogueInput
{
public:
    enum class Reading
    {
        again,
        once
    };
    explicit CatalogueInput(const QString &name, Reading reading = Reading::again);
    ~CatalogueInput();
    CatalogueInput(const CatalogueInput &) = delete;
    CatalogueInput &operator=(const CatalogueInput &) = delete;

    static constexpr qsizetype keptInMemory = 16 * 1024 * 1024;

    // Read it unbuffered, through an archive with a buffer of readBufferSize bytes: a large file
    // is read in a few large steps, each copied once.
    QIODevice &device() const { return *m_current; }
    // The name for messages: "standard input", or the file's name.
    const QString &shownName() const { return m_shown; }
    // The program opens a file of length zero without reading it.
    bool isEmptyFile() const { return m_emptyFile; }
    // A stream has no length to tell: it must end where the catalogue ends.
    bool isStream() const { return m_stream; }
    // Back to the first byte; a stream is read again from what was kept of it.
    void rewind();
    // A file's handle, for readings at its places (-1 for a stream). A file read from its start
    // again must meet what its first reading saw (see BlockDigests), or it is "Unexpected file
    // format.".
    int handle() const;
    // For a reading that is the last from the file's start: one whose second checks digests of
    // the ranges (see readRowsInRanges), or the only one.
    void noteNoBlocks();
    // Whether a file still has the length and the times of change it had when it was opened: a
    // reading that took each byte once cannot tell otherwise that a rewrite in place met it
    // part-way. True for a stream.
    bool unchangedSinceOpened() const;
    // The message for a failure of the device, in the stream's own words where it has them.
    [[noreturn]] void raiseReadError(int error) const;

private:
    std::unique_ptr<QIODevice> m_device;
    std::unique_ptr<StreamRecorder> m_recorder;
    std::unique_ptr<DigestedFile> m_digested;
    QIODevice *m_current = nullptr;
    qint64 m_start = 0;
    QString m_shown;
    bool m_emptyFile = false;
    bool m_stream = false;
    std::array<qint64, 5> m_opened{}; // the length, the times of change and of status change
};

// Reads the whole catalogue once, text by text, as the program's load step would, and leaves it
// rewound. A catalogue that does not read completely raises DataError, which says where it
// stops. Returns the number of rows it holds.
qint32 verifyCatalogue(CatalogueInput &input);

// Cuts the texts of `columns` (bit c for column c) at their first zero byte, as the program keeps
// them.
void cutAtZeroBytes(formats::RowTexts &row, unsigned columns);

// Reads a catalogue's rows one after another, each text as the program keeps it (up to its first
// zero byte), holding no more than the archive's buffer. A catalogue that does not read
// completely raises DataError, which says where it stops.
class RowReader
{
public:
    // A larger buffer reads a large file in fewer steps and holds more rows whole at a time.
    explicit RowReader(CatalogueInput &input, qsizetype bufferSize = readBufferSize);

    // The rows there are to read: the stored count, or none when it is not above 0.
    qint32 count() const { return m_count; }
    // The count as the file stores it, which may be 0 or below.
    qint32 storedCount() const { return m_stored; }
    // The bytes of a file still to read, 0 on a stream, which cannot tell.
    qint64 bytesLeft() const;
    // The count as far as the rest of a file can hold its rows, a byte a text at the least: the
    // stored count is only a claim. 0 on a stream.
    qint64 plausibleCount() const;
    // The next row; its texts are valid until the next call. False after the last row. Only the
    // texts of `columns` (bit c for column c) are cut at a zero byte: the others are left as
    // they are for a caller that does not read them.
    static constexpr unsigned everyColumn = (1u << core::columnCount) - 1;
    bool next(formats::RowTexts &row, unsigned columns = everyColumn);
    // Reads over the next row as next() does, for a caller that wants only where it ends (see
    // offset()), without holding its texts: a long text is read in pieces. False after the last
    // row.
    bool passOver();
    // Up to `most` of the next rows, as many as lie whole in the buffer with every text in the
    // short form: their starts go to `starts` (read them with core::Archive::textsAt; their texts
    // are not cut at a zero byte), and the reading goes on after them. Returns how many.
    qsizetype takeWholeRows(qsizetype most, std::vector<const char *> &starts);
    // The archive read through, where the rows taken whole are kept (Archive::keepTakenRows).
    core::Archive &archive() { return m_archive; }
    // Passes over the next rows, up to `most`, that lie whole in the read buffer with every
    // text in its short form, for a caller that wants only where they end (see offset());
    // returns how many. None when the next row is not such a row, or there is none.
    qsizetype skipWholeRows(qsizetype most);
    // The byte of the file where the next row begins; -1 on a stream, which has no places.
    qint64 offset() const;
    // After the last row: the bytes of a file after the last entry its count allows, which
    // no reading takes (see warnOfBytesAfterLastEntry); 0 on a stream, which is refused when it
    // goes on.
    qint64 bytesAfterLastRow() const;

private:
    // After the last row, with the checks that next() makes there.
    bool atEnd();
    [[noreturn]] void raiseReadFailure();

    CatalogueInput &m_input;
    core::Archive m_archive;
    qint32 m_count = 0;
    qint32 m_stored = 0;
    qint32 m_read = 0;
    std::vector<const char *> m_skipped;
};

// Reads the catalogue `name` (see CatalogueInput) into `rows` with the program's own load step.
// An input that does not open or does not read completely raises DataError, which says where it
// stops. Returns the number the program would give the next entry after opening it.
// `bytesAfter`, when given, gets the bytes after the last entry (see
// RowReader::bytesAfterLastRow).
qint32 readCatalogueFile(const QString &name, core::RowModel &rows, qint64 *bytesAfter = nullptr);

// Says on standard error that `bytes` bytes after the last entry that `input`'s count allows
// are not read, as check says it in its report; nothing when there are none.
void warnOfBytesAfterLastEntry(const QString &input, qint64 bytes);
// Whether `output` names the very file `input` names, also through a link; never for "-", nor
// for an output that does not exist yet.
bool namesInput(const QString &input, const QString &output);
// Refuses, raising DataError, to write `output` over the very file `input` names when that
// holds bytes after its last entry: writing would drop them.
void refuseToDropBytesAfterLastEntry(const QString &input, const QString &output, qint64 bytes);

// Writes `rows` as a catalogue file to `path`, in list order or in `order` (see storeCatalogue),
// through a temporary file beside it, which replaces `path` only when all of it has been
// written, with the replaced file's owner, group and mode. A symbolic link is followed and
// stays. A target that is not a regular file, or that the user may not write, is refused before
// anything is written. "-" writes to standard output, unless that is a terminal. A failure
// raises DataError.
void writeCatalogueFile(const QString &path, const core::RowModel &rows,
                        std::span<const qint32> order = {});
// The same for rows that `storeRows` writes into the archive one after another, returning how
// many: the count before them is written last, so that writing may begin before it is known.
void writeCatalogueFile(const QString &path,
                        const std::function<qint32(core::Archive &)> &storeRows);
// A part of a catalogue written from another file's bytes: `bytes` of its own, or when those are
// empty the range of `length` bytes at `from` of the other file.
struct CopyPiece
{
    qint64 from = 0;
    qint64 length = 0;
    QByteArray bytes;
};
// Writes a catalogue made of pieces of the regular file open as `from` (a handle) to `path` as
// writeCatalogueFile writes a file ("-" is not one). The file is copied whole by the system on
// one of the pool's threads while `check` runs on this one and gives the pieces, or none, which
// stops the copy; pieces other than the file's own start are written after it. `path` is
// replaced only when `check` gave pieces and, with all of them written, `unchanged` says the
// file is as it was when it was read; returns whether it was.
bool copyCatalogueFile(const QString &path, int from,
                       const std::function<std::optional<std::vector<CopyPiece>>()> &check,
                       const std::function<bool()> &unchanged);
// The same for the `count` rows that `storeRows` writes, counted before: nothing is laid out in
// memory, standard output included.
void writeCatalogueFile(const QString &path, qint32 count,
                        const std::function<void(core::Archive &)> &storeRows);

// The message for a reading that failed: the program's own, and where it stopped. `entry`
// counts from 0; `column` is the column being read in it.
QString stopMessage(bool countRead, qint32 count, qint64 entry, int column,
                    const core::ArchiveException &failure);
QString stopMessage(const CatalogueScanner &scanner, const core::ArchiveException &failure);
// The message for a stream that goes on after its last entry.
QString trailingStreamMessage(qint64 entries);

} // namespace readings
