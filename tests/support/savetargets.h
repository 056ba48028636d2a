#pragma once

// The kinds of file a save may be aimed at, made in a folder of a test's own, and what each must
// look like after the save: nothing but a regular file the user may write is replaced, a link
// stays and its file is written, a replaced file keeps its owner, group and mode, other names of
// a hard-linked file keep the old contents, and no temporary is left in the folder.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace savetargets {

enum class Outcome
{
    refused,  // nothing written, the node as it was
    replaced, // the new bytes under the name, the old node's owner, group and mode
};

struct Case
{
    const char *kind;
    Outcome outcome;
};

// Every kind, with what the save must do to it.
inline const Case cases[] = {
    {"character device", Outcome::refused},
    {"FIFO", Outcome::refused},
    {"socket", Outcome::refused},
    {"folder", Outcome::refused},
    {"symlink to a device", Outcome::refused},
    {"symlink loop", Outcome::refused},
    {"read-only file", Outcome::refused},
    {"symlink to a file", Outcome::replaced},
    {"foreign-owned file", Outcome::replaced},
    {"exact mode bits", Outcome::replaced},
    {"hard-linked file", Outcome::replaced},
};

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool putBytes(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && (file.close(), true) &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

inline QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline struct stat statusOf(const QString &path, bool follow = true)
{
    struct stat status
    {};
    const QByteArray name = QFile::encodeName(path);
    if ((follow ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0)
        status.st_mode = 0;
    return status;
}

// The target of `kind` in `folder`: the name to save to. The old file, where there is one,
// holds `old`. Empty, with `skip` set, when the kind cannot be made here.
inline QString make(const QString &kind, const QString &folder, const QByteArray &old,
                    QString *skip)
{
    const QString aim = folder + QStringLiteral("/target.cat");
    const QByteArray name = QFile::encodeName(aim);
    const QString real = folder + QStringLiteral("/real.cat");
    const auto fail = [&](const char *why) {
        *skip = QString::fromLatin1(why) + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    };
    const auto device = [&](const QString &path) {
        // A node like /dev/null's own, which a save must never replace.
        const QByteArray node = QFile::encodeName(path);
        if (::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
            return true;
        // A user namespace makes no device; in a mount namespace of the test's own
        // (tests/support/as-namespace-root) /dev/null itself is bound over a file.
        const int refused = errno;
        if (qEnvironmentVariableIsSet("TEMBROLIA_TEST_MOUNT_NAMESPACE") &&
            putBytes(path, {}, 0644)) {
            if (::mount("/dev/null", node.constData(), nullptr, MS_BIND, nullptr) == 0)
                return true;
            ::unlink(node.constData());
        }
        errno = refused;
        return false;
    };
    if (kind == QLatin1String("character device")) {
        if (!device(aim))
            return fail("no device nodes here");
    } else if (kind == QLatin1String("FIFO")) {
        if (::mkfifo(name.constData(), 0644) != 0)
            return fail("no FIFO");
    } else if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() >= qsizetype(sizeof address.sun_path))
            return fail("the folder's name is too long for a socket");
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        if (!bound)
            return fail("no socket");
    } else if (kind == QLatin1String("folder")) {
        if (!QDir(folder).mkdir(QStringLiteral("target.cat")))
            return fail("no folder");
    } else if (kind == QLatin1String("symlink to a device")) {
        if (!device(real))
            return fail("no device nodes here");
        if (::symlink("real.cat", name.constData()) != 0)
            return fail("no symlink");
    } else if (kind == QLatin1String("symlink loop")) {
        if (::symlink("target.cat", name.constData()) != 0)
            return fail("no symlink");
    } else if (kind == QLatin1String("read-only file")) {
        if (!putBytes(aim, old, 0444))
            return fail("no file");
    } else if (kind == QLatin1String("symlink to a file")) {
        if (!putBytes(real, old, 0640) || ::symlink("real.cat", name.constData()) != 0)
            return fail("no symlink");
    } else if (kind == QLatin1String("foreign-owned file")) {
        const passwd *nobody = ::getpwnam("nobody");
        const group *nogroup = ::getgrnam("nogroup");
        if (::geteuid() != 0 || !nobody || !nogroup) {
            *skip = QStringLiteral("giving a file to nobody takes root");
            return {};
        }
        if (!putBytes(aim, old, 0604) || ::chown(name.constData(), nobody->pw_uid, nogroup->gr_gid))
            return fail("no file for nobody");
    } else if (kind == QLatin1String("exact mode bits")) {
        // The set-group bit, which Qt's permissions do not carry.
        if (!putBytes(aim, old, 02640))
            return fail("no file");
    } else if (kind == QLatin1String("hard-linked file")) {
        if (!putBytes(aim, old, 0644) ||
            ::link(name.constData(), QFile::encodeName(folder + QStringLiteral("/other.cat"))) != 0)
            return fail("no hard link");
    }
    return aim;
}

// What the node under `aim` was before the save, to compare with after it.
struct Before
{
    struct stat aim
    {}; // followed
    struct stat link
    {}; // not followed
    QStringList listing;
};

inline Before record(const QString &aim)
{
    return {statusOf(aim), statusOf(aim, false), listing(QFileInfo(aim).path())};
}

// Checks what the save left; reports the first difference through QTest.
inline void verify(const QString &kind, Outcome outcome, const QString &aim, const Before &before,
                   const QByteArray &old, const QByteArray &written)
{
    const QString folder = QFileInfo(aim).path();
    QCOMPARE(listing(folder), before.listing); // no temporary, nothing new, nothing gone
    const struct stat after = statusOf(aim);
    const struct stat link = statusOf(aim, false);
    QCOMPARE(link.st_mode & S_IFMT, before.link.st_mode & S_IFMT); // a link stays a link
    QCOMPARE(after.st_mode & S_IFMT, before.aim.st_mode & S_IFMT);
    QCOMPARE(after.st_mode & 07777, before.aim.st_mode & 07777);
    QCOMPARE(after.st_uid, before.aim.st_uid);
    QCOMPARE(after.st_gid, before.aim.st_gid);
    if (S_ISCHR(after.st_mode))
        QCOMPARE(after.st_rdev, before.aim.st_rdev);
    if (outcome == Outcome::refused) {
        if (S_ISREG(after.st_mode))
            QCOMPARE(fileBytes(aim), old); // byte-identical
        return;
    }
    QCOMPARE(fileBytes(aim), written);
    if (kind == QLatin1String("hard-linked file")) {
        // The name is replaced; the file's other name keeps the old contents.
        QCOMPARE(fileBytes(folder + QStringLiteral("/other.cat")), old);
    }
}

} // namespace savetargets
