#pragma once

#include <QtGlobal>

namespace formats {

// Room on the disk set aside ahead of a writing to a regular file, a step at a time, and what
// was not used given back at the end. *Why:* a file system that allocates as pages are written
// spends most of a large write deciding where each page goes; room set aside in large steps
// halves that. A file opened for appending, which others may write too, and anything but a
// regular file are written as they are. Set aside beyond the file's end, the room changes
// nothing that reads the file, and its size stays that of what was written.
class FileRoom
{
public:
    explicit FileRoom(int fd);
    FileRoom(const FileRoom &) = delete;
    FileRoom &operator=(const FileRoom &) = delete;
    // Gives the room not used back.
    ~FileRoom();

    // `bytes` are about to be written, or were.
    void aheadOf(qint64 bytes);
    void written(qint64 bytes) { m_position += bytes; }

    static constexpr qint64 step = 64 * 1024 * 1024;

private:
    int m_fd;
    bool m_active = false;
    qint64 m_position = 0;
    qint64 m_setAsideTo = 0;
};

} // namespace formats
