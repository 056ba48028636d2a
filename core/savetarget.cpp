#include "core/savetarget.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace core {

SaveTarget::SaveTarget(const QString &path)
{
    struct stat status
    {};
    // stat, not lstat: a link is judged by the file it names.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        // Written through, a loop would give up following and replace the link itself.
        if (errno == ELOOP)
            m_verdict = Verdict::linkLoop;
        return; // nothing there (or nothing reachable): the save says why, if it fails
    }
    m_exists = true;
    m_owner = status.st_uid;
    m_group = status.st_gid;
    m_mode = status.st_mode & 07777;
    if (!S_ISREG(status.st_mode))
        m_verdict = Verdict::notRegular;
    else if (isReadOnly(path))
        m_verdict = Verdict::readOnly;
}

bool SaveTarget::handOn(int fd) const
{
    if (!m_exists)
        return true;
    // The owner first: a change of owner clears the set-user and set-group bits again.
    if (::fchown(fd, m_owner, m_group) != 0 && ::fchown(fd, static_cast<uid_t>(-1), m_group) != 0) {
        // A user who may not give the file away keeps it; the mode still follows.
    }
    return ::fchmod(fd, m_mode) == 0;
}

bool SaveTarget::isReadOnly(const QString &path)
{
    const QFileInfo file(path);
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !file.isWritable() || !(file.permissions() & anyWrite);
}

} // namespace core
