#pragma once

#include <QString>

#include <sys/types.h>

namespace core {

// The file a save is about to create or replace, judged before anything is written. A symbolic
// link is followed to the file it names: that file is written and the link stays; links that
// never reach a file (a loop) are refused, since a save would put a file in the link's place.
// Only a regular file, or no file at all, may be the target, and only one the user may write. A
// file that is replaced hands its owner, group and mode on to the new one.
class SaveTarget
{
public:
    enum class Verdict
    {
        acceptable,
        notRegular, // a device, a FIFO, a socket, a folder: nothing may replace it
        readOnly,
        linkLoop, // symbolic links in a loop, or more in a row than the system follows
    };

    explicit SaveTarget(const QString &path);

    Verdict verdict() const { return m_verdict; }
    bool replacesFile() const { return m_exists; }

    // Gives the new file open at `fd`, not yet in the replaced one's place, the replaced file's
    // owner, group and mode bits. An owner or group the user may not give is left as it is: the
    // save goes ahead. Nothing happens when no file is replaced. False, with errno set, when the
    // mode cannot be set.
    bool handOn(int fd) const;

    // Read-only as the user means it: the user may not write it, or no write permission bit is
    // set (root may write any file, so then the bits alone say so).
    static bool isReadOnly(const QString &path);

private:
    Verdict m_verdict = Verdict::acceptable;
    bool m_exists = false;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    mode_t m_mode = 0;
};

} // namespace core
