#include "readings/catalogueio.h"

#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/fileexception.h"
#include "core/localnames.h"
#include "core/rowmodel.h"
#include "core/savetarget.h"
#include "core/textcompare.h"
#include "core/threadpool.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/output.h"
#include "formats/shown.h"
#include "formats/standardstream.h"
#include "readings/blockdigests.h"
#include "readings/cataloguescanner.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace readings {

// Passes a stream's bytes on as they are read and keeps them: in memory up to
// CatalogueInput::keptInMemory bytes, beyond that in a temporary file.
class StreamRecorder : public QIODevice
{
public:
    StreamRecorder(QIODevice &source, QString shown) : m_source(source), m_shown(std::move(shown))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

    // What was read so far, from its first byte.
    QIODevice &kept()
    {
        if (m_spill) {
            keepInSpill();
            if (!m_spill->flush() || !m_spill->seek(0))
                fail();
            return *m_spill;
        }
        m_memory.close();
        m_memory.setBuffer(&m_bytes);
        m_memory.open(QIODevice::ReadOnly);
        return m_memory;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = m_source.read(data, maxSize);
        if (got < 0) {
            setErrorString(m_source.errorString());
            return -1;
        }
        m_bytes.append(data, static_cast<qsizetype>(got));
        if (m_bytes.size() >= CatalogueInput::keptInMemory)
            keepInSpill();
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void keepInSpill()
    {
        if (!m_spill) {
            m_spill = std::make_unique<QTemporaryFile>();
            // Unbuffered, as the input is read: every write says at once whether it went out.
            if (!static_cast<QFile &>(*m_spill).open(QIODevice::ReadWrite | QIODevice::Unbuffered))
                fail();
        }
        if (!formats::writeFully(*m_spill, m_bytes))
            fail();
        m_bytes.clear();
    }
    [[noreturn]] void fail()
    {
        // The folder is named: it is the system's, not one the user gave.
        throw formats::DataError(
            m_shown, QStringLiteral("cannot keep what it holds in a temporary file in %1: %2")
                         .arg(QDir::toNativeSeparators(QDir::tempPath()),
                              m_spill ? m_spill->errorString() : QString()));
    }

    QIODevice &m_source;
    QString m_shown;
    QByteArray m_bytes;
    QBuffer m_memory;
    std::unique_ptr<QTemporaryFile> m_spill;
};

namespace {

std::array<qint64, 5> changeOf(const struct stat &status)
{
    return {qint64(status.st_size), qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec),
            qint64(status.st_ctim.tv_sec), qint64(status.st_ctim.tv_nsec)};
}

QString systemError(int error, const QString &doing)
{
    return QStringLiteral("cannot %1: %2")
        .arg(doing, QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO)));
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
        if (!formats::writeFully(m_file, data, size)) {
            setErrorString(m_file.errorString());
            return -1;
        }
        m_pending += size;
#if defined(__linux__)
        if (m_pending >= step) {
            if (!m_file.flush())
                return -1;
            sync_file_range(m_file.handle(), m_started, m_pending, SYNC_FILE_RANGE_WRITE);
            m_started += m_pending;
            m_pending = 0;
        }
#endif
        return size;
    }

private:
    static constexpr qint64 step = 8 * 1024 * 1024;
    QSaveFile &m_file;
    qint64 m_started = 0;
    qint64 m_pending = 0;
};

// Writes the count that a store sets last over the first four bytes.
bool patchCount(QIODevice &device, qint32 count)
{
    const auto bits = static_cast<quint32>(count);
    const char bytes[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8),
                           static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
    return device.seek(0) && device.write(bytes, 4) == 4;
}

using Store = std::function<void(core::Archive &, std::optional<qint32> &count)>;

