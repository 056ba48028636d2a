/*
 * Reads a file in blocks of 64 KiB and fails once a block differs from its first reading.
 * DigestedFile passes its position to BlockReads, which fetches whole blocks and, while noting is
 * on, has BlockDigests note or check each before its bytes count as read. A mismatch fails with
 * EIO and sets a flag that stays set.
 */
#include "readings/blockdigests.h"

#include <QHashFunctions>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace readings {

// 150000 bytes give 150000 / 65536 + 1 = 3 slots. At an exact multiple the extra slot takes the
// empty read at the file's end.
BlockDigests::BlockDigests(qint64 size)
    : m_digests(size_t(std::max<qint64>(size, 0) / blockSize + 1))
{}

bool BlockDigests::take(qint64 block, const char *bytes, qint64 size)
{
    if (block >= qint64(m_digests.size()))
        return false;
    // The length and the place are in the seed: a block cut short, or moved, is not the same.
    const quint64 digest =
        qHashBits(bytes, size_t(size),
                  size_t(0x9e3779b97f4a7c15ull ^ quint64(size) << 20 ^ quint64(block))) |
        1u;
    quint64 &noted = m_digests[size_t(block)];
    if (noted == 0)
        noted = digest;
    return noted == digest;
}

BlockReads::BlockReads(int handle, BlockDigests &digests) : m_handle(handle), m_digests(digests) {}

// Repeats because pread may return less than asked: a short count here means the file's end, so
// digests do not depend on how reads were split.
qint64 BlockReads::readWhole(char *into, qint64 at, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        errno = 0;
        const ssize_t got = ::pread(m_handle, into + done, size_t(size - done), at + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

qint64 BlockReads::read(char *data, qint64 at, qint64 most)
{
    constexpr qint64 size = BlockDigests::blockSize;
    const qint64 start = at - at % size;
    if (start != m_blockAt) {
        // A request for 200000 bytes is cut to 196608, three blocks, so that none is digested in
        // part.
        if (at == start && most >= size) {
            // Whole blocks go straight where they are wanted, a large text's among them.
            const qint64 got = readWhole(data, at, most - most % size);
            for (qint64 o = 0; m_noting && got > 0 && o < got; o += size) {
                if (!m_digests.take((at + o) / size, data + o, std::min(size, got - o))) {
                    m_changed = true;
                    errno = EIO;
                    return -1;
                }
            }
            return got;
        }
        if (!m_block)
            m_block = std::make_unique<char[]>(size_t(size));
        // The buffer is about to be overwritten; if the read fails, its old position must not
        // vouch for the new bytes.
        m_blockAt = -1;
        const qint64 got = readWhole(m_block.get(), start, size);
        if (got < 0)
            return -1;
        if (m_noting && !m_digests.take(start / size, m_block.get(), got)) {
            m_changed = true;
            errno = EIO;
            return -1;
        }
        m_blockAt = start;
        m_blockSize = got;
    }
    const qint64 offset = at - start;
    // With 1000 bytes held, offset 900 and most 500 give 100; an offset past them gives 0, the
    // file's end.
    const qint64 n = std::clamp<qint64>(m_blockSize - offset, 0, most);
    std::memcpy(data, m_block.get() + offset, size_t(n));
    return n;
}

DigestedFile::DigestedFile(int handle, qint64 size)
    : m_handle(handle), m_digests(size), m_reads(handle, m_digests)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 DigestedFile::size() const
{
    struct stat status
    {};
    return ::fstat(m_handle, &status) == 0 ? qint64(status.st_size) : 0;
}

qint64 DigestedFile::readData(char *data, qint64 maxSize)
{
    return m_reads.read(data, pos(), maxSize);
}

} // namespace readings
