#include "formats/fileroom.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Room set aside ahead of a writing to a regular file: the bytes are those written, and no
// room is left past the file's end once the writing is over.

namespace {

qint64 allocated(int fd)
{
    struct stat status;
    return ::fstat(fd, &status) == 0 ? qint64(status.st_blocks) * 512 : -1;
}

qint64 writeThrough(formats::FileRoom &room, int fd, qint64 bytes)
{
    const QByteArray piece(1024 * 1024, 'x');
    qint64 written = 0;
    while (written < bytes) {
        room.aheadOf(piece.size());
        const ssize_t put = ::write(fd, piece.constData(), size_t(piece.size()));
        if (put <= 0)
            return -1;
        room.written(put);
        written += put;
    }
    return written;
}

} // namespace

class TestFileRoom : public QObject
{
    Q_OBJECT

private slots:
    void givenBackAtTheEnd_data();
    void givenBackAtTheEnd();
};

void TestFileRoom::givenBackAtTheEnd_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("setsAside");
    QTest::newRow("a file written anew") << int(O_WRONLY | O_CREAT | O_TRUNC) << true;
    // Others may append to it too: the room it has is left as it is.
    QTest::newRow("a file appended to") << int(O_WRONLY | O_CREAT | O_APPEND) << false;
}

void TestFileRoom::givenBackAtTheEnd()
{
    QFETCH(int, flags);
    QFETCH(bool, setsAside);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = dir.filePath(QStringLiteral("out")).toLocal8Bit();
    const int fd = ::open(path.constData(), flags | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    const qint64 bytes = 3 * 1024 * 1024;
    {
        formats::FileRoom room(fd);
        QCOMPARE(writeThrough(room, fd, bytes), bytes);
        const qint64 during = allocated(fd);
        // Where the file system has no such room to give, the writing goes on as it would.
        if (setsAside && during < bytes + formats::FileRoom::step / 2)
            QSKIP("the file system sets no room aside");
        if (!setsAside)
            QVERIFY(during < bytes + formats::FileRoom::step / 2);
    }
    struct stat status;
    QCOMPARE(::fstat(fd, &status), 0);
    QCOMPARE(qint64(status.st_size), bytes);
    QVERIFY2(allocated(fd) < bytes + 1024 * 1024, "room past the file's end was not given back");
    ::close(fd);
}

QTEST_GUILESS_MAIN(TestFileRoom)
#include "test_fileroom.moc"
