// Saves that fail part-way, against a catalogue file that holds the last saved state. Whatever
// goes wrong, the user sees the message for it, the file keeps every byte it had, and nothing is
// left in its folder. Each attempt runs in a forked child: the faults (a file-size limit, a
// private file system, a user without rights) change the process for good.

#include "core/archive.h"
#include "core/fileexception.h"
#include "document/tembroliadoc.h"
#include "list/tembroliaview.h"
#include "res/resource.h"
#include "res/strings.h"
#include "support/catalogues.h"
#include "support/devices.h"
#include "support/documentundertest.h"
#include "support/faultyfilesystem.h"
#include "support/filemessages.h"
#include "support/scriptedprompter.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString noMessage;
using namespace filemessages;

QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The save step alone over a device that fails: the archive and the document's Serialize write
// into a QSaveFile through the faulty device, and a failure discards the temporary as the save
// procedure does. Returns the message the user is shown for the failure, or an empty text.
QString saveThroughFaultyDevice(CTembroliaDoc &doc, const QString &path, qint64 failAt, int error)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return u"<the temporary could not be made>"_s;
    FaultDevice device(&file, failAt, error);
    try {
        core::Archive archive(device, core::Archive::Mode::store, path);
        doc.Serialize(archive);
        archive.Close();
    } catch (const core::FileException &failure) {
        file.cancelWriting();
        return loadString(IDS_FILE_ERROR_FIRST + static_cast<int>(failure.cause()))
            .arg(failure.path());
    }
    return file.commit() ? QString() : u"<the commit failed>"_s;
}

// What an attempt to save left behind, sent from the child that made it.
struct Outcome
{
    QString skip;   // why the fault cannot be made here
    QString broken; // why the attempt could not be made at all
    bool saved = false;
    QStringList messages;
    QStringList proposals; // the names the Save As dialogs proposed
    QStringList before;    // the folder's listing before the save, and after it
    QStringList after;
    QByteArray previous; // the catalogue file's bytes after the save
    QString path;
    QString title;
    bool rowsKept = false;
};

Outcome skipped(const QString &why)
{
    Outcome outcome;
    outcome.skip = why;
    return outcome;
}

Outcome broken(const QString &why)
{
    Outcome outcome;
    outcome.broken = why;
    return outcome;
}

QDataStream &operator<<(QDataStream &out, const Outcome &o)
{
    return out << o.skip << o.broken << o.saved << o.messages << o.proposals << o.before << o.after
               << o.previous << o.path << o.title << o.rowsKept;
}

QDataStream &operator>>(QDataStream &in, Outcome &o)
{
    return in >> o.skip >> o.broken >> o.saved >> o.messages >> o.proposals >> o.before >>
           o.after >> o.previous >> o.path >> o.title >> o.rowsKept;
}

// Runs `attempt` in a forked child and hands back what it reports.
Outcome inChild(const std::function<Outcome()> &attempt)
{
    int channel[2];
    if (pipe(channel) != 0)
        return broken(u"no pipe"_s);
    const pid_t child = fork();
    if (child < 0)
        return broken(u"no child process"_s);
    if (child == 0) {
        close(channel[0]);
        Outcome outcome;
        try {
            outcome = attempt();
        } catch (...) {
            outcome.broken = u"the attempt threw"_s;
        }
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << outcome;
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = write(channel[1], bytes.constData() + sent,
                                    static_cast<size_t>(bytes.size() - sent));
            if (n <= 0)
                _exit(2);
            sent += n;
        }
        _exit(0);
    }
    close(channel[1]);
    QFile reader;
    reader.open(channel[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    const QByteArray bytes = reader.readAll();
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return broken(u"the child ended with status %1"_s.arg(status));
    Outcome outcome;
    QDataStream in(bytes);
    in >> outcome;
    return outcome;
}

enum class Fault
{
    faultyDevice, // the save step writes through a device that fails after `at` bytes
    sizeLimit,    // files may grow to `at` bytes only
    readOnlyFolder,
    readOnlyFile,        // no write bit; root may still write it, the program does not
    fileUserCannotWrite, // a read-only file, and a user who really cannot write it
    fullDisk,            // a 16 KiB file system
    readOnlyMount,       // a file system mounted read-only
    immutableFolder,     // a folder that not even root may change
    noHandleLeft,        // every file handle the process may have is taken
    noInodeLeft,         // a file system with room for no further file
    badTarget,           // the name chosen cannot be a file
};

enum class Action
{
    ctrlS,
    saveAs,
    stepOnly, // the save step alone, through the faulty device
};

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Action)

class TestSaveFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failedSaveKeepsTheFile_data();
    void failedSaveKeepsTheFile();
    void killedWhileSaving();

private:
    QString folder() const { return m_dir->filePath(u"f"_s); }
    QString existing() const { return folder() + u"/existing.cat"_s; }
    core::RowModel &rows() { return m_under->view.rows(); }
    // Opens the last saved state and adds `count` unsaved rows whose titles are `width` long.
    bool openAndAddWork(int count, qsizetype width);
    Outcome attempt(Fault fault, Action action, const QString &target, qint64 at, int error);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DocumentUnderTest> m_under;
};

void TestSaveFaults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The user without rights must reach the folder.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                     QFileDevice::ExeOther));
    QVERIFY(QDir(m_dir->path()).mkdir(u"f"_s));
    m_under = std::make_unique<DocumentUnderTest>();
}

void TestSaveFaults::cleanup()
{
    // A child may have left the folder read-only, which would keep it from going.
    QFile::setPermissions(folder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_under.reset();
    m_dir.reset();
}

bool TestSaveFaults::openAndAddWork(int count, qsizetype width)
{
    if (!m_under->doc.OpenDocumentFile(existing()))
        return false;
    for (int i = 0; i < count; ++i) {
        const int row = rows().insertEmptyRow(rows().count());
        rows().setCellText(row, 0, m_under->view.NextEntryNumber());
        rows().setCellText(row, 5, QByteArray(width, static_cast<char>('a' + i % 26)));
    }
    m_under->doc.SetModifiedFlag();
    return true;
}

Outcome TestSaveFaults::attempt(Fault fault, Action action, const QString &target, qint64 at,
                                int error)
{
    const QByteArray dir = QFile::encodeName(folder());
    const QByteArray file = QFile::encodeName(existing());

    // The folder's own file system first, then the last saved state in it.
    if (fault == Fault::fullDisk && !mountPrivateTmpfs(folder(), "size=16k"))
        return skipped(u"no private file system can be mounted here"_s);
    // One inode for the root folder, one for the catalogue file.
    if (fault == Fault::noInodeLeft && !mountPrivateTmpfs(folder(), "size=1m,nr_inodes=2"))
        return skipped(u"no private file system can be mounted here"_s);
    const bool ownFileSystem = fault == Fault::readOnlyMount || fault == Fault::immutableFolder;
    if (ownFileSystem && !mountPrivateTmpfs(folder(), "size=1m"))
        return skipped(u"no private file system can be mounted here"_s);
    if (!writeWhole(existing(), workedExample))
        return broken(u"the catalogue file could not be written"_s);
    if (fault == Fault::readOnlyMount &&
        mount(nullptr, dir.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return skipped(u"the private file system cannot be made read-only"_s);
    // The immutable flag goes with the private file system when the child ends.
    if (fault == Fault::immutableFolder && !makeImmutable(folder()))
        return skipped(u"no folder can be made immutable here"_s);
    const bool readOnly = fault == Fault::readOnlyFile || fault == Fault::fileUserCannotWrite;
    chmod(file.constData(), readOnly ? 0444 : 0666);
    if (fault == Fault::fileUserCannotWrite)
        chmod(dir.constData(), 0777);
    // About 22 KB: several of the archive's 4 KiB buffers, and more than the small disk holds.
    if (!openAndAddWork(300, 60))
        return broken(u"the catalogue file could not be opened"_s);
    const QByteArray work = catalogueOf(rows());

    std::optional<FileSizeLimit> limit;
    switch (fault) {
    case Fault::sizeLimit:
        limit.emplace(static_cast<rlim_t>(at >= 0 ? at : work.size() + at));
        if (!limit->active())
            return skipped(u"the file-size limit cannot be lowered"_s);
        break;
    case Fault::readOnlyFolder:
        // Root writes everywhere; the folder is read-only only to a user without rights.
        if (!becomeNobody())
            chmod(dir.constData(), 0555);
        if (access(dir.constData(), W_OK) == 0)
            return skipped(u"no user here is kept from writing a folder"_s);
        break;
    case Fault::fileUserCannotWrite:
        becomeNobody();
        if (access(file.constData(), W_OK) == 0 || access(dir.constData(), W_OK) != 0)
            return skipped(u"no user here is kept from writing a read-only file"_s);
        break;
    default:
        break;
    }

    const QString targetPath = target.isEmpty() ? QString() : folder() + u'/' + target;
    m_under->prompter.fileNames = {targetPath};
    Outcome out;
    out.before = listing(folder());
    // Last, as the listing needs a file handle of its own.
    std::optional<OpenFileLimit> handles;
    if (fault == Fault::noHandleLeft && !handles.emplace().active())
        return skipped(u"the number of open files cannot be limited here"_s);
    switch (action) {
    case Action::ctrlS:
        m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr);
        out.saved = !m_under->doc.IsModified();
        break;
    case Action::saveAs:
        m_under->doc.OnCmdMsg(ID_FILE_SAVE_AS, nullptr);
        out.saved = !m_under->doc.IsModified();
        break;
    case Action::stepOnly: {
        const QString message = saveThroughFaultyDevice(m_under->doc, targetPath,
                                                        at >= 0 ? at : work.size() + at, error);
        out.saved = message.isEmpty();
        if (!message.isEmpty())
            out.messages.append(message);
        break;
    }
    }
    limit.reset();
    handles.reset();
    out.after = listing(folder());
    out.previous = readAll(existing());
    for (const framework::MessageBoxRequest &box : std::as_const(m_under->prompter.messages))
        out.messages.append(box.text);
    for (const framework::FileDialogRequest &dialog : std::as_const(m_under->prompter.dialogs))
        out.proposals.append(dialog.proposedName);
    out.path = m_under->doc.GetPathName();
    out.title = m_under->doc.GetTitle();
    out.rowsKept = catalogueOf(rows()) == work && m_under->doc.IsModified();
    return out;
}

void TestSaveFaults::failedSaveKeepsTheFile_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("target"); // in the folder; empty: the dialog is cancelled
    QTest::addColumn<qint64>("at");      // bytes that get through; negative: from the end
    QTest::addColumn<int>("error");      // the device's errno; 0: a short write
    QTest::addColumn<QString>("message");

    const QString file = u"existing.cat"_s;
    const QString other = u"new.cat"_s;
    using F = Fault;
    using A = Action;
    // clang-format off
    QTest::newRow("device: disk full at the first byte")
        << F::faultyDevice << A::stepOnly << file << 0LL << ENOSPC << diskFull;
    QTest::newRow("device: disk full inside the row count")
        << F::faultyDevice << A::stepOnly << file << 2LL << ENOSPC << diskFull;
    QTest::newRow("device: I/O error where the first buffer ends")
        << F::faultyDevice << A::stepOnly << file << 4096LL << EIO << hardIO;
    QTest::newRow("device: I/O error a byte later")
        << F::faultyDevice << A::stepOnly << file << 4097LL << EIO << hardIO;
    QTest::newRow("device: short write of the last byte, no error given")
        << F::faultyDevice << A::stepOnly << file << -1LL << 0 << hardIO;
    // No file system here keeps a quota, or lets the system's table of files run full, or
    // refuses a name that Linux takes: those errors are injected.
    QTest::newRow("device: quota exceeded, new name")
        << F::faultyDevice << A::stepOnly << other << 8192LL << EDQUOT << diskFull;
    QTest::newRow("device: the system's table of files is full")
        << F::faultyDevice << A::stepOnly << file << 0LL << ENFILE << tooManyFiles;
    QTest::newRow("device: the file system refuses the name")
        << F::faultyDevice << A::stepOnly << other << 0LL << EINVAL << invalidPath;
    // The system reports "file too large", which has no cause of its own.
    QTest::newRow("size limit: not a byte may be written")
        << F::sizeLimit << A::ctrlS << file << 0LL << 0 << unknownError;
    QTest::newRow("size limit: the first buffer fits")
        << F::sizeLimit << A::ctrlS << file << 4096LL << 0 << unknownError;
    QTest::newRow("size limit: all but the last byte")
        << F::sizeLimit << A::ctrlS << file << -1LL << 0 << unknownError;
    QTest::newRow("size limit: new name")
        << F::sizeLimit << A::saveAs << other << 4096LL << 0 << unknownError;
    QTest::newRow("read-only folder: Ctrl+S")
        << F::readOnlyFolder << A::ctrlS << file << 0LL << 0 << accessDenied;
    QTest::newRow("read-only folder: new name")
        << F::readOnlyFolder << A::saveAs << other << 0LL << 0 << accessDenied;
    QTest::newRow("read-only file: Ctrl+S asks for a name, cancelled")
        << F::readOnlyFile << A::ctrlS << QString() << 0LL << 0 << noMessage;
    QTest::newRow("read-only file: replaced by a user who cannot write it")
        << F::fileUserCannotWrite << A::ctrlS << file << 0LL << 0 << accessDenied;
    QTest::newRow("full disk: Ctrl+S")
        << F::fullDisk << A::ctrlS << file << 0LL << 0 << diskFull;
    QTest::newRow("full disk: new name")
        << F::fullDisk << A::saveAs << other << 0LL << 0 << diskFull;
    QTest::newRow("no inode left: Ctrl+S")
        << F::noInodeLeft << A::ctrlS << file << 0LL << 0 << diskFull;
    QTest::newRow("no inode left: new name")
        << F::noInodeLeft << A::saveAs << other << 0LL << 0 << diskFull;
    // The save asks for a name, as the file is read-only; the file itself is refused.
    QTest::newRow("read-only file system: Ctrl+S")
        << F::readOnlyMount << A::ctrlS << file << 0LL << 0 << accessDenied;
    // The system reports "read-only file system" for the temporary.
    QTest::newRow("read-only file system: new name")
        << F::readOnlyMount << A::saveAs << other << 0LL << 0 << accessDenied;
    // The system reports "operation not permitted" for the temporary, to root as well.
    QTest::newRow("immutable folder: Ctrl+S")
        << F::immutableFolder << A::ctrlS << file << 0LL << 0 << accessDenied;
    QTest::newRow("immutable folder: new name")
        << F::immutableFolder << A::saveAs << other << 0LL << 0 << accessDenied;
#ifndef TEMBROLIA_SANITIZED // the sanitizers' own checks need file handles (OpenFileLimit)
    QTest::newRow("no file handle left: Ctrl+S")
        << F::noHandleLeft << A::ctrlS << file << 0LL << 0 << tooManyFiles;
    QTest::newRow("no file handle left: new name")
        << F::noHandleLeft << A::saveAs << other << 0LL << 0 << tooManyFiles;
#endif
    QTest::newRow("missing folder")
        << F::badTarget << A::saveAs << u"missing/new.cat"_s << 0LL << 0 << u"%1 was not found."_s;
    QTest::newRow("a file where a folder should be")
        << F::badTarget << A::saveAs << file + u"/new.cat"_s << 0LL << 0
        << u"%1 contains an invalid path."_s;
    // clang-format on
}

void TestSaveFaults::failedSaveKeepsTheFile()
{
    QFETCH(Fault, fault);
    QFETCH(Action, action);
    QFETCH(QString, target);
    QFETCH(qint64, at);
    QFETCH(int, error);
    QFETCH(QString, message);

    const Outcome out = inChild([&] { return attempt(fault, action, target, at, error); });
    QVERIFY2(out.broken.isEmpty(), qPrintable(out.broken));
    if (!out.skip.isEmpty())
        QSKIP(qPrintable(out.skip));

    QVERIFY(!out.saved);
    QCOMPARE(out.messages, message.isEmpty() ? QStringList()
                                             : QStringList{message.arg(folder() + u'/' + target)});
    // Ctrl+S asks for a name only when the file is read-only; Save As proposes the path.
    const bool asksName = action == Action::saveAs || fault == Fault::readOnlyFile ||
                          fault == Fault::fileUserCannotWrite || fault == Fault::readOnlyMount;
    QCOMPARE(out.proposals, asksName ? QStringList{existing()} : QStringList());
    // No temporary and no new file are left, and the last saved state is whole.
    QCOMPARE(out.after, out.before);
    QCOMPARE(out.before, QStringList{u"existing.cat"_s});
    QCOMPARE(out.previous, workedExample);
    // The document still is that file, with its unsaved rows.
    QCOMPARE(out.path, existing());
    QCOMPARE(out.title, u"existing.cat"_s);
    QVERIFY(out.rowsKept);
}

namespace {

// The size of the file that process `pid` is writing in `folder`, besides `keep`: a temporary
// without a name (a "(deleted)" link) or with one, as the file system allows. -1: none yet.
qint64 temporaryBeingWritten(pid_t pid, const QString &folder, const QString &keep, bool *named)
{
    const QString fds = u"/proc/%1/fd"_s.arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        const QByteArray link = QFile::encodeName(fds + u'/' + fd);
        char target[4096];
        const ssize_t length = readlink(link.constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const QString name = QFile::decodeName(QByteArray(target, length));
        if (!name.startsWith(folder + u'/') || name == keep)
            continue;
        struct stat info;
        if (stat(link.constData(), &info) != 0)
            continue;
        *named = !name.endsWith(u" (deleted)"_s);
        return info.st_size;
    }
    return -1;
}

} // namespace

void TestSaveFaults::killedWhileSaving()
{
    // About 100 MB of rows; the save is killed once 8 MiB of them are out.
    constexpr int rowCount = 100'000;
    constexpr qsizetype titleWidth = 1000;
    constexpr qint64 killAt = 8 * 1024 * 1024;

    bool killed = false;
    bool named = false;
    qint64 sizeAtKill = -1;
    // A machine too busy to look while the save runs lets it finish: it is tried again.
    for (int round = 0; round < 3 && !killed; ++round) {
        writeAll(existing(), workedExample);
        int ready[2];
        QVERIFY(pipe(ready) == 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            close(ready[0]);
            if (!openAndAddWork(rowCount, titleWidth))
                _exit(3);
            if (write(ready[1], "s", 1) != 1)
                _exit(4);
            m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr);
            _exit(m_under->doc.IsModified() ? 1 : 0);
        }
        close(ready[1]);
        char go = 0;
        const bool started = read(ready[0], &go, 1) == 1;
        close(ready[0]);
        QDeadlineTimer deadline(120'000);
        int status = 0;
        bool ended = false;
        while (started && !deadline.hasExpired()) {
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            sizeAtKill = temporaryBeingWritten(child, folder(), existing(), &named);
            if (sizeAtKill >= killAt) {
                kill(child, SIGKILL);
                QCOMPARE(waitpid(child, &status, 0), child);
                QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (!killed && !ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            QFAIL(started ? "the save neither ended nor reached the size in time"
                          : "the child could not prepare the catalogue");
        }
        if (ended)
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the unhindered save failed");
    }
    QVERIFY2(killed, "the save ended every time before it could be killed");

    // The file holds the last saved state, byte for byte.
    QCOMPARE(readAll(existing()), workedExample);
    // A temporary without a name went with the process; a named one is orphaned.
    const QStringList left = listing(folder());
    qInfo("killed with %lld bytes of the temporary written; it had %s name; left: %s", sizeAtKill,
          named ? "a" : "no", qPrintable(left.join(u", "_s)));
    if (named) {
        QCOMPARE(left.size(), 2);
        QVERIFY(left.contains(u"existing.cat"_s));
    } else {
        QCOMPARE(left, QStringList{u"existing.cat"_s});
    }

    // What is left hinders no later save, and the save leaves it alone.
    QVERIFY(openAndAddWork(3, 10));
    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
    QVERIFY(!m_under->doc.IsModified());
    QCOMPARE(readAll(existing()), catalogueOf(rows()));
    QCOMPARE(listing(folder()), left);
}

QTEST_MAIN(TestSaveFaults)
#include "test_savefaults.moc"
