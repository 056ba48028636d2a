// What sort writes for rows that stand in order, or nearly: a file written by sort is the very
// bytes that a sort of the loaded rows writes to standard output, and for rows already in order,
// with every text as a save writes it, the file's own bytes.

#include "support/cataloguebytes.h"
#include "support/clirun.h"
#include "support/files.h"
#include "support/placeholders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Rows = QList<cataloguebytes::Row>;

// Enough rows of a few dozen bytes to fill the read buffer more than once, so that rows cross
// its end; `ids(r)` gives row r's ID.
QByteArray manyRows(const std::function<int(int)> &ids)
{
    constexpr int count = 60000;
    Rows rows;
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        rows.append({QByteArray::number(ids(r)).rightJustified(7, '0').prepend('#'),
                     "handle" + QByteArray::number(r % 89), "", "", "Poland",
                     QByteArray(r % 40, 't'), "1997/--/--"});
    }
    return cataloguebytes::file(rows);
}

// A row whose texts all lie in the short form but one, which takes the 0xFF form for a few bytes.
QByteArray shortTextInLongForm()
{
    QByteArray bytes = cataloguebytes::file({{"#00001", "a"}, {"#00002", "b"}});
    const QByteArray plain = cataloguebytes::text("b");
    const qsizetype at = bytes.lastIndexOf(plain);
    bytes.replace(at, plain.size(),
                  QByteArray("\xFF\x01\x00"
                             "b",
                             4));
    return bytes;
}

// Rows in order by handle, a hundred to a handle, but for a few behind their places, each
// tying with a hundred rows before it and after it in the stable order.
QByteArray tiedRowsNearlyInOrder()
{
    Rows rows;
    for (int r = 0; r < 3000; ++r) {
        const int handle = r % 700 == 699 ? r / 100 - 5 : r / 100;
        rows.append({QByteArray::number(r).prepend('#'),
                     QByteArray::number(handle).rightJustified(3, '0').prepend('h')});
    }
    return cataloguebytes::file(rows);
}

} // namespace

class TestSortInOrder : public QObject
{
    Q_OBJECT

private slots:
    void fileMeetsTheLoadedSort_data();
    void fileMeetsTheLoadedSort();
    void inPlaceKeepsTheFile();
};

void TestSortInOrder::fileMeetsTheLoadedSort_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("unchanged"); // the output is the input's own bytes
    const QByteArray fiveRows = cataloguebytes::file({{"#00001", "abba", "", "", "", "Beta"},
                                                      {"#00002", "ABBA", "", "", "", "alpha"},
                                                      {"#00003", "abba", "", "", "", "Beta"},
                                                      {"#00004", "beta", "", "", "", "gamma"},
                                                      {"#00005", "_x", "", "", "", "\xC4ra"}});
    QTest::newRow("in order by ID") << fiveRows << words("ID") << true;
    QTest::newRow("descending, out of order") << fiveRows << words("-ID") << false;
    // abba, ABBA and abba tie on the handle and keep their order.
    QTest::newRow("ties in order")
        << cataloguebytes::file(
               {{"#00009", "abba"}, {"#00001", "ABBA"}, {"#00005", "abba"}, {"#00002", "Beta"}})
        << words("Handle") << true;
    QTest::newRow("three keys, out of order in the last")
        << fiveRows << words("Handle -Title ID") << false;
    QTest::newRow("one row") << cataloguebytes::file({{"#00001", "x"}}) << words("Title") << true;
    QTest::newRow("a long text in order")
        << cataloguebytes::file({{"#00001", QByteArray(300, 'a')}, {"#00002", "b"}}) << words("ID")
        << true;
    // What the cells hold is what a save writes: the text cut at its zero byte, the short form.
    QTest::newRow("a zero byte in a text")
        << cataloguebytes::file({{"#00001", QByteArray("a\0z", 3)}, {"#00002", "b"}}) << words("ID")
        << false;
    QTest::newRow("a short text in the long form") << shortTextInLongForm() << words("ID") << false;
    QTest::newRow("many rows in order") << manyRows([](int r) { return r; }) << words("ID") << true;
    QTest::newRow("many rows, the last out of order")
        << manyRows([](int r) { return r == 59999 ? 5 : r; }) << words("ID") << false;
    // A row ahead of its place, which ties with the row in its place, and rows behind theirs.
    QTest::newRow("many rows, one ahead of its place")
        << manyRows([](int r) { return r == 10 ? 59000 : r; }) << words("ID") << false;
    QTest::newRow("many rows, a few behind their places")
        << manyRows([](int r) { return r % 5000 == 7 && r > 5000 ? r - 3000 : r; }) << words("ID")
        << false;
    // Two rows far ahead of their places, one after the other: the rows are loaded.
    QTest::newRow("many rows, two ahead of their places")
        << manyRows([](int r) { return r == 100 || r == 101 ? 50000 + r : r; }) << words("ID")
        << false;
    QTest::newRow("many rows, the first two swapped")
        << manyRows([](int r) { return r < 2 ? 1 - r : r; }) << words("ID") << false;
    QTest::newRow("many rows, descending but one")
        << manyRows([](int r) { return r == 30000 ? 7 : 60000 - r; }) << words("-ID") << false;
    QTest::newRow("many rows, reversed")
        << manyRows([](int r) { return 60000 - r; }) << words("ID") << false;
    // Handles of few values: the rows taken out tie with many, and keep their order among them.
    QTest::newRow("many rows by handle, nearly")
        << manyRows([](int r) { return r; }) << words("Handle ID") << false;
    QTest::newRow("many rows, ties taken out")
        << tiedRowsNearlyInOrder() << words("Handle") << false;
    QTest::newRow("ties taken out") << cataloguebytes::file({{"#00001", "b"},
                                                             {"#00002", "c"},
                                                             {"#00003", "a"},
                                                             {"#00004", "c"},
                                                             {"#00005", "b"},
                                                             {"#00006", "d"},
                                                             {"#00007", "b"}})
                                    << words("Handle") << false;
}

void TestSortInOrder::fileMeetsTheLoadedSort()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, keys);
    QFETCH(bool, unchanged);
    const QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.cat"));
    const QString out = dir.filePath(QStringLiteral("out.cat"));
    writeAll(in, input);
    QStringList arguments{QStringLiteral("sort")};
    for (const QString &key : keys)
        arguments << QStringLiteral("--key") << key;
    arguments << in << QStringLiteral("-o");
    // Standard output is no file to copy to: the rows are loaded and written.
    const Run loaded = cli(arguments + QStringList{QStringLiteral("-")});
    QCOMPARE(loaded.exitCode, 0);
    const Run run = cli(arguments + QStringList{out});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(readAll(out), loaded.out);
    QCOMPARE(readAll(out) == input, unchanged);
    QCOMPARE(readAll(in), input);
    // Nothing is left beside the output.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

void TestSortInOrder::inPlaceKeepsTheFile()
{
    const QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.cat"));
    const QByteArray input = manyRows([](int r) { return r; });
    writeAll(in, input);
    QVERIFY(QFile::setPermissions(in, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const Run run = cli({QStringLiteral("sort"), QStringLiteral("--key"), QStringLiteral("ID"), in,
                         QStringLiteral("-o"), in});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(readAll(in), input);
    // The file replaced keeps its mode.
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther;
    QCOMPARE(QFile::permissions(in) & others, QFile::ReadGroup);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestSortInOrder)
#include "test_sortinorder.moc"