// The catalogue on standard output, for "-o -". One whose count comes last is laid out in
// memory first: standard output cannot go back to its start.
void writeToStandardOutput(const Store &store, bool countLast)
{
    formats::StandardStream out(formats::StandardStream::Which::output);
    if (out.isTerminal())
        throw formats::DataError(QStringLiteral("standard output is a terminal; nothing written"));
    try {
        std::optional<qint32> count;
        if (countLast) {
            QBuffer laidOut;
            laidOut.open(QIODevice::ReadWrite);
            {
                core::Archive archive(laidOut, core::Archive::Mode::store, out.name(),
                                      core::CodePage::ansi(), readBufferSize);
                store(archive, count);
                archive.Close();
            }
            if (count)
                patchCount(laidOut, *count);
            const QByteArray &bytes = laidOut.data();
            if (out.write(bytes) != bytes.size())
                throw core::FileException::fromErrno(errno != 0 ? errno : EIO, out.name());
            return;
        }
        core::Archive archive(out, core::Archive::Mode::store, out.name(), core::CodePage::ansi(),
                              readBufferSize);
        store(archive, count);
        archive.Close();
    } catch (const core::FileException &e) {
        if (out.isGone())
            throw formats::DataError(out.errorString());
        throw formats::DataError(out.name(), systemError(e.osError(), QStringLiteral("write")));
    }
}

