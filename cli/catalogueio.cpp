/*
 * Reads catalogue files into rows and writes them back, turning archive and system failures into
 * DataError with a message a user can act on. Reading runs file, archive, load step; only when the
 * archive rejects the data is the file scanned a second time to name the entry and column. Writing
 * runs archive, WritingBack, QSaveFile, and each layer buffers or counts on its own, so the order
 * is fixed: close the archive, flush the file, then commit. CatalogueFileWriter follows the same
 * path one row at a time and patches the row count in at the end.
 */
#include "cli/catalogueio.h"

#include "cli/cataloguescanner.h"
#include "cli/failures.h"
#include "cli/fields.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/fileexception.h"
#include "core/rowmodel.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <limits>

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace cli {

namespace {

// An exception that carries no system error (0) is reported as EIO, so the message doesn't end in
// the text for success.
QString systemError(const core::FileException &e, const QString &doing)
{
    return QStringLiteral("cannot %1: %2")
        .arg(doing, QString::fromLocal8Bit(std::strerror(e.osError() != 0 ? e.osError() : EIO)));
}

// Passes what the archive writes on to the file, and has the system start writing each few
// megabytes to the disk at once, so that the sync before the file replaces the old one finds
// little left to do.
class WritingBack : public QIODevice
{
public:
    explicit WritingBack(QSaveFile &file) : m_file(file) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // The count handed back is what the file accepted, which may be less than size, and only
        // that much is added to m_pending.
        const qint64 written = m_file.write(data, size);
        if (written < 0) {
            setErrorString(m_file.errorString());
            return -1;
        }
        m_pending += written;
#if defined(__linux__)
        // With writes of 64 KiB, the 128th brings m_pending to 8,388,608 and triggers this. The
        // flush comes first because the system can only write out bytes that have left the file
        // object's own buffer. The call then starts the writing without waiting for it, and its
        // result is ignored because it only brings work forward.
        if (m_pending >= step) {
            if (!m_file.flush())
                return -1;
            sync_file_range(m_file.handle(), m_started, m_pending, SYNC_FILE_RANGE_WRITE);
            m_started += m_pending;
            m_pending = 0;
        }
#endif
        return written;
    }

private:
    static constexpr qint64 step = 8 * 1024 * 1024;
    QSaveFile &m_file;
    // The range from m_started, m_pending bytes long, has been written but not yet pushed to the
    // disk. This holds only while the bytes arrive in sequence from offset 0, so nothing may seek
    // the file while the device is still in use.
    qint64 m_started = 0;
    qint64 m_pending = 0;
};

// Reads the file again, text by text, to find the entry and column where it stops.
QString whereItStops(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QStringLiteral("Unexpected file format.");
    core::Archive archive(file, core::Archive::Mode::load, path, core::CodePage::ansi(),
                          readBufferSize);
    // The scanner keeps its position when reading throws, which is what lets stopMessage say where
    // it was.
    CatalogueScanner scanner(archive);
    try {
        scanner.readCount();
        scanner.readAll();
    } catch (const core::ArchiveException &e) {
        return stopMessage(scanner, e);
    }
    // The file changed under us.
    return QStringLiteral("Unexpected file format.");
}

} // namespace

