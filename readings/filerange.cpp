/*
 * Reads a stretch of an open file by position and hashes its bytes on the way. An archive's reads
 * arrive in readData(), which passes what it got to take(), and digest() is asked once the reading
 * is done. RangeReader turns an archive failure into the changed-file error and a failed read into
 * the input's own.
 */
#include "readings/filerange.h"

#include "formats/failures.h"

#include <QHashFunctions>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace readings {

FileRange::FileRange(int handle, qint64 begin, qint64 end)
    : m_handle(handle), m_begin(begin), m_end(end)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 FileRange::readData(char *data, qint64 maxSize)
{
    // pread() leaves the handle's offset alone, so ranges that share a handle do not disturb each
    // other.
    const qint64 at = m_begin + pos();
    const auto want = static_cast<size_t>(std::min(maxSize, m_end - at));
    errno = 0;
    ssize_t got = 0;
    do {
        got = ::pread(m_handle, data, want, at);
    } while (got < 0 && errno == EINTR);
    if (got > 0)
        take(data, qsizetype(got), at + got == m_end);
    return got;
}

// Blocks are counted from the range's start, whatever each read gives: of one and a half blocks
// that do not end the range, the first is hashed in place and the half waits in m_block to be
// filled.
void FileRange::take(const char *bytes, qsizetype size, bool last)
{
    const auto hash = [&](const char *block, qsizetype length) {
        return qHashBits(block, size_t(length), size_t(m_digest ^ 0x9e3779b97f4a7c15ull));
    };
    while (size > 0) {
        // A block that the read gives whole, or the range's last, is hashed where it lies.
        if (m_blockSize == 0 && (size >= blockSize || last)) {
            const qsizetype step = std::min(size, blockSize);
            m_digest = hash(bytes, step);
            bytes += step;
            size -= step;
            continue;
        }
        if (!m_block)
            m_block = std::make_unique_for_overwrite<char[]>(size_t(blockSize));
        const qsizetype step = std::min(size, blockSize - m_blockSize);
        std::memcpy(m_block.get() + m_blockSize, bytes, size_t(step));
        m_blockSize += step;
        bytes += step;
        size -= step;
        if (m_blockSize == blockSize) {
            m_digest = hash(m_block.get(), blockSize);
            m_blockSize = 0;
        }
    }
}

// Hashes a tail left in m_block as take() hashes a last block, without changing the state.
quint64 FileRange::digest() const
{
    if (m_blockSize == 0)
        return m_digest;
    return qHashBits(m_block.get(), size_t(m_blockSize), size_t(m_digest ^ 0x9e3779b97f4a7c15ull));
}

RangeReader::RangeReader(const CatalogueInput &input) : m_input(input)
{
    m_handle = input.handle();
}

void RangeReader::checkCount(qint64 end, qint64 rows) const
{
    FileRange device(m_handle, end - 4, end);
    try {
        core::Archive archive(device, core::Archive::Mode::load, m_input.shownName());
        // A negative count stands for no rows: a stored -1 matches `rows` 0.
        if (std::max(archive.readInt32(), 0) != rows)
            raiseChanged();
    } catch (const core::ArchiveException &) {
        raiseChanged();
    } catch (const core::FileException &e) {
        m_input.raiseReadError(e.osError());
    }
}

void RangeReader::raiseChanged() const
{
    throw formats::DataError(m_input.shownName(), QStringLiteral("Unexpected file format."));
}

} // namespace readings
