/*
 * Checks that CFrameGeometry writes a window rectangle as four little-endian 32-bit numbers (x, y,
 * width, height) and reads them back, and which rectangles isUsableFrameRect accepts. The file
 * tests share one path in m_name: preset() points a geometry at it, while writeFile() and
 * readFile() reach the same file directly, so saving and loading are each checked against raw
 * bytes. init() runs before each test and removes that file, so no test sees what another one
 * left.
 */
#include "core/framegeometry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Left 100, top 50, width 640, height 480.
const QByteArray exampleBytes = QByteArray::fromHex("640000003200000080020000E0010000");

// The geometry record and its 16-byte file.
class TestFrameGeometry : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is deleted with it.
    QTemporaryDir m_dir;
    // preset() hands out a pointer into this array, so it must not change while such a geometry is
    // in use; init() is the one place that sets it.
    QByteArray m_name;

    // The four numbers differ from each other and from those of the example bytes, so a field that
    // Load() left alone can be recognised.
    core::CFrameGeometry preset() const
    {
        core::CFrameGeometry geometry;
        geometry.m_x = 11;
        geometry.m_y = 22;
        geometry.m_cx = 333;
        geometry.m_cy = 444;
        geometry.m_pszFileName = m_name.constData();
        return geometry;
    }
    // Opening for writing empties an existing file, and the QFile closes on return, so the bytes
    // are on file before Load() opens it. A failed QVERIFY leaves this helper only; the calling
    // test runs on, already marked as failed.
    void writeFile(const QByteArray &bytes) const
    {
        QFile file(QString::fromLocal8Bit(m_name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The marker keeps a missing file apart from an empty one, which the first-run test relies on.
    QByteArray readFile() const
    {
        QFile file(QString::fromLocal8Bit(m_name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

private slots:
    void init()
    {
        m_name = QFile::encodeName(m_dir.filePath(QStringLiteral("Tembrolia.ini")));
        QFile::remove(QString::fromLocal8Bit(m_name));
    }

    void savesTheExampleRectangle()
    {
        core::CFrameGeometry geometry = preset();
        // QRect counts its bottom right corner as inside: 100 to 739 is 640 wide and 50 to 529 is
        // 480 high.
        geometry.UpdatePosition(QRect(QPoint(100, 50), QPoint(739, 529)));
        geometry.UpdateSize(QRect(QPoint(100, 50), QPoint(739, 529)));
        geometry.Save();
        QCOMPARE(readFile(), exampleBytes);
    }

    void loadsTheExampleRectangle()
    {
        writeFile(exampleBytes);
        core::CFrameGeometry geometry = preset();
        geometry.Load();
        QCOMPARE(geometry.m_x, 100);
        QCOMPARE(geometry.m_y, 50);
        QCOMPARE(geometry.m_cx, 640);
        QCOMPARE(geometry.m_cy, 480);
    }

    void negativeAndExtremeValuesRoundTrip()
    {
        core::CFrameGeometry geometry = preset();
        geometry.m_x = -1;
        geometry.m_y = std::numeric_limits<qint32>::min();
        geometry.m_cx = std::numeric_limits<qint32>::max();
        geometry.m_cy = 0;
        geometry.Save();
        // Lowest byte first: -1 is FFFFFFFF, the minimum 80000000 becomes 00000080, the maximum
        // 7FFFFFFF becomes FFFFFF7F.
        QCOMPARE(readFile(), QByteArray::fromHex("FFFFFFFF00000080FFFFFF7F00000000"));
        core::CFrameGeometry back = preset();
        back.Load();
        QCOMPARE(back.m_x, -1);
        QCOMPARE(back.m_y, std::numeric_limits<qint32>::min());
        QCOMPARE(back.m_cx, std::numeric_limits<qint32>::max());
        QCOMPARE(back.m_cy, 0);
    }

    void firstRunCreatesAnEmptyFileAndKeepsThePresets()
    {
        core::CFrameGeometry geometry = preset();
        geometry.Load();
        QVERIFY(QFile::exists(QString::fromLocal8Bit(m_name)));
        QCOMPARE(readFile(), QByteArray());
        QCOMPARE(geometry.m_x, 11);
        QCOMPARE(geometry.m_y, 22);
        QCOMPARE(geometry.m_cx, 333);
        QCOMPARE(geometry.m_cy, 444);
    }

    // A field changes only when all four of its bytes are there. With 7 bytes x is whole and
    // becomes 100, while the 3 bytes left for y are ignored and it stays 22.
    void shortFileSetsOnlyTheWholeFields_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("3 bytes") << 3 << QList<int>{11, 22, 333, 444};
        QTest::newRow("4 bytes") << 4 << QList<int>{100, 22, 333, 444};
        QTest::newRow("7 bytes") << 7 << QList<int>{100, 22, 333, 444};
        QTest::newRow("9 bytes") << 9 << QList<int>{100, 50, 333, 444};
        QTest::newRow("15 bytes") << 15 << QList<int>{100, 50, 640, 444};
    }
    void shortFileSetsOnlyTheWholeFields()
    {
        QFETCH(int, length);
        QFETCH(QList<int>, expected);
        writeFile(exampleBytes.left(length));
        core::CFrameGeometry geometry = preset();
        geometry.Load();
        QCOMPARE((QList<int>{geometry.m_x, geometry.m_y, geometry.m_cx, geometry.m_cy}), expected);
    }

    void longFileUsesItsFirstSixteenBytesAndSaveCutsIt()
    {
        // Makes 20 bytes. Comparing the whole file after Save() shows that the 4 surplus bytes are
        // gone, not just left behind the new record.
        writeFile(exampleBytes + QByteArray("\x01\x02\x03\x04", 4));
        core::CFrameGeometry geometry = preset();
        geometry.Load();
        QCOMPARE(geometry.m_cx, 640);
        QCOMPARE(geometry.m_cy, 480);
        geometry.Save();
        QCOMPARE(readFile(), exampleBytes);
    }

    // Root ignores permissions, so a read-only directory would not stop the tests; a directory
    // that does not exist stops every user alike.
    void fileThatCanNeitherBeOpenedNorCreatedSetsTheHeightOnly()
    {
        const QByteArray name =
            QFile::encodeName(m_dir.filePath(QStringLiteral("missing/Tembrolia.ini")));
        core::CFrameGeometry geometry = preset();
        geometry.m_pszFileName = name.constData();
        geometry.Load();
        QCOMPARE(geometry.m_x, 11);
        QCOMPARE(geometry.m_y, 22);
        QCOMPARE(geometry.m_cx, 333);
        // Here the height goes from the preset 444 to 1000, unlike the first run, where creating
        // the file succeeds and all four presets stay.
        QCOMPARE(geometry.m_cy, 1000);
        geometry.Save();
        QVERIFY(!QFile::exists(QString::fromLocal8Bit(name)));
    }

    void updatesTakeTheOuterRectangle()
    {
        core::CFrameGeometry geometry = preset();
        geometry.UpdatePosition(QRect(-5, -7, 10, 10));
        QCOMPARE(geometry.m_x, -5);
        QCOMPARE(geometry.m_y, -7);
        QCOMPARE(geometry.m_cx, 333);
        // The corner 1, 2 must not reach m_x, just as UpdatePosition left the width at 333.
        geometry.UpdateSize(QRect(1, 2, 30, 40));
        QCOMPARE(geometry.m_x, -5);
        QCOMPARE(geometry.m_cx, 30);
        QCOMPARE(geometry.m_cy, 40);
    }

    // A usable rectangle is at least 200 by 150 and overlaps a screen. "just touching" covers -640
    // to -1, so it shares no pixel with a screen starting at 0.
    void usableRectangles_data()
    {
        QTest::addColumn<QList<int>>("rect");
        QTest::addColumn<bool>("usable");
        QTest::newRow("inside") << QList<int>{100, 50, 640, 480} << true;
        QTest::newRow("partly off the left") << QList<int>{-600, 50, 640, 480} << true;
        QTest::newRow("on the second screen") << QList<int>{1100, 100, 300, 300} << true;
        QTest::newRow("between the screens' rows") << QList<int>{100, 800, 300, 300} << false;
        QTest::newRow("wholly left") << QList<int>{-700, 50, 640, 480} << false;
        QTest::newRow("wholly right") << QList<int>{2000, 50, 640, 480} << false;
        QTest::newRow("just touching") << QList<int>{-640, 0, 640, 480} << false;
        QTest::newRow("too narrow") << QList<int>{100, 50, 199, 480} << false;
        QTest::newRow("too low") << QList<int>{100, 50, 640, 149} << false;
        QTest::newRow("smallest") << QList<int>{100, 50, 200, 150} << true;
        QTest::newRow("negative size") << QList<int>{100, 50, -640, 480} << false;
        // It covers the first screen and exceeds the minimum size, yet must be refused.
        QTest::newRow("huge") << QList<int>{0, 0, 2147483647, 2147483647} << false;
        // 2147483647 + 640 does not fit in 32 bits, so a right edge summed as int would overflow.
        QTest::newRow("far corner") << QList<int>{2147483647, 2147483647, 640, 480} << false;
        // Written as a subtraction because 2147483648 does not fit an int.
        QTest::newRow("far negative") << QList<int>{-2147483647 - 1, 0, 640, 480} << false;
    }
    void usableRectangles()
    {
        QFETCH(QList<int>, rect);
        QFETCH(bool, usable);
        core::CFrameGeometry geometry;
        geometry.m_x = rect[0];
        geometry.m_y = rect[1];
        geometry.m_cx = rect[2];
        geometry.m_cy = rect[3];
        // The second screen adjoins the first on the right and is shorter. The rectangle at 100,
        // 800 lies below the first, which ends at 767, and left of the second, which starts at
        // 1024.
        const QList<QRect> screens{QRect(0, 0, 1024, 768), QRect(1024, 0, 800, 600)};
        QCOMPARE(core::isUsableFrameRect(geometry, screens), usable);
    }
};

// No GUI application is created, so these tests must not use widgets; QRect comes from QtCore.
QTEST_GUILESS_MAIN(TestFrameGeometry)
#include "test_framegeometry.moc"
