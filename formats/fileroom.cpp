#include "formats/fileroom.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace formats {

FileRoom::FileRoom(int fd) : m_fd(fd)
{
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_APPEND) || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    m_position = ::lseek(fd, 0, SEEK_CUR);
    m_active = m_position >= 0;
    m_setAsideTo = m_position;
}

FileRoom::~FileRoom()
{
    if (!m_active || m_setAsideTo <= m_position)
        return;
    // Setting the size it has gives back the room past the file's end; where that fails, the
    // room stays set aside, which no reading of the file sees.
    struct stat status;
    if (::fstat(m_fd, &status) == 0 && status.st_size >= m_position &&
        ::ftruncate(m_fd, status.st_size) != 0)
        return;
}

void FileRoom::aheadOf(qint64 bytes)
{
    if (!m_active || m_position + bytes <= m_setAsideTo)
        return;
    const qint64 from = std::max(m_setAsideTo, m_position);
    const qint64 to = m_position + bytes + step;
    // A file system without it, or a full disk, leaves the writing to find out for itself.
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, from, to - from) != 0) {
        m_active = m_setAsideTo > m_position; // what was set aside is given back
        return;
    }
    m_setAsideTo = to;
}

} // namespace formats
