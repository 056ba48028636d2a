/*
 * Opens one named member of a zip archive and serves its expanded bytes as a read-only,
 * sequentially filled QIODevice. The constructor hands the caller's device to libzip through a
 * callback, finds the member, and sets a limit on its size from the directory entry. Each read
 * then goes through readData, which counts bytes against that limit and records the first failure
 * in m_failure. Constructor failures are thrown as DataError, while read failures are kept and
 * reported as -1. The checksum and length are settled only at the member's end, which readToEnd
 * reaches for a caller that stopped early.
 */
#include "formats/tellicozip.h"

#include "formats/failures.h"

#include <zip.h>

#include <algorithm>

namespace formats {

namespace {

// libzip reads the archive through this: a seekable QIODevice of ours.
struct DeviceSource
{
    // Borrowed, so the device must outlive the archive. Its own position serves as the source
    // position, so nothing else may move it between libzip's calls.
    QIODevice &device;
    zip_error_t error{};
};

zip_int64_t deviceSource(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<DeviceSource *>(state);
    QIODevice &device = source->device;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return device.seek(0) ? 0 : -1;
    case ZIP_SOURCE_READ: {
        // A short read is allowed here, so capping one request at 1 GiB loses nothing and keeps
        // the length positive once it is signed.
        const qint64 n = device.read(static_cast<char *>(data),
                                     static_cast<qint64>(std::min<zip_uint64_t>(length, 1 << 30)));
        if (n < 0)
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
        return n;
    }
    // The device stays open, since it belongs to the caller.
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(data);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(device.size());
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    // Ends the life of the state allocated in the ZipMember constructor; nothing may touch it
    // afterwards.
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SEEK: {
        // Turns an offset relative to start, position or end into an absolute one: -22 from the
        // end of a 1000-byte device gives 978. A target outside the device gives -1 with the error
        // already set.
        const zip_int64_t to = zip_source_seek_compute_offset(
            static_cast<zip_uint64_t>(device.pos()), static_cast<zip_uint64_t>(device.size()), data,
            length, &source->error);
        if (to < 0)
            return -1;
        if (!device.seek(to)) {
            zip_error_set(&source->error, ZIP_ER_SEEK, EIO);
            return -1;
        }
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return device.pos();
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

QString zipMessage(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

} // namespace

// Owns the libzip handles. The member is closed before its archive, and zip_discard drops the
// archive without writing anything back.
struct ZipMember::Handles
{
    zip_t *archive = nullptr;
    zip_file_t *member = nullptr;
    ~Handles()
    {
        if (member)
            zip_fclose(member);
        if (archive)
            zip_discard(archive);
    }
};

ZipMember::ZipMember(QIODevice &archive, const QString &shownName, const char *member)
    : m_zip(std::make_unique<Handles>()), m_name(shownName)
{
    zip_error_t error;
    zip_error_init(&error);
    auto *state = new DeviceSource{archive};
    zip_error_init(&state->error);
    zip_source_t *source = zip_source_function_create(deviceSource, state, &error);
    if (!source) {
        delete state;
        throw DataError(m_name, zipMessage(&error));
    }
    // The central directory is what counts. Not ZIP_CHECKCONS: Tellico writes a member's local
    // header before its data and the directory after it, each with the time of writing, so the
    // two differ in a file that takes longer than two seconds to write. The data is checked
    // against the directory's checksum as it is read.
    m_zip->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    // libzip takes over the source only on success. On failure it is freed here, which also
    // deletes the state through ZIP_SOURCE_FREE.
    if (!m_zip->archive) {
        zip_source_free(source);
        const QString message = zipMessage(&error);
        zip_error_fini(&error);
        throw DataError(m_name, QStringLiteral("not a readable zip file (%1)").arg(message));
    }
    zip_error_fini(&error);
    // From here on a throw needs no cleanup: m_zip is already built, so its destructor releases
    // the handles.
    const zip_int64_t index = zip_name_locate(m_zip->archive, member, 0);
    if (index < 0)
        throw DataError(m_name, QStringLiteral("a zip file without %1, so not a Tellico file")
                                    .arg(QLatin1String(member)));
    zip_stat_t stat;
    if (zip_stat_index(m_zip->archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE))
        throw DataError(m_name,
                        QStringLiteral("%1: %2").arg(QLatin1String(member),
                                                     zipMessage(zip_get_error(m_zip->archive))));
    // The clamp to 2^40 keeps a huge declared size from turning negative in the cast and bounds
    // the product below.
    const qint64 compressed =
        static_cast<qint64>(std::min<zip_uint64_t>(stat.comp_size, 1ull << 40));
    // The fixed allowance lets a tiny member expand by more than the ratio alone would permit.
    m_cap = freeBytes + ratioCap * compressed;
    // What the directory says it expands to is believed only up to the cap, and refused at once
    // beyond it.
    if (stat.size > static_cast<zip_uint64_t>(m_cap))
        throw DataError(m_name, QStringLiteral("%1 would expand from %2 to %3 bytes, more than a "
                                               "Tellico file holds; refused as a zip bomb")
                                    .arg(QLatin1String(member))
                                    .arg(compressed)
                                    .arg(stat.size));
    m_zip->member = zip_fopen_index(m_zip->archive, static_cast<zip_uint64_t>(index), 0);
    if (!m_zip->member)
        throw DataError(m_name,
                        QStringLiteral("%1: %2").arg(QLatin1String(member),
                                                     zipMessage(zip_get_error(m_zip->archive))));
    m_declared = static_cast<qint64>(stat.size);
    // The size check above has passed, so the limit now becomes exactly the declared size.
    m_cap = std::min(m_cap, m_declared);
    open(QIODevice::ReadOnly);
}

// Defined here because unique_ptr needs the complete Handles type to delete it.
ZipMember::~ZipMember() = default;

// Called by QIODevice, whose buffering may ask for more than the reader wanted, so m_read counts
// bytes taken from the member, not bytes delivered.
qint64 ZipMember::readData(char *data, qint64 maxSize)
{
    if (m_failure)
        return -1;
    if (m_atEnd)
        return 0;
    // One byte beyond what the directory declared is enough to see that it lied.
    const qint64 room = std::min(maxSize, m_cap + 1 - m_read);
    if (room <= 0)
        return -1;
    const zip_int64_t n = zip_fread(m_zip->member, data, static_cast<zip_uint64_t>(room));
    if (n < 0) {
        m_failure = DataError(m_name, QStringLiteral("tellico.xml is damaged (%1)")
                                          .arg(zipMessage(zip_file_get_error(m_zip->member))));
        return -1;
    }
    m_read += n;
    if (n == 0) {
        // libzip has compared the checksum by now; the size is ours to compare.
        if (m_read != m_declared) {
            m_failure = DataError(m_name, QStringLiteral("tellico.xml holds %1 bytes where its zip "
                                                         "file declares %2; the file is damaged")
                                              .arg(m_read)
                                              .arg(m_declared));
            return -1;
        }
        m_atEnd = true;
        return 0;
    }
    if (m_read > m_cap) {
        m_failure = DataError(m_name, QStringLiteral("tellico.xml expands beyond the size its zip "
                                                     "file declares: a damaged file or a zip "
                                                     "bomb; refused"));
        return -1;
    }
    return n;
}

// Discards what is left so that the end checks in readData run. The loop stops once m_atEnd or
// m_failure is set, and the caller learns the outcome from the latter.
void ZipMember::readToEnd()
{
    char rest[16384];
    while (!m_atEnd && !m_failure) {
        if (read(rest, sizeof rest) < 0 && !m_failure)
            m_failure = DataError(m_name, QStringLiteral("tellico.xml cannot be read to its end"));
    }
}

} // namespace formats
