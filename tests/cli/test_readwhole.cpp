// What a command does with a catalogue that holds more than its count allows: the bytes after
// the last entry are said on standard error, and never dropped by writing over the file read.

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

// Each title holds the word "title", so the find condition Title~title matches all of these rows.
// "c title" stands in the third row alone, so its absence from a command's output shows that the
// row was not read as an entry.
const Rows threeRows = {{"#00001", "alpha", "", "", "Poland", "a title", "1997/05/--"},
                        {"#00002", "beta", "Crew", "", "Finland", "b title", "----/--/--"},
                        {"#00003", "gamma", "", "Jean", "Poland", "c title", "1999/--/--"}};

// The three rows behind a count of two: the third row's bytes lie after the last entry.
QByteArray countTooLow()
{
    QByteArray bytes = cataloguebytes::file(threeRows);
    // The count is stored low byte first and was 3, so changing the first byte is enough to make
    // it 2. The rows behind it stay as they were.
    bytes[0] = 2;
    return bytes;
}

qint64 bytesOfThirdRow()
{
    // The row as stored, length prefixes included, since the messages must name the exact number
    // of bytes left over.
    return cataloguebytes::row(threeRows[2]).size();
}

} // namespace

class TestReadWhole : public QObject
{
    Q_OBJECT

private slots:
    void bytesAfterTheLastEntryAreSaid_data();
    void bytesAfterTheLastEntryAreSaid();
    void writingOverTheFileReadIsRefused_data();
    void writingOverTheFileReadIsRefused();
};

void TestReadWhole::bytesAfterTheLastEntryAreSaid_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("export csv") << words("export --format csv FIRST") << 0;
    QTest::newRow("export json") << words("export FIRST") << 0;
    QTest::newRow("stats") << words("stats FIRST") << 0;
    QTest::newRow("find") << words("find --where Title~title FIRST") << 0;
    QTest::newRow("find -o") << words("find --where Title~title FIRST -o OUT") << 0;
    QTest::newRow("sort") << words("sort --key Title FIRST -o OUT") << 0;
    // FIRST reads as alpha and beta while SECOND holds alpha alone, so diff has a difference to
    // report and exits with 1 although nothing failed.
    QTest::newRow("diff") << words("diff FIRST SECOND") << 1;
    QTest::newRow("merge") << words("merge FIRST SECOND -o OUT") << 0;
}

void TestReadWhole::bytesAfterTheLastEntryAreSaid()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("FIRST")), countTooLow());
    // SECOND has a count that fits its one row, so the warning expected below can come from FIRST
    // alone.
    writeAll(dir.filePath(QStringLiteral("SECOND")), cataloguebytes::file({threeRows[0]}));
    const Run run = cli(commandLineIn(dir, arguments).mid(1));
    QCOMPARE(run.exitCode, exitCode);
    // The rows the count allows, and a word of the rest.
    QVERIFY2(!run.out.contains("c title"), run.out.constData());
    // merge says first what it added.
    const QByteArray warning = QStringLiteral("tembrolia-cli: %1: warning: %2 bytes after the last "
                                              "entry are ignored\n")
                                   .arg(dir.filePath(QStringLiteral("FIRST")))
                                   .arg(bytesOfThirdRow())
                                   .toUtf8();
    QVERIFY2(run.err.endsWith(warning), run.err.constData());
    // A command that reads FIRST more than once must still warn a single time.
    QCOMPARE(run.err.count("warning"), 1);
}

void TestReadWhole::writingOverTheFileReadIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The refusal names the output as it was given: for the link that is OUT, not the FIRST it
    // leads to.
    QTest::addColumn<QString>("written"); // the file named as the output
    QTest::newRow("sort") << words("sort --key Title FIRST -o FIRST") << QStringLiteral("FIRST");
    QTest::newRow("sort through a link")
        << words("sort --key Title FIRST -o OUT") << QStringLiteral("OUT");
    QTest::newRow("find") << words("find --where Title~title FIRST -o FIRST")
                          << QStringLiteral("FIRST");
    QTest::newRow("merge") << words("merge FIRST SECOND -o FIRST") << QStringLiteral("FIRST");
}

void TestReadWhole::writingOverTheFileReadIsRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);
    const QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("FIRST"));
    writeAll(first, countTooLow());
    writeAll(dir.filePath(QStringLiteral("SECOND")), cataloguebytes::file({threeRows[0]}));
    if (written == QLatin1String("OUT"))
        QVERIFY(QFile::link(first, dir.filePath(QStringLiteral("OUT"))));
    // In the link's case OUT leads to FIRST, so a check that compared names alone would let the
    // write through.
    const Run run = cli(commandLineIn(dir, arguments).mid(1));
    QCOMPARE(run.exitCode, 1);
    // The whole of standard error is compared, so the warning that a mere reading gives must not
    // appear beside the refusal.
    QCOMPARE(run.err, QStringLiteral("tembrolia-cli: %1: %2 bytes after the last entry would be "
                                     "lost by writing over the file; nothing written\n")
                          .arg(dir.filePath(written))
                          .arg(bytesOfThirdRow())
                          .toUtf8());
    // Byte for byte as before, the third row's bytes behind the low count included.
    QCOMPARE(readAll(first), countTooLow());
    // FIRST and SECOND make two entries and the link a third; an output or a visible temporary
    // file left behind would raise the number.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(),
             written == QLatin1String("OUT") ? 3 : 2);
}

QTEST_GUILESS_MAIN(TestReadWhole)
#include "test_readwhole.moc"
