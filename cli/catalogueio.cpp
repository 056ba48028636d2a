#include "cli/catalogueio.h"

#include "cli/cataloguescanner.h"
#include "cli/failures.h"
#include "cli/fields.h"
#include "cli/standardstream.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/fileexception.h"
#include "core/localnames.h"
#include "core/rowmodel.h"
#include "core/savetarget.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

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

// The catalogue on standard output, for "-o -".
void writeToStandardOutput(const core::RowModel &rows, std::span<const qint32> order)
{
    StandardStream out(StandardStream::Which::output);
    if (out.isTerminal())
        throw DataError(QStringLiteral("standard output is a terminal; nothing written"));
    try {
        core::Archive archive(out, core::Archive::Mode::store, out.name(), core::CodePage::ansi(),
                              readBufferSize);
        StoreCatalogue(archive, rows, order);
        archive.Close();
    } catch (const core::FileException &e) {
        if (out.isGone())
            throw DataError(out.errorString());
        throw DataError(out.name(), systemError(e.osError(), QStringLiteral("write")));
    }
}

} // namespace

CatalogueInput::CatalogueInput(const QString &name)
{
    if (name == QLatin1String("-")) {
        auto in = std::make_unique<StandardStream>(StandardStream::Which::input);
        m_shown = in->name();
        if (in->isTerminal())
            throw DataError(m_shown, QStringLiteral("is a terminal, not a catalogue file"));
        m_stream = true;
        m_device = std::move(in);
        return;
    }
    m_shown = core::shownName(name);
    // The exact bytes of the name, which Qt's own decoding would not give back.
    const int fd = ::open(core::encodeLocalName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw DataError(m_shown, systemError(errno, QStringLiteral("open")));
    auto file = std::make_unique<QFile>();
    file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
    struct stat status
    {};
    if (::fstat(fd, &status) != 0)
        throw DataError(m_shown, systemError(errno, QStringLiteral("open")));
    if (S_ISDIR(status.st_mode))
        throw DataError(m_shown, QStringLiteral("is a folder, not a catalogue file"));
    if (::isatty(fd) == 1)
        throw DataError(m_shown, QStringLiteral("is a terminal, not a catalogue file"));
    m_emptyFile = S_ISREG(status.st_mode) && status.st_size == 0;
    m_stream = !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
    m_device = std::move(file);
}

CatalogueInput::~CatalogueInput() = default;

void CatalogueInput::raiseReadError(int error) const
{
    if (const auto *stream = dynamic_cast<const StandardStream *>(m_device.get());
        stream && stream->isGone())
        throw DataError(stream->errorString());
    throw DataError(m_shown, systemError(error, QStringLiteral("read")));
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
                        .arg(columnTitle(column))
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

void readCatalogueFile(const QString &name, core::RowModel &rows)
{
    const CatalogueInput input(name);
    if (input.isEmptyFile())
        return; // the program opens an empty file without reading it: no rows
    core::Archive archive(input.device(), core::Archive::Mode::load, input.shownName(),
                          core::CodePage::ansi(), readBufferSize);
    qint32 nextNumber = 0;
    LoadProgress progress;
    try {
        LoadCatalogue(archive, rows, nextNumber, &progress);
        // A file's bytes after the last entry are never read; a stream shows no end to stop at.
        if (input.isStream() && !archive.atEnd())
            throw DataError(input.shownName(), trailingStreamMessage(rows.count()));
    } catch (const core::ArchiveException &e) {
        throw DataError(input.shownName(), stopMessage(progress.countRead, progress.count,
                                                       rows.count() - 1, progress.column, e));
    } catch (const core::FileException &e) {
        input.raiseReadError(e.osError());
    }
}

void writeCatalogueFile(const QString &path, const core::RowModel &rows,
                        std::span<const qint32> order)
{
    if (path == QLatin1String("-")) {
        writeToStandardOutput(rows, order);
        return;
    }
    const core::SaveTarget target(path);
    switch (target.verdict()) {
    case core::SaveTarget::Verdict::acceptable:
        break;
    case core::SaveTarget::Verdict::notRegular:
        throw DataError(path, QStringLiteral("not a regular file; nothing written"));
    case core::SaveTarget::Verdict::readOnly:
        throw DataError(path, QStringLiteral("read-only; nothing written"));
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw DataError(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
    try {
        WritingBack device(file);
        core::Archive archive(device, core::Archive::Mode::store, path);
        StoreCatalogue(archive, rows, order);
        archive.Close();
        errno = 0;
        if (!file.flush() || !target.handOn(file.handle()))
            throw core::FileException::fromErrno(errno != 0 ? errno : EIO, path);
    } catch (const core::FileException &e) {
        file.cancelWriting();
        throw DataError(path, systemError(e.osError(), QStringLiteral("write")));
    }
    if (!file.commit())
        throw DataError(path, QStringLiteral("cannot write: %1").arg(file.errorString()));
}

} // namespace cli
