#include "cli/catalogueio.h"

#include "cli/cataloguescanner.h"
#include "cli/failures.h"
#include "cli/fields.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/fileexception.h"
#include "core/rowmodel.h"

#include "core/textcompare.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

#if defined(__linux__)
#include <fcntl.h>
#endif

namespace cli {

namespace {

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
        const qint64 written = m_file.write(data, size);
        if (written < 0) {
            setErrorString(m_file.errorString());
            return -1;
        }
        m_pending += written;
#if defined(__linux__)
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
    qint64 m_started = 0;
    qint64 m_pending = 0;
};

// Reads the input again from its start, text by text, to find the entry and column where it
// stops.
QString whereItStops(CatalogueInput &input)
{
    input.rewind();
    core::Archive archive(input.device(), core::Archive::Mode::load, input.name(),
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

void openCatalogueFile(QFile &file)
{
    if (QFileInfo(file.fileName()).isDir())
        throw DataError(file.fileName(), QStringLiteral("is a folder, not a catalogue file"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw DataError(file.fileName(), QStringLiteral("cannot open: %1").arg(file.errorString()));
}

QString stopMessage(const CatalogueScanner &scanner, const core::ArchiveException &failure)
{
    // The program's own message first, then where.
    const QString format = QStringLiteral("Unexpected file format.");
    if (!scanner.countRead())
        return format + QStringLiteral(" The file is too short to hold a row count.");
    const bool badPrefix = failure.cause() == core::ArchiveException::Cause::badSchema;
    return format + QStringLiteral(" %1 in entry %2 of %3, column \"%4\" (%5 entries read whole).")
                        .arg(badPrefix ? QStringLiteral("A length prefix is not one")
                                       : QStringLiteral("The file ends"))
                        .arg(scanner.entry() + 1)
                        .arg(scanner.count())
                        .arg(columnTitle(scanner.column()))
                        .arg(scanner.entry());
}

CatalogueInput::CatalogueInput(const QString &path)
{
    if (path == QLatin1String("-")) {
        m_name = QStringLiteral("standard input");
        if (!m_file.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw DataError(m_name, QStringLiteral("cannot read: %1").arg(m_file.errorString()));
    } else {
        m_name = path;
        m_file.setFileName(path);
        openCatalogueFile(m_file);
    }
    m_device = &m_file;
    if (m_file.isSequential()) {
        keep();
    } else {
        m_start = m_file.pos();
        m_empty = m_file.size() <= m_start;
    }
}

CatalogueInput::~CatalogueInput() = default;

void CatalogueInput::keep()
{
    constexpr qsizetype step = readBufferSize;
    const auto fail = [this](const QString &what) {
        throw DataError(m_name, QStringLiteral("cannot read: %1").arg(what));
    };
    for (;;) {
        const qsizetype used = m_bytes.size();
        m_bytes.resize(used + step);
        const qint64 got = m_file.read(m_bytes.data() + used, step);
        if (got < 0)
            fail(m_file.errorString());
        m_bytes.resize(used + static_cast<qsizetype>(got));
        if (got == 0)
            break;
        if (m_bytes.size() >= keptInMemory) {
            // Beyond a few megabytes the bytes go to a temporary file, as they come.
            if (!m_spill) {
                m_spill = std::make_unique<QTemporaryFile>();
                if (!m_spill->open())
                    throw DataError(m_name, QStringLiteral("cannot keep what it holds in a "
                                                           "temporary file: %1")
                                                .arg(m_spill->errorString()));
            }
            if (m_spill->write(m_bytes) != m_bytes.size())
                throw DataError(m_name, QStringLiteral("cannot keep what it holds in a "
                                                       "temporary file: %1")
                                            .arg(m_spill->errorString()));
            m_bytes.resize(0);
        }
    }
    if (m_spill) {
        if (m_spill->write(m_bytes) != m_bytes.size() || !m_spill->flush())
            throw DataError(m_name, QStringLiteral("cannot keep what it holds in a temporary "
                                                   "file: %1")
                                        .arg(m_spill->errorString()));
        m_bytes = QByteArray();
        m_empty = m_spill->size() == 0;
        m_device = m_spill.get();
    } else {
        m_bytes.squeeze();
        m_memory.setBuffer(&m_bytes);
        m_memory.open(QIODevice::ReadOnly);
        m_empty = m_bytes.isEmpty();
        m_device = &m_memory;
    }
    m_file.close();
    rewind();
}

void CatalogueInput::rewind()
{
    if (!m_device->seek(m_device == &m_file ? m_start : 0))
        throw DataError(m_name, QStringLiteral("cannot read: %1").arg(m_device->errorString()));
}

qint32 verifyCatalogue(CatalogueInput &input)
{
    if (input.isEmpty())
        return 0;
    qint32 count = 0;
    {
        core::Archive archive(input.device(), core::Archive::Mode::load, input.name(),
                              core::CodePage::ansi(), readBufferSize);
        CatalogueScanner scanner(archive);
        try {
            count = std::max(scanner.readCount(), 0);
            scanner.readAll();
        } catch (const core::ArchiveException &e) {
            throw DataError(input.name(), stopMessage(scanner, e));
        } catch (const core::FileException &e) {
            throw DataError(input.name(), systemError(e, QStringLiteral("read")));
        }
    }
    input.rewind();
    return count;
}

RowReader::RowReader(CatalogueInput &input)
    : m_input(input), m_archive(input.device(), core::Archive::Mode::load, input.name(),
                                core::CodePage::ansi(), readBufferSize)
{
    if (input.isEmpty())
        return;
    try {
        m_count = std::max(m_archive.readInt32(), 0);
    } catch (const core::ArchiveException &) {
        raiseReadFailure();
    } catch (const core::FileException &e) {
        throw DataError(input.name(), systemError(e, QStringLiteral("read")));
    }
}

bool RowReader::next(RowTexts &row, unsigned columns)
{
    if (m_read == m_count)
        return false;
    qsizetype read = 0;
    try {
        m_archive.readTextViews(row, read);
    } catch (const core::ArchiveException &) {
        raiseReadFailure();
    } catch (const core::FileException &e) {
        throw DataError(m_input.name(), systemError(e, QStringLiteral("read")));
    }
    ++m_read;
    // A cell ends at the first zero byte of its text.
    cutAtZeroBytes(row, columns);
    return true;
}

void cutAtZeroBytes(RowTexts &row, unsigned columns)
{
    for (int c = 0; c < columnCount; ++c) {
        QByteArrayView &text = row[static_cast<size_t>(c)];
        if ((columns >> c & 1u) && !text.isEmpty() &&
            std::memchr(text.data(), 0, static_cast<size_t>(text.size())))
            text = core::untilZeroByte(text);
    }
}

void RowReader::raiseReadFailure()
{
    throw DataError(m_input.name(), whereItStops(m_input));
}

qint32 readCatalogueFile(const QString &path, core::RowModel &rows)
{
    CatalogueInput input(path);
    if (input.isEmpty())
        return 0; // the program opens an empty file without reading it: no rows
    core::Archive archive(input.device(), core::Archive::Mode::load, input.name(),
                          core::CodePage::ansi(), readBufferSize);
    qint32 nextNumber = 0;
    try {
        LoadCatalogue(archive, rows, nextNumber);
    } catch (const core::ArchiveException &) {
        throw DataError(input.name(), whereItStops(input));
    } catch (const core::FileException &e) {
        throw DataError(input.name(), systemError(e, QStringLiteral("read")));
    }
    return static_cast<qint32>(static_cast<quint32>(nextNumber) - 1u);
}

namespace {

// Writes what `store` writes through a temporary file beside `path`, which replaces it only when
// all of it has been written. When `store` sets `count`, that is written over the file's first
// four bytes at the end.
void writeWhole(const QString &path,
                const std::function<void(core::Archive &, std::optional<qint32> &count)> &store)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DataError(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
    try {
        std::optional<qint32> count;
        {
            WritingBack device(file);
            core::Archive archive(device, core::Archive::Mode::store, path);
            store(archive, count);
            archive.Close();
        }
        errno = 0;
        if (count) {
            const auto bits = static_cast<quint32>(*count);
            const char bytes[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8),
                                   static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
            if (!file.seek(0) || file.write(bytes, 4) != 4)
                throw core::FileException::fromErrno(errno != 0 ? errno : EIO, path);
        }
        if (!file.flush())
            throw core::FileException::fromErrno(errno != 0 ? errno : EIO, path);
    } catch (const core::FileException &e) {
        file.cancelWriting();
        throw DataError(path, systemError(e, QStringLiteral("write")));
    }
    if (!file.commit())
        throw DataError(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
}

} // namespace

void writeCatalogueFile(const QString &path, const core::RowModel &rows,
                        std::span<const qint32> order)
{
    writeWhole(path, [&](core::Archive &archive, std::optional<qint32> &) {
        StoreCatalogue(archive, rows, order);
    });
}

void writeCatalogueFile(const QString &path,
                        const std::function<qint32(core::Archive &)> &storeRows)
{
    writeWhole(path, [&](core::Archive &archive, std::optional<qint32> &count) {
        archive.writeInt32(0); // until the rows are counted
        count = storeRows(archive);
    });
}

} // namespace cli
