#pragma once

// Faults of the file system for tests that open and save: a file-size limit, a limit of open
// files, a small file system of the process's own, an immutable folder, and a user without
// rights. The last two change
// the process for good, so they belong in a forked child.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

// Files grow no larger than `limit` bytes while it lives; a write beyond fails with EFBIG
// instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit lowered{limit, m_old.rlim_max};
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

#if defined(__SANITIZE_ADDRESS__)
#define TEMBROLIA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEMBROLIA_SANITIZED 1
#endif
#endif

// No further file may be opened while it lives: the process's limit of open files is lowered to
// the lowest free descriptor, so the next open fails with EMFILE. Only the soft limit moves, so
// any user may raise it again. Under the sanitizers it sets nothing: their checks open
// descriptors of their own (a pipe to probe memory) and would fail in the program's place.
class OpenFileLimit
{
public:
    OpenFileLimit()
    {
#ifdef TEMBROLIA_SANITIZED
        return;
#endif
        getrlimit(RLIMIT_NOFILE, &m_old);
        const int lowest = dup(0);
        if (lowest < 0)
            return;
        close(lowest);
        const rlimit lowered{static_cast<rlim_t>(lowest), m_old.rlim_max};
        m_active = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_NOFILE, &m_old);
    }
    OpenFileLimit(const OpenFileLimit &) = delete;
    OpenFileLimit &operator=(const OpenFileLimit &) = delete;
    bool active() const
    {
        return m_active;
    }

private:
    rlimit m_old{};
    bool m_active = false;
};

// A tmpfs with `options` (such as "size=16k") at `folder`, seen by the process that mounts it
// alone. Everything is made beforehand, so that a child between fork and exec, where nothing
// may allocate, can mount it.
class PrivateTmpfs
{
public:
    PrivateTmpfs(const QString &folder, const QByteArray &options)
        : m_folder(QFile::encodeName(folder)), m_options(options), m_uid(geteuid()),
          m_uidMap(QByteArray::number(m_uid) + ' ' + QByteArray::number(m_uid) + " 1"),
          m_gidMap(QByteArray::number(getegid()) + ' ' + QByteArray::number(getegid()) + " 1")
    {}

    // False where the system does not let an ordinary test make one. System calls only.
    bool mountHere() const
    {
        if (unshare(CLONE_NEWNS | (m_uid == 0 ? 0 : CLONE_NEWUSER)) != 0)
            return false;
        // Outside root, the process maps its own ids into the new user namespace; each file
        // takes one write, in this order.
        if (m_uid != 0 &&
            (!writeOnce("/proc/self/setgroups", "deny", 4) ||
             !writeOnce("/proc/self/uid_map", m_uidMap.constData(), size_t(m_uidMap.size())) ||
             !writeOnce("/proc/self/gid_map", m_gidMap.constData(), size_t(m_gidMap.size()))))
            return false;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        return mount("tmpfs", m_folder.constData(), "tmpfs", 0, m_options.constData()) == 0;
    }

private:
    static bool writeOnce(const char *path, const char *text, size_t size)
    {
        const int fd = ::open(path, O_WRONLY);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, text, size) == ssize_t(size);
        ::close(fd);
        return written;
    }

    QByteArray m_folder;
    QByteArray m_options;
    uid_t m_uid;
    QByteArray m_uidMap;
    QByteArray m_gidMap;
};

// Mounts such a tmpfs for this process.
inline bool mountPrivateTmpfs(const QString &folder, const QByteArray &options)
{
    return PrivateTmpfs(folder, options).mountHere();
}

// Sets the immutable flag on `path`: nothing in a folder so marked may be created, removed or
// renamed, by root either. False where the file system has no such flag or the process may
// not set it.
inline bool makeImmutable(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    set = set && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return set;
}

// Root becomes the user "nobody" (65534), who has no rights of its own, for good. False when
// the process is not root or the system refuses.
inline bool becomeNobody()
{
    constexpr uid_t nobody = 65534;
    if (geteuid() != 0)
        return false;
    return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0 &&
           geteuid() == nobody;
}