// Writes `path` through a temporary file beside it, which `fill` writes and which replaces
// `path` only when all of it has been written; `fill` returning false leaves `path` as it was.
// Returns what `fill` returned.
bool writeThroughTemporary(const QString &path, const std::function<bool(QSaveFile &)> &fill)
{
    const core::SaveTarget target(path);
    switch (target.verdict()) {
    case core::SaveTarget::Verdict::acceptable:
        break;
    case core::SaveTarget::Verdict::notRegular:
        throw formats::DataError(path, QStringLiteral("not a regular file; nothing written"));
    case core::SaveTarget::Verdict::readOnly:
        throw formats::DataError(path, QStringLiteral("read-only; nothing written"));
    case core::SaveTarget::Verdict::linkLoop:
        throw formats::DataError(path, QStringLiteral("symbolic links in a loop, which lead to no "
                                                      "file; nothing written"));
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw formats::DataError(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
    try {
        if (!fill(file)) {
            file.cancelWriting();
            return false;
        }
        errno = 0;
        if (!file.flush() || !target.handOn(file.handle()))
            throw core::FileException::fromErrno(errno != 0 ? errno : EIO, path);
    } catch (const core::FileException &e) {
        file.cancelWriting();
        throw formats::DataError(path, systemError(e.osError(), QStringLiteral("write")));
    }
    if (!file.commit())
        throw formats::DataError(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
    return true;
}

// Writes what `store` writes to `path` through a temporary file beside it, which replaces it
// only when all of it has been written. When `store` sets `count`, that is written over the
// file's first four bytes at the end.
void writeWhole(const QString &path, const Store &store, bool countLast)
{
    if (path == QLatin1String("-")) {
        writeToStandardOutput(store, countLast);
        return;
    }
    writeThroughTemporary(path, [&](QSaveFile &file) {
        std::optional<qint32> count;
        {
            WritingBack device(file);
            core::Archive archive(device, core::Archive::Mode::store, path, core::CodePage::ansi(),
                                  readBufferSize);
            store(archive, count);
            archive.Close();
        }
        errno = 0;
        if (count && !patchCount(file, *count))
            throw core::FileException::fromErrno(errno != 0 ? errno : EIO, path);
        return true;
    });
}

// A place in a file, as copy_file_range takes it.
#if defined(__linux__)
using FileOffset = loff_t;
#else
using FileOffset = off_t;
#endif

// Copies the bytes of the file `from` from its start to the start of `to`, by the system where it
// can, else through a buffer, until the file ends or `stopping` is set; the bytes written are
// sent on to the disk in steps, as WritingBack does. Returns how many it copied, or -1 on a
// failure.
qint64 copyBytes(int from, int to, const std::atomic<bool> &stopping)
{
    // The steps grow from small ones, so that a copy stopped early has done little for nothing.
    constexpr size_t largestStep = 8 * 1024 * 1024;
    size_t step = 256 * 1024;
    FileOffset read = 0;
    bool bySystem = true;
    std::unique_ptr<char[]> buffer;
    while (!stopping.load(std::memory_order_relaxed)) {
        ssize_t copied = -1;
#if defined(__linux__)
        if (bySystem) {
            copied = ::copy_file_range(from, &read, to, nullptr, step, 0);
            // A system or file system that cannot copy so: through memory instead.
            if (copied < 0 &&
                (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP))
                bySystem = false;
        }
#else
        bySystem = false;
#endif
        if (!bySystem) {
            if (!buffer)
                buffer = std::make_unique_for_overwrite<char[]>(largestStep);
            copied = ::pread(from, buffer.get(), step, read);
            for (ssize_t written = 0; written < copied;) {
                const ssize_t now =
                    ::write(to, buffer.get() + written, static_cast<size_t>(copied - written));
                if (now < 0 && errno != EINTR)
                    return -1;
                written += std::max<ssize_t>(now, 0);
            }
            read += std::max<ssize_t>(copied, 0);
        }
        if (copied < 0 && errno != EINTR)
            return -1;
        if (copied == 0)
            break;
#if defined(__linux__)
        if (copied > 0)
            sync_file_range(to, read - copied, copied, SYNC_FILE_RANGE_WRITE);
#endif
        step = std::min(2 * step, largestStep);
    }
    return read;
}

// Reads the input again from its start, text by text, to find the entry and column where it
// stops.
QString whereItStops(CatalogueInput &input)
{
    input.rewind();
    core::Archive archive(input.device(), core::Archive::Mode::load, input.shownName(),
                          core::CodePage::ansi(), readBufferSize);
    CatalogueScanner scanner(archive);
    try {
        scanner.readCount();
        scanner.readAll();
    } catch (const core::ArchiveException &e) {
        return stopMessage(scanner, e);
    } catch (const core::FileException &) {
    }
    // The file changed under us.
    return QStringLiteral("Unexpected file format.");
}

} // namespace

CatalogueInput::CatalogueInput(const QString &name, Reading reading)
{
    if (name == QLatin1String("-")) {
        auto in = std::make_unique<formats::StandardStream>(formats::StandardStream::Which::input);
        m_shown = in->name();
        if (in->isTerminal())
            throw formats::DataError(m_shown,
                                     QStringLiteral("is a terminal, not a catalogue file"));
        m_stream = true;
        m_device = std::move(in);
    } else {
        m_shown = core::shownName(name);
        // The exact bytes of the name, which Qt's own decoding would not give back.
        const int fd = ::open(core::encodeLocalName(name).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw formats::DataError(m_shown, systemError(errno, QStringLiteral("open")));
        auto file = std::make_unique<QFile>();
        file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
        struct stat status
        {};
        if (::fstat(fd, &status) != 0)
            throw formats::DataError(m_shown, systemError(errno, QStringLiteral("open")));
        if (S_ISDIR(status.st_mode))
            throw formats::DataError(m_shown, QStringLiteral("is a folder, not a catalogue file"));
        if (::isatty(fd) == 1)
            throw formats::DataError(m_shown,
                                     QStringLiteral("is a terminal, not a catalogue file"));
        m_emptyFile = S_ISREG(status.st_mode) && status.st_size == 0;
        m_stream = !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
        m_start = m_stream ? 0 : file->pos();
        m_opened = changeOf(status);
        m_device = std::move(file);
        // A file read again may be rewritten meanwhile, even to the same length.
        if (S_ISREG(status.st_mode) && !m_emptyFile && reading == Reading::again && m_start == 0)
            m_digested = std::make_unique<DigestedFile>(fd, qint64(status.st_size));
    }
    m_current = m_digested ? static_cast<QIODevice *>(m_digested.get()) : m_device.get();
    if (m_stream && reading == Reading::again) {
        m_recorder = std::make_unique<StreamRecorder>(*m_device, m_shown);
        m_current = m_recorder.get();
    }
}

CatalogueInput::~CatalogueInput() = default;

void CatalogueInput::rewind()
{
    if (m_recorder) {
        m_current = &m_recorder->kept();
        if (m_current->seek(0))
            return;
    } else if (!m_stream && m_current->seek(m_start)) {
        return;
    }
    throw formats::DataError(m_shown,
                             QStringLiteral("cannot read: %1").arg(m_current->errorString()));
}

bool CatalogueInput::unchangedSinceOpened() const
{
    struct stat status
    {};
    return m_stream || ::fstat(handle(), &status) != 0 || changeOf(status) == m_opened;
}

void CatalogueInput::noteNoBlocks()
{
    if (m_digested)
        m_digested->noteNoBlocks();
}

int CatalogueInput::handle() const
{
    const auto *file = qobject_cast<const QFileDevice *>(m_device.get());
    return file && !m_stream ? file->handle() : -1;
}

void CatalogueInput::raiseReadError(int error) const
{
    if (m_digested && m_digested->changed())
        throw formats::DataError(m_shown, QStringLiteral("Unexpected file format."));
    if (const auto *stream = dynamic_cast<const formats::StandardStream *>(m_device.get());
        stream && stream->isGone())
        throw formats::DataError(stream->errorString());
    throw formats::DataError(m_shown, systemError(error, QStringLiteral("read")));
}

QString stopMessage(bool countRead, qint32 count, qint64 entry, int column,
                    const core::ArchiveException &failure)
{
    // The program's own message first, then where.
    const QString format = QStringLiteral("Unexpected file format.");
    if (!countRead)
        return format + QStringLiteral(" The file is too short to hold a row count.");
    const bool badPrefix = failure.cause() == core::ArchiveException::Cause::badSchema;
    return format + QStringLiteral(" %1 in entry %2 of %3, column \"%4\" (%5 entries read whole).")
                        .arg(badPrefix ? QStringLiteral("A length prefix is not one")
                                       : QStringLiteral("The file ends"))
                        .arg(entry + 1)
                        .arg(count)
                        .arg(formats::columnTitle(column))
                        .arg(entry);
}

QString stopMessage(const CatalogueScanner &scanner, const core::ArchiveException &failure)
{
    return stopMessage(scanner.countRead(), scanner.count(), scanner.entry(), scanner.column(),
                       failure);
}

QString trailingStreamMessage(qint64 entries)
{
    return QStringLiteral("Unexpected file format. The stream goes on after its last entry "
                          "(%1 entries read whole).")
        .arg(entries);
}

qint32 verifyCatalogue(CatalogueInput &input)
{
    if (input.isEmptyFile())
        return 0;
    qint32 count = 0;
    {
        core::Archive archive(input.device(), core::Archive::Mode::load, input.shownName(),
                              core::CodePage::ansi(), readBufferSize);
        CatalogueScanner scanner(archive);
        try {
            count = std::max(scanner.readCount(), 0);
            scanner.readAll();
            // A file's bytes after the last entry are never read; a stream shows no end.
            if (input.isStream() && !archive.atEnd())
                throw formats::DataError(input.shownName(), trailingStreamMessage(count));
        } catch (const core::ArchiveException &e) {
            throw formats::DataError(input.shownName(), stopMessage(scanner, e));
        } catch (const core::FileException &e) {
            input.raiseReadError(e.osError());
        }
    }
    input.rewind();
    return count;
}

RowReader::RowReader(CatalogueInput &input, qsizetype bufferSize)
    : m_input(input), m_archive(input.device(), core::Archive::Mode::load, input.shownName(),
                                core::CodePage::ansi(), bufferSize)
{
    if (input.isEmptyFile())
        return;
    try {
        m_stored = m_archive.readInt32();
        m_count = std::max(m_stored, 0);
    } catch (const core::ArchiveException &) {
        raiseReadFailure();
    } catch (const core::FileException &e) {
        input.raiseReadError(e.osError());
    }
}

bool RowReader::atEnd()
{
    if (m_read == m_count) {
        // A stream must end where the catalogue ends; asked once.
        if (m_input.isStream() && m_read >= 0) {
            const qint32 read = m_read;
            m_read = -1;
            m_count = -1;
            try {
                if (!m_archive.atEnd())
                    throw formats::DataError(m_input.shownName(), trailingStreamMessage(read));
            } catch (const core::FileException &e) {
                m_input.raiseReadError(e.osError());
            }
        }
        // Written to while it was read: what was read may be of neither version.
        if (!m_input.unchangedSinceOpened())
            throw formats::DataError(m_input.shownName(),
                                     QStringLiteral("Unexpected file format."));
        return true;
    }
    return false;
}

bool RowReader::next(formats::RowTexts &row, unsigned columns)
{
    if (atEnd())
        return false;
    qsizetype read = 0;
    try {
        m_archive.readTextViews(row, read);
    } catch (const core::ArchiveException &) {
        raiseReadFailure();
    } catch (const core::FileException &e) {
        m_input.raiseReadError(e.osError());
    }
    ++m_read;
    // A cell ends at the first zero byte of its text.
    cutAtZeroBytes(row, columns);
    return true;
}

bool RowReader::passOver()
{
    if (atEnd())
        return false;
    try {
        // Piece by piece, so that a long text is never held.
        for (int c = 0; c < core::columnCount; ++c)
            m_archive.readTextInPieces([](QByteArrayView) {});
    } catch (const core::ArchiveException &) {
        raiseReadFailure();
    } catch (const core::FileException &e) {
        m_input.raiseReadError(e.osError());
    }
    ++m_read;
    return true;
}

qint64 RowReader::bytesLeft() const
{
    return m_input.isStream() ? 0 : m_input.device().bytesAvailable();
}

qint64 RowReader::bytesAfterLastRow() const
{
    return m_input.isStream() ? 0 : std::max<qint64>(m_archive.bytesLeft(), 0);
}

qint64 RowReader::plausibleCount() const
{
    return std::min<qint64>(m_count, bytesLeft() / core::columnCount);
}

qsizetype RowReader::takeWholeRows(qsizetype most, std::vector<const char *> &starts)
{
    const size_t before = starts.size();
    m_archive.takeWholeRows(core::columnCount, std::min<qsizetype>(most, m_count - m_read), starts);
    const auto taken = static_cast<qsizetype>(starts.size() - before);
    m_read += static_cast<qint32>(taken);
    return taken;
}

qsizetype RowReader::skipWholeRows(qsizetype most)
{
    m_skipped.clear();
    return takeWholeRows(most, m_skipped);
}

void cutAtZeroBytes(formats::RowTexts &row, unsigned columns)
{
    for (int c = 0; c < core::columnCount; ++c) {
        QByteArrayView &text = row[static_cast<size_t>(c)];
        if ((columns >> c & 1u) && !text.isEmpty() &&
            std::memchr(text.data(), 0, static_cast<size_t>(text.size())))
            text = core::untilZeroByte(text);
    }
}

qint64 RowReader::offset() const
{
    const qint64 left = m_archive.bytesLeft();
    return m_input.isStream() || left < 0 ? -1 : m_input.device().size() - left;
}

void RowReader::raiseReadFailure()
{
    throw formats::DataError(m_input.shownName(), whereItStops(m_input));
}

qint32 readCatalogueFile(const QString &name, core::RowModel &rows, qint64 *bytesAfter)
{
    if (bytesAfter)
        *bytesAfter = 0;
    // A failure's message comes from what was read: nothing is read twice.
    CatalogueInput input(name, CatalogueInput::Reading::once);
    qint32 nextNumber = 1;
    if (input.isEmptyFile())
        return nextNumber; // the program opens an empty file without reading it: no rows
    core::Archive archive(input.device(), core::Archive::Mode::load, input.shownName(),
                          core::CodePage::ansi(), core::Archive::loadBufferSize);
    core::LoadProgress progress;
    try {
        loadCatalogue(archive, rows, nextNumber, &progress);
        // A file's bytes after the last entry are never read; a stream shows no end to stop at.
        if (input.isStream() && !archive.atEnd())
            throw formats::DataError(input.shownName(), trailingStreamMessage(rows.count()));
        if (bytesAfter && !input.isStream())
            *bytesAfter = std::max<qint64>(archive.bytesLeft(), 0);
    } catch (const core::ArchiveException &e) {
        throw formats::DataError(
            input.shownName(),
            stopMessage(progress.countRead, progress.count, rows.count() - 1, progress.column, e));
    } catch (const core::FileException &e) {
        input.raiseReadError(e.osError());
    }
    return nextNumber;
}

void warnOfBytesAfterLastEntry(const QString &input, qint64 bytes)
{
    if (bytes <= 0)
        return;
    std::fprintf(stderr,
                 "tembrolia-cli: %s: warning: %lld bytes after the last entry are ignored\n",
                 qUtf8Printable(formats::shownText(input)), static_cast<long long>(bytes));
}

bool namesInput(const QString &input, const QString &output)
{
    if (input == QLatin1String("-") || output == QLatin1String("-"))
        return false;
    struct stat read
    {};
    struct stat written
    {};
    if (::stat(core::encodeLocalName(input).constData(), &read) != 0 ||
        ::stat(core::encodeLocalName(output).constData(), &written) != 0)
        return false; // the output does not exist yet: it is another file
    return read.st_dev == written.st_dev && read.st_ino == written.st_ino;
}

void refuseToDropBytesAfterLastEntry(const QString &input, const QString &output, qint64 bytes)
{
    if (bytes > 0 && namesInput(input, output)) {
        throw formats::DataError(
            output, QStringLiteral("%1 bytes after the last entry would be lost by writing over "
                                   "the file; nothing written")
                        .arg(bytes));
    }
}

void writeCatalogueFile(const QString &path, const core::RowModel &rows,
                        std::span<const qint32> order)
{
    writeWhole(
        path,
        [&](core::Archive &archive, std::optional<qint32> &) {
            storeCatalogue(archive, rows, order);
        },
        false);
}

void writeCatalogueFile(const QString &path,
                        const std::function<qint32(core::Archive &)> &storeRows)
{
    writeWhole(
        path,
        [&](core::Archive &archive, std::optional<qint32> &count) {
            archive.writeInt32(0); // until the rows are counted
            count = storeRows(archive);
        },
        true);
}

namespace {

bool writeBytes(int to, QByteArrayView bytes)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t now =
            ::write(to, bytes.data() + written, static_cast<size_t>(bytes.size() - written));
        if (now < 0 && errno != EINTR)
            return false;
        written += std::max<ssize_t>(now, 0);
    }
    return true;
}

// Writes the pieces one after another where `to` stands; false when `from` ends before a range
// does, or on a failure.
bool writePieces(int from, int to, std::span<const CopyPiece> pieces)
{
    for (const CopyPiece &piece : pieces) {
        if (!piece.bytes.isEmpty()) {
            if (!writeBytes(to, piece.bytes))
                return false;
            continue;
        }
        FileOffset at = piece.from;
        for (qint64 left = piece.length; left > 0;) {
            ssize_t copied = -1;
#if defined(__linux__)
            copied = ::copy_file_range(from, &at, to, nullptr, static_cast<size_t>(left), 0);
#endif
            if (copied < 0) {
                // Through memory where the system cannot copy so.
                QByteArray buffer(static_cast<qsizetype>(std::min<qint64>(left, 1 << 20)),
                                  Qt::Uninitialized);
                copied = ::pread(from, buffer.data(), static_cast<size_t>(buffer.size()), at);
                if (copied > 0 && !writeBytes(to, QByteArrayView(buffer.constData(), copied)))
                    return false;
                at += std::max<ssize_t>(copied, 0);
            }
            if (copied <= 0)
                return false;
            left -= copied;
        }
    }
    return true;
}

} // namespace

bool copyCatalogueFile(const QString &path, int from,
                       const std::function<std::optional<std::vector<CopyPiece>>()> &check,
                       const std::function<bool()> &unchanged)
{
    Q_ASSERT(path != QLatin1String("-"));
    return writeThroughTemporary(path, [&](QSaveFile &file) {
        // Nothing is written through the file's own buffer, so its handle stands at its start.
        const int to = file.handle();
        std::atomic<bool> stopping{false};
        qint64 copied = -1;
        core::BackgroundWork copy(1, [&](size_t) { copied = copyBytes(from, to, stopping); });
        // The copy stops first, whatever ends the check.
        const struct StopFirst
        {
            std::atomic<bool> &stopping;
            ~StopFirst() { stopping = true; }
        } stopFirst{stopping};
        const std::optional<std::vector<CopyPiece>> pieces = check();
        if (!pieces)
            return false;
        // What the copy wrote is kept as far as the pieces begin with the file's own start.
        const bool fromStart =
            !pieces->empty() && pieces->front().bytes.isEmpty() && pieces->front().from == 0;
        const qint64 kept = fromStart ? pieces->front().length : 0;
        if (kept > 0) {
            copy.finish();
        } else {
            stopping = true;
            copy.stop();
        }
        // A copy that failed or fell short is left to the caller's own writing, which says why.
        if (copied < kept)
            return false;
        if (::ftruncate(to, kept) != 0 || ::lseek(to, kept, SEEK_SET) != kept)
            throw core::FileException::fromErrno(errno, path);
        return writePieces(from, to, std::span(*pieces).subspan(fromStart ? 1 : 0)) && unchanged();
    });
}

void writeCatalogueFile(const QString &path, qint32 count,
                        const std::function<void(core::Archive &)> &storeRows)
{
    writeWhole(
        path,
        [&](core::Archive &archive, std::optional<qint32> &) {
            archive.writeInt32(count);
            storeRows(archive);
        },
        false);
}

} // namespace readings