void openCatalogueFile(QFile &file)
{
    // Checked before opening, so that a folder gets its own message instead of the system's error
    // text.
    if (QFileInfo(file.fileName()).isDir())
        throw DataError(file.fileName(), QStringLiteral("is a folder, not a catalogue file"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw DataError(file.fileName(), QStringLiteral("cannot open: %1").arg(file.errorString()));
}

QString stopMessage(const CatalogueScanner &scanner, const core::ArchiveException &failure)
{
    // The program's own message first, then where.
    const QString format = QStringLiteral("Unexpected file format.");
    // Without a count there is no entry or column to name, so the message ends here.
    if (!scanner.countRead())
        return format + QStringLiteral(" The file is too short to hold a row count.");
    const bool badPrefix = failure.cause() == core::ArchiveException::Cause::badSchema;
    // entry() counts from zero and so equals the number of entries before the failing one: at 4,
    // the text says "in entry 5" and "4 entries read whole".
    return format + QStringLiteral(" %1 in entry %2 of %3, column \"%4\" (%5 entries read whole).")
                        .arg(badPrefix ? QStringLiteral("A length prefix is not one")
                                       : QStringLiteral("The file ends"))
                        .arg(scanner.entry() + 1)
                        .arg(scanner.count())
                        .arg(columnTitle(scanner.column()))
                        .arg(scanner.entry());
}

void readCatalogueFile(const QString &path, core::RowModel &rows)
{
    QFile file(path);
    openCatalogueFile(file);
    if (file.size() == 0)
        return; // the program opens an empty file without reading it: no rows
    core::Archive archive(file, core::Archive::Mode::load, path, core::CodePage::ansi(),
                          readBufferSize);
    // Needed by the load step as an argument; its final value is dropped here.
    qint32 nextNumber = 0;
    try {
        LoadCatalogue(archive, rows, nextNumber);
    } catch (const core::ArchiveException &) {
        // The first pass may already have put rows into `rows`, so a caller that catches this
        // should not take them for the whole catalogue.
        throw DataError(path, whereItStops(path));
    } catch (const core::FileException &e) {
        throw DataError(path, systemError(e, QStringLiteral("read")));
    }
}

void writeCatalogueFile(const QString &path, const core::RowModel &rows,
                        std::span<const qint32> order)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DataError(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
    try {
        WritingBack device(file);
        core::Archive archive(device, core::Archive::Mode::store, path);
        StoreCatalogue(archive, rows, order);
        // Close comes before the flush because the archive may still hold buffered bytes, which
        // must reach the file first.
        archive.Close();
        // Cleared so that a value left by an earlier call isn't blamed for this failure; if flush
        // fails without setting errno, EIO stands in.
        errno = 0;
        if (!file.flush())
            throw core::FileException::fromErrno(errno != 0 ? errno : EIO, path);
    } catch (const core::FileException &e) {
        file.cancelWriting();
        throw DataError(path, systemError(e, QStringLiteral("write")));
    }
    if (!file.commit())
        throw DataError(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
}

// The members' order matters: they are destroyed in reverse, so the archive goes before the device
// it writes to, and the device before the file it refers to.
struct CatalogueFileWriter::Writing
{
    explicit Writing(const QString &path) : file(path) {}
    QSaveFile file;
    std::unique_ptr<WritingBack> device;
    std::unique_ptr<core::Archive> archive;
};

CatalogueFileWriter::CatalogueFileWriter(const QString &path)
    : m_path(path), m_writing(std::make_unique<Writing>(path))
{
    QSaveFile &file = m_writing->file;
    if (!file.open(QIODevice::WriteOnly))
        throw DataError(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
    m_writing->device = std::make_unique<WritingBack>(file);
    m_writing->archive =
        std::make_unique<core::Archive>(*m_writing->device, core::Archive::Mode::store, path,
                                        core::CodePage::ansi(), readBufferSize);
    try {
        // Holds the four bytes at the start of the file that commit() overwrites, so the rows that
        // follow never have to move.
        m_writing->archive->writeInt32(0); // the count, once it is known
    } catch (const core::FileException &e) {
        throw DataError(path, systemError(e, QStringLiteral("write")));
    }
}

CatalogueFileWriter::~CatalogueFileWriter()
{
    // m_writing is empty after a successful commit(), so only an unfinished file is cancelled.
    if (m_writing)
        m_writing->file.cancelWriting();
}

// Writes one row as its eight texts, in the order given. Not to be called after a successful
// commit(), which releases m_writing.
void CatalogueFileWriter::append(const std::array<QByteArrayView, 8> &texts)
{
    // The count is stored in four bytes as a qint32, so the row that would exceed 2,147,483,647 is
    // refused before any of its texts are written.
    if (m_count == std::numeric_limits<qint32>::max())
        throw DataError(m_path, QStringLiteral("more rows than a catalogue can hold (%1)")
                                    .arg(std::numeric_limits<qint32>::max()));
    try {
        for (const QByteArrayView text : texts)
            m_writing->archive->writeText(text);
    } catch (const core::FileException &e) {
        throw DataError(m_path, systemError(e, QStringLiteral("write")));
    }
    // Counted only once all eight texts were accepted.
    ++m_count;
}

void CatalogueFileWriter::commit()
{
    QSaveFile &file = m_writing->file;
    try {
        // All rows must be out of the archive and the file's buffer before the seek below, or late
        // bytes would land after the count at the start instead of at the end.
        m_writing->archive->Close();
        errno = 0;
        if (!file.flush())
            throw core::FileException::fromErrno(errno != 0 ? errno : EIO, m_path);
        const auto count = static_cast<quint32>(m_count);
        // Lowest byte first, whatever the machine's own order: 1,000,000 is 0x000F4240 and is
        // written as 40 42 0F 00.
        const char bytes[4] = {
            static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF),
            static_cast<char>((count >> 16) & 0xFF), static_cast<char>((count >> 24) & 0xFF)};
        errno = 0;
        // Goes straight to the file, past WritingBack, whose offsets assume sequential writing.
        // The flush makes a failed write show up here, while `path` is still untouched.
        if (!file.seek(0) || file.write(bytes, 4) != 4 || !file.flush())
            throw core::FileException::fromErrno(errno != 0 ? errno : EIO, m_path);
    } catch (const core::FileException &e) {
        throw DataError(m_path, systemError(e, QStringLiteral("write")));
    }
    if (!file.commit())
        throw DataError(m_path, QStringLiteral("cannot write: %1").arg(file.errorString()));
    // Marks the writing as finished, so the destructor has nothing left to cancel.
    m_writing.reset();
}

} // namespace cli
