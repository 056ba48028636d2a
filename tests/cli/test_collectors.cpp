// The collectors' commands of the companion: diff, merge, stats, find; and export from a pipe.

#include "support/cataloguebytes.h"
#include "support/cataloguefolder.h"
#include "support/clirun.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Row = cataloguebytes::Row;
// Makes QList<Row> known to Qt's type system, so that it can be a column of the data tables that
// addColumn declares and QFETCH reads. It stands outside the anonymous namespace because the macro
// specializes a template of Qt's global namespace.
Q_DECLARE_METATYPE(QList<Row>)

namespace {

// Catalogue bytes written and read by the test itself, never by the code under test.
QByteArray catalogue(const QList<Row> &rows)
{
    return cataloguebytes::file(rows);
}

// Bytes that do not parse come back as one row with a single odd text. No row padded to eight
// texts equals it, so the comparison fails and prints that text, and no empty optional is
// dereferenced.
QList<Row> rowsOf(const QByteArray &bytes)
{
    return cataloguebytes::rows(bytes).value_or(QList<Row>{{"<not a catalogue>"}});
}

// Pads a row with empty texts up to the eight columns, so that a row written short in a table
// equals the one read back from a file: {"#1", "Ka"} gets six empty texts. A row of eight or more
// is returned unchanged.
Row full(Row row)
{
    while (row.size() < 8)
        row.append(QByteArray());
    return row;
}

// Pads each row of a list, for comparing an expected list with what rowsOf reads.
QList<Row> full(const QList<Row> &rows)
{
    QList<Row> filled;
    for (const Row &row : rows)
        filled.append(full(row));
    return filled;
}

// Two collectors' lists: the same covers under other numbers and in another order, and a few
// that only one of them holds.
const Row nightfall = {"#00001", "zorro",     "Fairlight",  "Jan Kowal",
                       "Poland", "Nightfall", "1997/05/--", ""};
// The handle "ka" differs from comet's "Ka" in case alone, which the tests of counting and
// searching rely on. This is also the one of the three rows with a remark and the one not from
// Poland.
const Row amber = {"#00002", "ka", "Razor", "", "Sweden", "Amber", "1996/--/--", "mint"};
// The date has no year, so stats counts this row under "no text" there, as it does for its empty
// group.
const Row comet = {"#00003", "Ka", "", "", "Poland", "Comet", "----/--/--", ""};

// Row i of a large catalogue, numbered `number`: every 1000th with a text longer than a length
// byte holds, every 997th with a handle that goes on after a zero byte.
Row numberedRow(int i, int number)
{
    // The 200 characters of real name alone bring 100000 such rows to 20000000 bytes, past the 16
    // MiB that the tests of large pipes require. The ID is not padded with zeros, and the handles
    // repeat after 5000 rows.
    Row row = {"#" + QByteArray::number(number),
               "handle" + QByteArray::number(i % 5000),
               "",
               QByteArray(200, 'n'),
               "Poland",
               "Cover " + QByteArray::number(i),
               "1997/05/--",
               ""};
    // The remark has 300 characters plus the digits of i, so it cannot fit a length byte, which
    // ends at 255, and it still differs from row to row. Row 0 meets this condition and the next
    // one.
    if (i % 1000 == 0)
        row[7] = QByteArray(300, 'r') + QByteArray::number(i);
    // The length 7 is given because a plain C string would end at its leading zero byte. The
    // number after "hidden" makes two versions of row i differ behind the zero byte as well as in
    // the ID, so a comparison that looked past that byte would call them different.
    if (i % 997 == 0)
        row[1] += QByteArray("\0hidden", 7) + QByteArray::number(number);
    return row;
}

// A TSV line as diff prints it for that row.
QByteArray diffLine(char mark, const Row &row)
{
    // Starts with the mark, '<' for a row of the first list or '>' for one of the second, and puts
    // a tab before each text.
    QByteArray line(1, mark);
    // Takes the text up to its first zero byte, or whole when it has none. Nothing is escaped
    // here, so this fits only rows without tabs, backslashes or line breaks, as numberedRow makes
    // them.
    for (const QByteArray &text : row)
        line += '\t' + text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    return line + '\n';
}

} // namespace

// Each test writes catalogues into a folder of its own, runs the command line program through cli,
// and judges it by exit code, standard output, standard error and the files left behind. A slot
// whose name ends in _data fills the table for the slot of the same name, which Qt Test then runs
// once for each table row. The tests share nothing but m_folder, so a file name such as a.cat can
// be used again in each of them.
class TestCollectors : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void diffPrintsWhatEachLacks_data();
    void diffPrintsWhatEachLacks();
    void diffWritesJson();
    void diffTroubleExitsWithTwo_data();
    void diffTroubleExitsWithTwo();

    void mergeAddsWhatTheFirstLacks_data();
    void mergeAddsWhatTheFirstLacks();
    void mergeThatFailsWritesNothing();
    void diffAndMergeReadTheirInputsAgain_data();
    void diffAndMergeReadTheirInputsAgain();
    void mergeTwiceGivesNoNumberTwice();
    void mergeNeverPassesTheLargestNumber_data();
    void mergeNeverPassesTheLargestNumber();
    void mergeGoesOnAsTheWindowWould_data();
    void mergeGoesOnAsTheWindowWould();

    void statsCountsTheValues_data();
    void statsCountsTheValues();
    void statsWritesJson();
    void statsYearIsTheDatesYearPart_data();
    void statsYearIsTheDatesYearPart();
    void statsCountsALargeFileAsOneReading_data();
    void statsCountsALargeFileAsOneReading();
    void statsStopsWhereALaterPartIsCut_data();
    void statsStopsWhereALaterPartIsCut();

    void findKeepsTheRowsThatHold_data();
    void findKeepsTheRowsThatHold();
    void findWritesEveryFormatAndCatalogues();
    void findWritesManyRowsAsTheyAreFound();
    void findWritesHitsOfManyRangesInOrder_data();
    void findWritesHitsOfManyRangesInOrder();
    void findStopsWhereAFileOfManyRangesStops_data();
    void findStopsWhereAFileOfManyRangesStops();
    void textsEndAtAZeroByteAsTheProgramKeepsThem();
    void findUsageErrors_data();
    void findUsageErrors();

    void helpNamesTheCommands();
    void exportReadsAPipeAllOrNothing_data();
    void exportReadsAPipeAllOrNothing();
    void checkAndSortReadAPipeOnce();

private:
    // Gives the path only; no file is made. Tests use it for outputs, for files they write byte by
    // byte, and for inputs meant to be missing.
    QString path(const QString &name) const { return m_folder.path(name); }
    // Writes the rows as a catalogue under that name and returns its path, so a call can stand
    // among the arguments of cli: the file is there before the program starts.
    QString file(const QString &name, const QList<Row> &rows) const
    {
        return m_folder.file(name, rows);
    }

    // Renewed by init, so what one table row wrote is not there for the next.
    CatalogueFolder m_folder;
};

// Qt Test calls this before each test and again before each row of a test's table. When the check
// in it fails, the test itself is not run.
void TestCollectors::init()
{
    QVERIFY(m_folder.renew());
}

// ---- diff

void TestCollectors::diffPrintsWhatEachLacks_data()
{
    QTest::addColumn<QList<Row>>("first");
    QTest::addColumn<QList<Row>>("second");
    QTest::addColumn<QByteArray>("expected");

    const QList<Row> list = {nightfall, amber, comet};
    // An empty expected text also stands for exit code 0; the test derives the code from it.
    QTest::newRow("itself") << list << list << QByteArray();
    // Only the ID changes, and the row still counts as the same cover: diff leaves the number out
    // of its comparison.
    Row renumbered = amber;
    renumbered[0] = "#00777";
    QTest::newRow("other numbers, other order")
        << list << QList<Row>{comet, renumbered, nightfall} << QByteArray();
    QTest::newRow("one more in the second")
        << QList<Row>{nightfall} << QList<Row>{amber, nightfall}
        << QByteArray(">\t#00002\tka\tRazor\t\tSweden\tAmber\t1996/--/--\tmint\n");
    // nightfall is in both lists and is not printed. The first's missing row comes before the
    // second's, although comet stands at the top of the second list.
    QTest::newRow("each lacks one, first's rows first")
        << QList<Row>{nightfall, amber} << QList<Row>{comet, nightfall}
        << QByteArray("<\t#00002\tka\tRazor\t\tSweden\tAmber\t1996/--/--\tmint\n"
                      ">\t#00003\tKa\t\t\tPoland\tComet\t----/--/--\t\n");
    // The rows are matched one to one. The first list holds nightfall twice and the second once,
    // so one copy is left over, and it is the later one, #00009, that is printed.
    Row again = nightfall;
    again[0] = "#00009";
    QTest::newRow("a repeat counts as often as it stands")
        << QList<Row>{nightfall, again} << QList<Row>{nightfall}
        << QByteArray("<\t#00009\tzorro\tFairlight\tJan Kowal\tPoland\tNightfall\t1997/05/--\t\n");
    // Joined together, both rows read "abc". They must still differ, so a comparison of the joined
    // texts without their boundaries would fail here.
    QTest::newRow("texts split elsewhere differ")
        << QList<Row>{{"#1", "ab", "c"}} << QList<Row>{{"#1", "a", "bc"}}
        << QByteArray("<\t#1\tab\tc\t\t\t\t\t\n>\t#1\ta\tbc\t\t\t\t\t\n");
    QTest::newRow("remarks alone differ")
        << QList<Row>{{"#1", "a", "", "", "", "", "", "x"}}
        << QList<Row>{{"#1", "a", "", "", "", "", "", "y"}}
        << QByteArray("<\t#1\ta\t\t\t\t\t\tx\n>\t#1\ta\t\t\t\t\t\ty\n");
    // Unlike find, diff tells "Ka" from "ka". The six tabs after the handle are the six empty
    // columns of the short row.
    QTest::newRow("case counts") << QList<Row>{{"#1", "Ka"}} << QList<Row>{{"#1", "ka"}}
                                 << QByteArray("<\t#1\tKa\t\t\t\t\t\t\n>\t#1\tka\t\t\t\t\t\t\n");
    QTest::newRow("a text ends at a zero byte, as the program keeps it")
        << QList<Row>{{"#1", QByteArray("ab\0cd", 5)}} << QList<Row>{{"#2", "ab"}} << QByteArray();
    // Tab, backslash and line break are printed as two characters each, so a row stays on one line
    // with its eight columns. The handle a, tab, b comes out as a\tb.
    QTest::newRow("escaped as TSV") << QList<Row>{} << QList<Row>{{"#1", "a\tb", "c\\d\ne"}}
                                    << QByteArray(">\t#1\ta\\tb\tc\\\\d\\ne\t\t\t\t\t\n");
    QTest::newRow("both empty") << QList<Row>{} << QList<Row>{} << QByteArray();
}

// The exit code follows from the output: 0 when nothing is printed, 1 when at least one row is.
// Standard error stays empty in both cases, since a difference is a result and not trouble.
void TestCollectors::diffPrintsWhatEachLacks()
{
    QFETCH(QList<Row>, first);
    QFETCH(QList<Row>, second);
    QFETCH(QByteArray, expected);
    const Run run = cli({QStringLiteral("diff"), file(QStringLiteral("a.cat"), first),
                         file(QStringLiteral("b.cat"), second)});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, expected);
    QCOMPARE(run.exitCode, expected.isEmpty() ? 0 : 1);
}

void TestCollectors::diffWritesJson()
{
    const Run run = cli({QStringLiteral("diff"), QStringLiteral("--format"), QStringLiteral("json"),
                         file(QStringLiteral("a.cat"), {nightfall, amber}),
                         file(QStringLiteral("b.cat"), {comet, nightfall})});
    QCOMPARE(run.exitCode, 1);
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // keys() returns the names sorted, so this proves that there are exactly these two, not the
    // order in which they are printed. The comparison of whole bytes at the end of the test pins
    // that order.
    QCOMPARE(document.keys(),
             (QStringList{QStringLiteral("only_in_first"), QStringLiteral("only_in_second")}));
    const QJsonArray first = document.value(QStringLiteral("only_in_first")).toArray();
    const QJsonArray second = document.value(QStringLiteral("only_in_second")).toArray();
    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QCOMPARE(first.at(0).toObject().value(QStringLiteral("title")).toString(),
             QStringLiteral("Amber"));
    QCOMPARE(second.at(0).toObject().value(QStringLiteral("id")).toString(),
             QStringLiteral("#00003"));

    // a.cat is still there from the run above, so only its path is needed. Equal inputs give two
    // empty lists and exit code 0, and the output is still a complete JSON document.
    const Run same =
        cli({QStringLiteral("diff"), QStringLiteral("--format"), QStringLiteral("json"),
             path(QStringLiteral("a.cat")), path(QStringLiteral("a.cat"))});
    QCOMPARE(same.exitCode, 0);
    QCOMPARE(same.out, QByteArray("{\"only_in_first\": [],\n\"only_in_second\": []}\n"));
}

// Code 2 keeps trouble apart from code 1, which means that the lists differ. A script can then
// tell an unreadable file from a real difference.
void TestCollectors::diffTroubleExitsWithTwo_data()
{
    QTest::addColumn<QByteArray>("second"); // empty: no file
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("missing") << QByteArray() << QByteArray("cannot open");
    // The file ends with amber's remark "mint". Without its last three bytes only the "m" is left,
    // so reading stops within entry 2 after nightfall was read whole.
    QTest::newRow("truncated") << catalogue({nightfall, amber}).chopped(3)
                               << QByteArray("Unexpected file format. The file ends in entry 2");
}

void TestCollectors::diffTroubleExitsWithTwo()
{
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, message);
    // For the table row without bytes b.cat is not written, and its path names a missing file.
    if (!second.isEmpty())
        writeAll(path(QStringLiteral("b.cat")), second);
    const Run run = cli({QStringLiteral("diff"), file(QStringLiteral("a.cat"), {nightfall}),
                         path(QStringLiteral("b.cat"))});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(message), run.err);
    // One line break means one message: the trouble is reported once and no usage text follows it.
    QCOMPARE(run.err.count('\n'), 1);
}

// ---- merge

void TestCollectors::mergeAddsWhatTheFirstLacks_data()
{
    QTest::addColumn<QList<Row>>("first");
    QTest::addColumn<QList<Row>>("second");
    QTest::addColumn<QList<Row>>("expected");
    QTest::addColumn<QByteArray>("message");

    const QList<Row> list = {nightfall, amber, comet};
    QTest::newRow("itself adds nothing")
        << list << list << list << QByteArray("added 0 entries, skipped 3 already present\n");
    // Comet under another number, for the case below in which the first list already holds that
    // cover.
    Row comet4 = comet;
    comet4[0] = "#00004";
    QTest::newRow("numbers go on after the count")
        << QList<Row>{nightfall, amber} << QList<Row>{comet, amber}
        << QList<Row>{nightfall, amber, comet}
        << QByteArray("added 1 entries, skipped 1 already present\n");
    // The first holds two rows, yet the next number is 42 and not 3: the highest number wins when
    // it is above the count.
    Row high = nightfall;
    high[0] = "#00041";
    Row comet42 = comet;
    comet42[0] = "#00042";
    QTest::newRow("numbers go on after the highest")
        << QList<Row>{high, amber} << QList<Row>{comet} << QList<Row>{high, amber, comet42}
        << QByteArray("added 1 entries, skipped 0 already present\n");
    // "41" has no # and is passed over, while the eight digits of #10000000 count in full, so
    // comet becomes #10000001.
    Row beyond = nightfall;
    beyond[0] = "#10000000";
    Row notOne = amber;
    notOne[0] = "41";
    QTest::newRow("only #-and-digits numbers count, past seven digits too")
        << QList<Row>{beyond, notOne} << QList<Row>{comet}
        << QList<Row>{beyond, notOne,
                      full({"#10000001", "Ka", "", "", "Poland", "Comet", "----/--/--"})}
        << QByteArray("added 1 entries, skipped 0 already present\n");
    // The first holds #00004, so amber becomes #00005 and nightfall #00006. The two skipped rows
    // are amber's repeat #00777, which equals a row just added, and comet, which the first already
    // holds under #00004.
    Row amber5 = amber;
    amber5[0] = "#00005";
    Row night6 = nightfall;
    night6[0] = "#00006";
    Row twice = amber;
    twice[0] = "#00777";
    QTest::newRow("a repeat in the second is added once, in the second's order")
        << QList<Row>{comet4} << QList<Row>{amber, twice, nightfall, comet}
        << QList<Row>{comet4, amber5, night6}
        << QByteArray("added 2 entries, skipped 2 already present\n");
    // With a count of 0 and no rows the numbering starts at 1, padded to five digits. Amber's own
    // number #00002 is not carried over.
    QTest::newRow("into an empty first")
        << QList<Row>{} << QList<Row>{amber}
        << QList<Row>{full({"#00001", "ka", "Razor", "", "Sweden", "Amber", "1996/--/--", "mint"})}
        << QByteArray("added 1 entries, skipped 0 already present\n");
}

void TestCollectors::mergeAddsWhatTheFirstLacks()
{
    QFETCH(QList<Row>, first);
    QFETCH(QList<Row>, second);
    QFETCH(QList<Row>, expected);
    QFETCH(QByteArray, message);
    const QString a = file(QStringLiteral("a.cat"), first);
    // The output is the first input itself, so that file must have been read completely before it
    // is replaced.
    const Run run = cli({QStringLiteral("merge"), a, file(QStringLiteral("b.cat"), second),
                         QStringLiteral("-o"), a});
    QCOMPARE(run.exitCode, 0);
    // The count of added rows goes to standard error. This leaves standard output to the catalogue
    // when -o names "-".
    QCOMPARE(run.err, message);
    QCOMPARE(rowsOf(readAll(a)), full(expected));
    // The same catalogue again: everything is present now.
    const Run again = cli({QStringLiteral("diff"), a, a});
    QCOMPARE(again.exitCode, 0);
}

void TestCollectors::mergeThatFailsWritesNothing()
{
    const QString out = path(QStringLiteral("out.cat"));
    // Bytes that are no catalogue: if they are still there after the run, the output was not
    // touched.
    writeAll(out, "kept");
    // Comet's remark is empty and takes just its length byte in the file. Cutting that one byte is
    // enough to leave entry 2 incomplete.
    writeAll(path(QStringLiteral("b.cat")), catalogue({amber, comet}).chopped(1));
    const Run run = cli({QStringLiteral("merge"), file(QStringLiteral("a.cat"), {nightfall}),
                         path(QStringLiteral("b.cat")), QStringLiteral("-o"), out});
    // Trouble is code 1 for merge, where diff uses 2, because merge has no "they differ" result to
    // keep apart from it.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("Unexpected file format."), run.err);
    QVERIFY(!run.err.contains("added"));
    QCOMPARE(readAll(out), QByteArray("kept"));
}

void TestCollectors::diffAndMergeReadTheirInputsAgain_data()
{
    QTest::addColumn<bool>("firstFromPipe");
    QTest::addColumn<bool>("secondFromPipe");
    // There is no case with both inputs from a pipe, since the program has a single standard
    // input.
    QTest::newRow("files") << false << false;
    // Beyond what a pipe's reading keeps in memory: read again from a temporary file.
    QTest::newRow("the first from a pipe") << true << false;
    QTest::newRow("the second from a pipe") << false << true;
}

// Rows 0 to n - 1 in the first, n/2 to 3n/2 - 1 under other numbers in the second: many chunks
// to lay out, texts cut at a zero byte and texts too long for a length byte on both sides.
void TestCollectors::diffAndMergeReadTheirInputsAgain()
{
    QFETCH(bool, firstFromPipe);
    QFETCH(bool, secondFromPipe);
    constexpr int n = 100000;
    QList<Row> first;
    QList<Row> second;
    QByteArray expected;
    // Rows 0 to 49999 are in the first list only. Their lines are built in this loop, ahead of the
    // second's, because diff prints the first's rows first.
    for (int i = 0; i < n; ++i) {
        first.append(numberedRow(i, i + 1));
        if (i < n / 2)
            expected += diffLine('<', first.last());
    }
    for (int i = n / 2; i < n + n / 2; ++i) {
        // 7 * i + 3 differs from i + 1 for each i, so no row shared by both lists has the same ID
        // on both sides: row 50000 is #50001 in the first and #350003 in the second.
        second.append(numberedRow(i, 7 * i + 3));
        if (i >= n)
            expected += diffLine('>', second.last());
    }
    const QByteArray firstBytes = catalogue(first);
    const QByteArray secondBytes = catalogue(second);
    // Guards the test itself: with a smaller input the cases from a pipe would not go beyond what
    // is kept in memory.
    QVERIFY(firstBytes.size() > 16 * 1024 * 1024);
    const QString a = file(QStringLiteral("a.cat"), first);
    const QString b = file(QStringLiteral("b.cat"), second);
    const QString firstName = firstFromPipe ? QStringLiteral("-") : a;
    const QString secondName = secondFromPipe ? QStringLiteral("-") : b;
    // Holds the bytes of the one input that is named "-"; when both inputs are files it stays
    // empty.
    const QByteArray piped = firstFromPipe    ? firstBytes
                             : secondFromPipe ? secondBytes
                                              : QByteArray();

    const Run diff = cli({QStringLiteral("diff"), firstName, secondName}, piped);
    QCOMPARE(diff.err, QByteArray());
    QCOMPARE(diff.exitCode, 1);
    // 50000 rows are missing on each side, which makes n lines in all. The count is checked before
    // the bytes, so a wrong number of rows shows up as a number.
    QCOMPARE(diff.out.count('\n'), n);
    QVERIFY(diff.out == expected);

    const QString out = path(QStringLiteral("merged.cat"));
    const Run merge =
        cli({QStringLiteral("merge"), firstName, secondName, QStringLiteral("-o"), out}, piped);
    QCOMPARE(merge.exitCode, 0);
    // Of the second's 100000 rows, 50000 to 99999 are in the first already and 100000 to 149999
    // are new.
    QCOMPARE(merge.err, QByteArray("added 50000 entries, skipped 50000 already present\n"));
    QList<Row> merged = first;
    for (int i = n; i < n + n / 2; ++i) {
        // The second list begins at row n / 2, so row i stands at index i - n / 2. The row is
        // copied because its number changes.
        Row added = second[i - n / 2];
        // The first's highest number is #100000, equal to its count, so row 100000 is added as
        // #100001 and row i as i + 1.
        added[0] = "#" + QByteArray::number(i + 1);
        merged.append(added);
    }
    // The texts as the program keeps them: up to a zero byte.
    for (Row &row : merged) {
        // This comes after the added rows are appended, so their handles lose what follows the
        // zero byte too. The rest of each text stays as it was written.
        for (QByteArray &text : row) {
            if (text.contains('\0'))
                text.truncate(text.indexOf('\0'));
        }
    }
    QVERIFY(rowsOf(readAll(out)) == merged);
    // And to standard output, the count first.
    const Run toOutput = cli(
        {QStringLiteral("merge"), firstName, secondName, QStringLiteral("-o"), QStringLiteral("-")},
        piped);
    QCOMPARE(toOutput.exitCode, 0);
    QVERIFY(toOutput.out == readAll(out));
}

// Each merge goes on after the numbers the one before gave, at any number of digits.
void TestCollectors::mergeTwiceGivesNoNumberTwice()
{
    // The highest number of seven digits, so the first merge has to go on to eight.
    Row top = nightfall;
    top[0] = "#9999999";
    const QString a = file(QStringLiteral("a.cat"), {top});
    // Both merges write back to a.cat. The second therefore has to read the #10000000 that the
    // first one gave, or it would give that number again.
    for (const Row &added : {amber, comet}) {
        const Run run = cli({QStringLiteral("merge"), a, file(QStringLiteral("b.cat"), {added}),
                             QStringLiteral("-o"), a});
        QCOMPARE(run.exitCode, 0);
    }
    QByteArrayList ids;
    for (const Row &row : rowsOf(readAll(a)))
        ids.append(row.at(0));
    QCOMPARE(ids, (QByteArrayList{"#9999999", "#10000000", "#10000001"}));
    const Run check = cli({QStringLiteral("check"), a});
    // Only the end is compared, since the line begins with the file's path, which depends on the
    // temporary folder. That check finds nothing shows that it accepts numbers of eight digits.
    QVERIFY2(check.out.endsWith(": no findings\n"), check.out);
    QCOMPARE(check.exitCode, 0);
}

void TestCollectors::mergeNeverPassesTheLargestNumber_data()
{
    QTest::addColumn<QByteArray>("highest");
    QTest::addColumn<QList<Row>>("second");
    QTest::addColumn<QByteArrayList>("ids"); // the merged catalogue's; none: refused
    QTest::addColumn<QByteArray>("message");
    // 2147483647 is the largest value of a signed 32-bit integer. One number is left after the
    // given one, and one entry needs it.
    QTest::newRow("up to the largest")
        << QByteArray("#2147483646") << QList<Row>{amber}
        << QByteArrayList{"#2147483646", "#2147483647"}
        << QByteArray("added 1 entries, skipped 0 already present\n");
    // Amber could still take #2147483647, but comet could not. The merge is refused as a whole,
    // and the message counts the entries that would get no number.
    QTest::newRow("one past the largest")
        << QByteArray("#2147483646") << QList<Row>{amber, comet} << QByteArrayList()
        << QByteArray("no entry number is left after #2147483647 for 1 of the 2 entries to "
                      "add; nothing written\n");
    QTest::newRow("the largest given")
        << QByteArray("#2147483647") << QList<Row>{comet} << QByteArrayList()
        << QByteArray("no entry number is left after #2147483647 "
                      "for 1 of the 1 entries to add; nothing "
                      "written\n");
    // Nightfall is present already, so no new number is needed and the full catalogue is no
    // obstacle.
    QTest::newRow("nothing to add")
        << QByteArray("#2147483647") << QList<Row>{nightfall} << QByteArrayList{"#2147483647"}
        << QByteArray("added 0 entries, skipped 1 already present\n");
}

void TestCollectors::mergeNeverPassesTheLargestNumber()
{
    QFETCH(QByteArray, highest);
    QFETCH(QList<Row>, second);
    QFETCH(QByteArrayList, ids);
    QFETCH(QByteArray, message);
    Row top = nightfall;
    top[0] = highest;
    const QString a = file(QStringLiteral("a.cat"), {top});
    const QByteArray before = readAll(a);
    const Run run = cli({QStringLiteral("merge"), a, file(QStringLiteral("b.cat"), second),
                         QStringLiteral("-o"), a});
    if (ids.isEmpty()) {
        // The message names the first input, whose numbers are used up, and ends with "nothing
        // written", which the next checks confirm.
        QCOMPARE(run.err, "tembrolia-cli: " + QFile::encodeName(a) + ": " + message);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(readAll(a), before);
        // Only a.cat and b.cat are listed: a refused merge leaves no half-made file beside them.
        QCOMPARE(QDir(m_folder.folder()).entryList(QDir::Files).size(), 2);
        return;
    }
    QCOMPARE(run.err, message);
    QCOMPARE(run.exitCode, 0);
    QByteArrayList written;
    for (const Row &row : rowsOf(readAll(a)))
        written.append(row.at(0));
    QCOMPARE(written, ids);
}

// The added rows are numbered as the window numbers new entries after opening the first: from
// its stored count + 1, be it 0 or below, and past the highest number the rows it reads carry.
void TestCollectors::mergeGoesOnAsTheWindowWould_data()
{
    QTest::addColumn<qint32>("stored");
    QTest::addColumn<QList<Row>>("rows");  // those the file holds, the count aside
    QTest::addColumn<QByteArray>("added"); // the ID comet gets; none: refused
    Row high = nightfall;
    high[0] = "#00041";
    // -5 + 1 is -4. The number is padded to five characters with zeros in front of the minus sign,
    // which gives "#000-4".
    QTest::newRow("-5, no rows") << -5 << QList<Row>{} << QByteArray("#000-4");
    QTest::newRow("-1, no rows") << -1 << QList<Row>{} << QByteArray("#00000");
    // With a count below 0 no row is read, so the 41 in the file plays no part and the number
    // follows from -3 + 1 alone.
    QTest::newRow("-3, rows after it") << -3 << QList<Row>{high, amber} << QByteArray("#000-2");
    QTest::newRow("0, no rows") << 0 << QList<Row>{} << QByteArray("#00001");
    QTest::newRow("0, rows after it") << 0 << QList<Row>{high} << QByteArray("#00001");
    // Only nightfall is read, as the count is 1. The #00041 behind it is not seen, and comet
    // becomes #00002.
    QTest::newRow("lower than the rows")
        << 1 << QList<Row>{nightfall, high} << QByteArray("#00002");
    // The same count with the high row in first place: now 41 is read and comet becomes #00042,
    // while amber, beyond the count, is left out of the merged file.
    QTest::newRow("lower than the rows, a higher ID read")
        << 1 << QList<Row>{high, amber} << QByteArray("#00042");
    QTest::newRow("as many as the rows")
        << 2 << QList<Row>{nightfall, amber} << QByteArray("#00003");
    // Count + 1 would be 3, but the rows that are read go up to 41, so the higher of the two
    // decides.
    QTest::newRow("as many as the rows, a higher ID")
        << 2 << QList<Row>{amber, high} << QByteArray("#00042");
    // The count promises a third row that the file does not hold. It reads as cut off, and merge
    // refuses it.
    QTest::newRow("higher than the rows") << 3 << QList<Row>{nightfall, amber} << QByteArray();
}

void TestCollectors::mergeGoesOnAsTheWindowWould()
{
    QFETCH(qint32, stored);
    QFETCH(QList<Row>, rows);
    QFETCH(QByteArray, added);
    // The catalogue starts out with the true number of rows, and the loop below overwrites its
    // first four bytes with the stored count, lowest byte first. The cast to unsigned gives a
    // negative number its two's complement bytes: -5 becomes FB FF FF FF.
    QByteArray bytes = catalogue(rows);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(quint32(stored) >> (8 * i));
    const QString a = path(QStringLiteral("a.cat"));
    writeAll(a, bytes);
    const QString out = path(QStringLiteral("out.cat"));
    const Run run = cli({QStringLiteral("merge"), a, file(QStringLiteral("b.cat"), {comet}),
                         QStringLiteral("-o"), out});
    if (added.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        // out.cat did not exist before the run, and a refused merge must not create it.
        QVERIFY(!QFile::exists(out));
        return;
    }
    QCOMPARE(run.exitCode, 0);
    // The rows expected from the first are as many as the stored count says, with a count below 0
    // taken as 0: a count of 1 keeps one of two rows, and -3 keeps none.
    QList<Row> expected = rows.first(std::clamp<qsizetype>(stored, 0, rows.size()));
    Row numbered = comet;
    numbered[0] = added;
    expected.append(numbered);
    QCOMPARE(rowsOf(readAll(out)), full(expected));
}

// ---- stats

void TestCollectors::statsCountsTheValues_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");
    // Ties go by the sort's comparison, no text ("\(none)", empty or "----") before letters
    // and digits; "Ka" and "ka" are equal to it and stand as first seen.
    QTest::newRow("every field") << QStringList()
                                 << QByteArray(
                                        "5 entries\n"
                                        "\ncountry:\n  3  Poland\n  1  \\(none)\n  1  Sweden\n"
                                        "\nyear:\n  2  \\(none)\n  2  1997\n  1  1996\n"
                                        "\ngroup:\n  3  \\(none)\n  1  Fairlight\n  1  Razor\n"
                                        "\nhandle:\n  2  zorro\n  1  \\(none)\n  1  Ka\n  1  ka\n");
    // After zorro with 2, three values share the count 1. The one without text comes first among
    // equals and takes second place, so Ka and ka drop out.
    QTest::newRow("one field, the top two")
        << QStringList{QStringLiteral("--by"), QStringLiteral("handle"), QStringLiteral("--top"),
                       QStringLiteral("2")}
        << QByteArray("5 entries\n\nhandle:\n  2  zorro\n  1  \\(none)\n");
}

void TestCollectors::statsCountsTheValues()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    // Each of its fields that stats counts is without text: country, handle and date are empty,
    // and the group is "----". That makes one more "\(none)" in each list.
    const Row unknown = {"#00011", "", "----", "", "", "Untitled", "", ""};
    // Shares its handle and its year with nightfall, which gives zorro and 1997 their count of 2.
    const Row polish = {"#00012", "zorro", "", "", "Poland", "X", "1997/--/--", ""};
    // The order of the rows matters: comet's "Ka" stands before amber's "ka", and as the two
    // compare equal, the output has to keep them in that order.
    const Run run =
        cli(QStringList{QStringLiteral("stats")} + options +
            QStringList{file(QStringLiteral("a.cat"), {comet, amber, unknown, polish, nightfall})});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, expected);
}

void TestCollectors::statsWritesJson()
{
    // The second country is "Q" in quotes followed by a backslash, characters that JSON has to
    // escape. It occurs once and Poland twice, so it comes second.
    const Run run =
        cli({QStringLiteral("stats"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--by"), QStringLiteral("country"),
             file(QStringLiteral("a.cat"), {comet, {"#2", "", "", "", "\"Q\"\\"}, comet})});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out,
             QByteArray("{\"entries\": 3, \"country\": [{\"value\": \"Poland\", "
                        "\"count\": 2}, {\"value\": \"\\\"Q\\\"\\\\\", \"count\": 1}]}\n"));
    QVERIFY(QJsonDocument::fromJson(run.out).isObject());

    // The text "(none)" stands apart from the texts that are none: null in JSON, "\(none)" in
    // text, where a text's own backslash is doubled.
    const QString nones = file(QStringLiteral("nones.cat"),
                               {{"#1", "", "(none)"}, {"#2", "", ""}, {"#3", "", "----"}});
    const Run json =
        cli({QStringLiteral("stats"), QStringLiteral("--format"), QStringLiteral("json"),
             QStringLiteral("--by"), QStringLiteral("group"), nones});
    // The empty group and "----" are counted together as null, 2 in all. The text "(none)" is a
    // value of its own with the count 1.
    QCOMPARE(json.out, QByteArray("{\"entries\": 3, \"group\": [{\"value\": null, \"count\": 2}, "
                                  "{\"value\": \"(none)\", \"count\": 1}]}\n"));
    QVERIFY(QJsonDocument::fromJson(json.out).isObject());
    const Run text =
        cli({QStringLiteral("stats"), QStringLiteral("--by"), QStringLiteral("group"), nones});
    QCOMPARE(text.out, QByteArray("3 entries\n\ngroup:\n  2  \\(none)\n  1  (none)\n"));

    // The smallest value refused: 0 would leave nothing to show. It is a usage error with code 2,
    // although a.cat exists and can be read.
    const Run bad = cli({QStringLiteral("stats"), QStringLiteral("--top"), QStringLiteral("0"),
                         path(QStringLiteral("a.cat"))});
    QCOMPARE(bad.exitCode, 2);
    QVERIFY2(bad.err.contains("--top takes a number"), bad.err);
}

// The year is the Date text's first four characters, the part Edit gives the form's Year list.
void TestCollectors::statsYearIsTheDatesYearPart_data()
{
    QTest::addColumn<QByteArrayList>("dates");
    QTest::addColumn<QByteArray>("years");
    // 1997 occurs twice and comes first. "----" counts as no year and goes before 2010, with which
    // it shares the count 1.
    QTest::newRow("the form's dates")
        << QByteArrayList{"1997/05/--", "1997/--/--", "----/01/02", "2010/12/31"}
        << QByteArray("  2  1997\n  1  \\(none)\n  1  2010\n");
    QTest::newRow("a year alone") << QByteArrayList{"1997", "1997/05/01"}
                                  << QByteArray("  2  1997\n");
    QTest::newRow("no slash after the year")
        << QByteArrayList{"1997-05-01", "1997/05/01"} << QByteArray("  2  1997\n");
    // The text is cut after four characters wherever the slash stands: "97/05/01" and "97/06/01"
    // both give "97/0" and are counted as one value.
    QTest::newRow("a slash within the year")
        << QByteArrayList{"97/05/01", "97/06/01"} << QByteArray("  2  97/0\n");
    // "97" has fewer than four characters and is taken whole. The empty date counts as none and
    // comes first in the tie.
    QTest::newRow("shorter than a year")
        << QByteArrayList{"97", ""} << QByteArray("  1  \\(none)\n  1  97\n");
}

void TestCollectors::statsYearIsTheDatesYearPart()
{
    QFETCH(QByteArrayList, dates);
    QFETCH(QByteArray, years);
    QList<Row> rows;
    for (const QByteArray &date : dates)
        rows.append(Row{"#00001", "", "", "", "", "", date});
    const Run run = cli({QStringLiteral("stats"), QStringLiteral("--by"), QStringLiteral("year"),
                         file(QStringLiteral("a.cat"), rows)});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // The plural is right because each table row has at least two dates. For a single row the
    // program prints "1 entry".
    QCOMPARE(run.out, QByteArray::number(dates.size()) + " entries\n\nyear:\n" + years);
}

// Several megabytes, read in blocks counted apart, from a file as from a pipe: the ties still
// stand as first seen in the whole file, a text is still cut at its zero byte, and a long text
// reads as well.
void TestCollectors::statsCountsALargeFileAsOneReading_data()
{
    // The index of the row to replace; -1 leaves the list as it is. Each replacement has a handle
    // that counts as "zz", so one expected output serves the whole table.
    QTest::addColumn<int>("special");
    QTest::addColumn<Row>("row");
    QTest::newRow("short texts") << -1 << Row();
    QTest::newRow("a zero byte in a handle") << 100000 << Row{"#1", QByteArray("zz\0tail", 7)};
    QTest::newRow("a long text") << 70000 << Row{"#1", "zz", "", "", "", QByteArray(300, 'x')};
    // The rows before it are counted from where they were read, while it is read on in steps.
    QTest::newRow("a text of several megabytes")
        << 70000 << Row{"#1", "zz", "", "", "", "", "", QByteArray(5 * 1024 * 1024 + 7, 'x')};
}

void TestCollectors::statsCountsALargeFileAsOneReading()
{
    QFETCH(int, special);
    QFETCH(Row, row);
    // Five of these rows get a handle other than "zz", which leaves the 149995 of the expected
    // output.
    constexpr int count = 150000;
    // Long enough for several rounds of blocks.
    QList<Row> rows(count, Row{"#1", "zz", "", "", "", QByteArray(100, 't')});
    // "ka" is first seen in a block other than the one "KA" is first seen in.
    rows[1] = Row{"#1", "Ka"};
    // "ka" and "KA" end up with 2 each and compare equal, so the place where each is first seen
    // decides: row 20000 comes before row 40000. The second "ka", close to the end of the file,
    // must not move it behind "KA".
    rows[20000] = Row{"#1", "ka"};
    rows[count - 2] = Row{"#1", "ka"};
    rows[40000] = Row{"#1", "KA"};
    rows[50000] = Row{"#1", "KA"};
    // The indexes in the table, 70000 and 100000, hit none of the five rows set above, so the
    // counts stay the same.
    if (special >= 0)
        rows[special] = row;
    const QStringList options{QStringLiteral("stats"), QStringLiteral("--by"),
                              QStringLiteral("handle"), QStringLiteral("--top"),
                              QStringLiteral("4")};
    const QString name = file(QStringLiteral("a.cat"), rows);
    // A pipe's reads end anywhere in a row, and so do the blocks read from it.
    for (const Run &run : {cli(options + QStringList{name}),
                           cli(options + QStringList{QStringLiteral("-")}, readAll(name))}) {
        // With --top 4 each of the four handles is shown, and the counts are set flush right to
        // the width of 149995.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out, QByteArray("150000 entries\n\nhandle:\n  149995  zz\n       2  ka\n"
                                     "       2  KA\n       1  Ka\n"));
    }
}

// Cut megabytes into the file, from a file as from a pipe: nothing counted is shown, only where
// the file ends.
void TestCollectors::statsStopsWhereALaterPartIsCut_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("where");
    // The count takes 4 bytes, each row 117.
    QTest::newRow("within a row")
        << qint64(4 + 117 * 30000 + 20)
        << QByteArray("entry 30001 of 40000, column \"Country\" (30000 entries read whole)");
    // The cut falls exactly on the end of row 30000. It is an error all the same, since the count
    // promises 40000 rows, and it is reported at the first column of the next one.
    QTest::newRow("between two rows")
        << qint64(4 + 117 * 30000)
        << QByteArray("entry 30001 of 40000, column \"ID\" (30000 entries read whole)");
    // Without the 4 bytes of the count 2097151 are left: 17924 whole rows of 117 bytes take
    // 2097108, and the other 43 reach into the title of row 17925, which begins after 24 bytes.
    QTest::newRow("just past 2 MiB")
        << qint64(2 * 1024 * 1024 + 3)
        << QByteArray("entry 17925 of 40000, column \"Title\" (17924 entries read whole)");
    // Just one byte is missing, the length byte of the last row's empty remark. The 39999 rows
    // before it are not reported as a result either.
    QTest::newRow("in the last row")
        << qint64(4 + 117 * 40000 - 1)
        << QByteArray("entry 40000 of 40000, column \"Additional remarks\" (39999 entries read "
                      "whole)");
}

void TestCollectors::statsStopsWhereALaterPartIsCut()
{
    QFETCH(qint64, length);
    QFETCH(QByteArray, where);
    QList<Row> rows;
    // Each row takes the same 117 bytes, which the lengths in the table are computed from: 109
    // characters and 8 length bytes. The ID is padded for this, and 39999 still fits its five
    // digits.
    for (int i = 0; i < 40000; ++i)
        rows.append({"#" + QByteArray::number(i).rightJustified(5, '0'), "handle", "g", "",
                     "Poland", QByteArray(80, 'A'), "1997/05/--", ""});
    const QByteArray cut = catalogue(rows).left(length);
    writeAll(path(QStringLiteral("cut.cat")), cut);
    const Run fromFile = cli({QStringLiteral("stats"), path(QStringLiteral("cut.cat"))});
    const Run fromPipe = cli({QStringLiteral("stats"), QStringLiteral("-")}, cut);
    // The two runs may differ only in the name at the start of the message, the path or "standard
    // input". The place where reading stopped has to be the same.
    for (const auto &[run, name] : {std::pair(fromFile, path(QStringLiteral("cut.cat")).toUtf8()),
                                    std::pair(fromPipe, QByteArray("standard input"))}) {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, "tembrolia-cli: " + name + ": Unexpected file format. The file ends in " +
                              where + ".\n");
    }
}

// ---- find

void TestCollectors::findKeepsTheRowsThatHold_data()
{
    QTest::addColumn<QStringList>("wheres");
    QTest::addColumn<QByteArrayList>("ids");
    QTest::addColumn<bool>("warned");
    QTest::newRow("title, any case")
        << QStringList{QStringLiteral("Title~NIGHT")} << QByteArrayList{"#00001"} << false;
    // Columns are counted from 0, so 4 is Country.
    QTest::newRow("index as --key takes it")
        << QStringList{QStringLiteral("4~pol")} << QByteArrayList{"#00001", "#00003"} << false;
    // The first condition alone keeps nightfall and comet, and only comet's handle holds "ka" in
    // any case. A row has to meet both.
    QTest::newRow("every --where holds")
        << QStringList{QStringLiteral("country~pol"), QStringLiteral("handle~KA")}
        << QByteArrayList{"#00003"} << false;
    // Only amber has a remark, and "in" is part of its "mint".
    QTest::newRow("column title in any case")
        << QStringList{QStringLiteral("additional REMARKS~in")} << QByteArrayList{"#00002"}
        << false;
    // The empty text is part of each text, even of the empty date in row #00004.
    QTest::newRow("empty text: every row")
        << QStringList{QStringLiteral("Date~")}
        << QByteArrayList{"#00001", "#00002", "#00003", "#00004"} << false;
    QTest::newRow("accents in any case")
        << QStringList{QStringLiteral(u"Title~é")} << QByteArrayList{"#00004"} << false;
    // The title of row #00004 holds a real "?". A search text encoded with "?" for the missing
    // letter would match it, so the row must not be found.
    QTest::newRow("a character the code page lacks is in no text")
        << QStringList{QStringLiteral(u"Title~Ł")} << QByteArrayList{} << true;
    QTest::newRow("nothing holds")
        << QStringList{QStringLiteral("Group(s)~zz")} << QByteArrayList{} << false;
}

void TestCollectors::findKeepsTheRowsThatHold()
{
    QFETCH(QStringList, wheres);
    QFETCH(QByteArrayList, ids);
    QFETCH(bool, warned);
    // windows-1252: E9 is é, C9 is É, and "?" stands where Ł would be encoded; the page holds
    // no ł, so Ł is in no text and find says so.
    const Row accents = {"#00004", "", "", "", "", "Caf\xE9 CAF\xC9 ?", "", ""};
    QStringList arguments{QStringLiteral("find"), QStringLiteral("--format"),
                          QStringLiteral("tsv")};
    for (const QString &where : wheres)
        arguments << QStringLiteral("--where") << where;
    arguments << file(QStringLiteral("a.cat"), {nightfall, amber, comet, accents});
    const Run run = cli(arguments);
    QCOMPARE(run.err.startsWith("tembrolia-cli: find: warning: "), warned);
    // Finding nothing is no failure: the code is 0 for the table rows without hits too.
    QCOMPARE(run.exitCode, 0);
    QByteArrayList lines = run.out.split('\n');
    QCOMPARE(lines.takeFirst(), QByteArray("ID\tHandle\tGroup(s)\tReal name\tCountry\tTitle\tDate\t"
                                           "Additional remarks"));
    // The output ends with a line break, so the last part after splitting is empty. It is taken
    // off here so that only lines of rows are left for the loop.
    QCOMPARE(lines.takeLast(), QByteArray());
    QByteArrayList found;
    for (const QByteArray &line : lines)
        found << line.split('\t').first();
    QCOMPARE(found, ids);
}

void TestCollectors::findWritesEveryFormatAndCatalogues()
{
    const QString a = file(QStringLiteral("a.cat"), {nightfall, amber, comet});
    const QStringList where{QStringLiteral("find"), QStringLiteral("--where"),
                            QStringLiteral("Country~Poland")};
    // The same rows as export writes them, whatever the format.
    writeAll(path(QStringLiteral("poles.cat")), catalogue({nightfall, comet}));
    for (const char *format : {"json", "csv", "tsv", "html"}) {
        const Run found =
            cli(where + QStringList{QStringLiteral("--format"), QString::fromLatin1(format), a});
        const Run exported = cli({QStringLiteral("export"), QStringLiteral("--format"),
                                  QString::fromLatin1(format), path(QStringLiteral("poles.cat"))});
        QCOMPARE(found.exitCode, 0);
        // The HTML output carries the file's name, the one thing in which the two runs may differ.
        // It is exchanged in a copy of the found output before comparing.
        if (QByteArrayView(format) == "html") // titled with the file's name
            QCOMPARE(QByteArray(found.out).replace("a.cat", "poles.cat"), exported.out);
        else
            QCOMPARE(found.out, exported.out);
    }
    const Run catalogued =
        cli(where + QStringList{a, QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(catalogued.exitCode, 0);
    // Compared byte for byte with what the test writes itself: the found rows keep their own
    // numbers and order, and the count is that of the hits, 2.
    QCOMPARE(readAll(path(QStringLiteral("out.cat"))), catalogue({nightfall, comet}));
    // Nothing written when the file does not read completely.
    writeAll(a, catalogue({nightfall, amber, comet}).chopped(2));
    // Nightfall, a hit, stands whole in the file before the place where it ends. It must not be
    // printed, so the output has to wait until the file has been read to its end.
    const Run cut = cli(where + QStringList{a});
    QCOMPARE(cut.exitCode, 1);
    QVERIFY(cut.out.isEmpty());
    QVERIFY2(cut.err.contains("The file ends in entry 3 of 3"), cut.err);
}

// Every row a hit, in a catalogue larger than a pipe's reading keeps in memory: the same rows
// in every output, whether the catalogue comes from a file or a pipe.
void TestCollectors::findWritesManyRowsAsTheyAreFound()
{
    QList<Row> rows;
    for (int i = 0; i < 100000; ++i)
        rows.append(numberedRow(i, i + 1));
    const QByteArray bytes = catalogue(rows);
    QVERIFY(bytes.size() > 16 * 1024 * 1024);
    const QString a = file(QStringLiteral("a.cat"), rows);
    const QStringList where{QStringLiteral("find"), QStringLiteral("--where"),
                            QStringLiteral("Country~pol")};
    // Each row is from Poland, so the condition keeps them all and a plain export of the same file
    // is the expected output.
    const Run exported =
        cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("tsv"), a});
    const Run fromFile =
        cli(where + QStringList{QStringLiteral("--format"), QStringLiteral("tsv"), a});
    const Run fromPipe = cli(
        where + QStringList{QStringLiteral("--format"), QStringLiteral("tsv"), QStringLiteral("-")},
        bytes);
    QCOMPARE(fromFile.exitCode, 0);
    QVERIFY(fromFile.out == exported.out);
    QCOMPARE(fromPipe.exitCode, 0);
    QVERIFY(fromPipe.out == exported.out);
    const Run html =
        cli(where + QStringList{QStringLiteral("--format"), QStringLiteral("html"), a});
    QVERIFY2(html.out.contains("100000 entries"), html.out.left(2000));

    // As a catalogue, to a file and to standard output: the count comes first either way.
    const QString out = path(QStringLiteral("found.cat"));
    QCOMPARE(cli(where + QStringList{a, QStringLiteral("-o"), out}).exitCode, 0);
    const Run toOutput = cli(
        where + QStringList{QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("-")}, bytes);
    QCOMPARE(toOutput.exitCode, 0);
    QVERIFY(toOutput.out == readAll(out));
    // The rows as they should stand in the written catalogue, each text shortened to what precedes
    // its first zero byte. Numbers and order remain.
    QList<Row> kept = rows;
    for (Row &row : kept) {
        for (QByteArray &text : row) {
            if (text.contains('\0'))
                text.truncate(text.indexOf('\0'));
        }
    }
    QVERIFY(rowsOf(readAll(out)) == kept);
}

// A file's found rows are laid out in ranges of rows on a few threads: hits in some ranges and
// none in others, a range's first row a hit or not, come out in file order, as export writes
// them and as they come from a pipe (read on one thread).
void TestCollectors::findWritesHitsOfManyRangesInOrder_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("where");
    for (const char *format : {"json", "csv", "tsv", "html"}) {
        QTest::addRow("%s, every 4096th from the first", format)
            << QString::fromLatin1(format) << QStringLiteral("Title~Cover 4096");
        // Keeps the rows with a 7 anywhere in the title, which puts hits and misses side by side
        // at uneven distances.
        QTest::addRow("%s, a few ranges", format)
            << QString::fromLatin1(format) << QStringLiteral("Title~7");
        // One hit at the very end, after all the other rows gave nothing.
        QTest::addRow("%s, the last row only", format)
            << QString::fromLatin1(format) << QStringLiteral("Title~Cover 19999");
        QTest::addRow("%s, every row", format)
            << QString::fromLatin1(format) << QStringLiteral("Country~pol");
    }
}

void TestCollectors::findWritesHitsOfManyRangesInOrder()
{
    QFETCH(QString, format);
    QFETCH(QString, where);
    QList<Row> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append(numberedRow(i, i + 1));
    // Rows 0, 4096, 8192, ...: the first rows of ranges.
    for (int i = 0; i < rows.size(); i += 4096)
        rows[i][5] = "Cover 4096 " + QByteArray::number(i);
    // The hits are worked out here by a plain search of the rows, apart from the program. For
    // these texts lower case on both sides is enough, since they are ASCII.
    const QByteArray text = where.sliced(where.indexOf(QLatin1Char('~')) + 1).toLatin1();
    // Only these two columns occur in the table: Title is index 5 and Country index 4.
    const int column = where.startsWith(QLatin1String("Title")) ? 5 : 4;
    QList<Row> hits;
    for (const Row &row : rows) {
        if (row[column].toLower().contains(text.toLower()))
            hits.append(row);
    }
    // Guards the test: without hits it would compare outputs that hold no rows.
    QVERIFY(!hits.isEmpty());
    const QString a = file(QStringLiteral("a.cat"), rows);
    // A catalogue of the hits alone. Exporting it gives the expected output, with separators,
    // header and count as the format wants them.
    const QString found = file(QStringLiteral("found.cat"), hits);
    const QStringList arguments{QStringLiteral("find"), QStringLiteral("--where"), where,
                                QStringLiteral("--format"), format};
    const Run fromFile = cli(arguments + QStringList{a});
    const Run fromPipe = cli(arguments + QStringList{QStringLiteral("-")}, catalogue(rows));
    Run exported = cli({QStringLiteral("export"), QStringLiteral("--format"), format, found});
    QCOMPARE(fromFile.exitCode, 0);
    QCOMPARE(fromPipe.exitCode, 0);
    if (format == QLatin1String("html")) { // titled with the file's name
        // The export is titled found.cat, so its name is exchanged for a.cat first, and then in a
        // copy for "standard input", the title of the run from a pipe.
        exported.out.replace("found.cat", "a.cat");
        QVERIFY(fromPipe.out == QByteArray(exported.out).replace("a.cat", "standard input"));
    } else {
        QVERIFY(fromPipe.out == exported.out);
    }
    QVERIFY(fromFile.out == exported.out);
}

// A file's rows are tested a range at a time on a few threads while one thread reads on: a file
// damaged or cut in a later range, or whose count lies, stops find as it stops export, with the
// same message, and nothing is written.
void TestCollectors::findStopsWhereAFileOfManyRangesStops_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("row");
    // The names are put together, not formatted: an optimized build's format check takes the
    // loop's texts for null pointers.
    for (const QByteArray &damage : QByteArrayList{"cut", "marker", "count", "trailing"}) {
        // Near the start, well inside the file and at the last of the 20000 rows.
        for (const int row : {1, 9000, 19999})
            QTest::newRow((damage + " at row " + QByteArray::number(row)).constData())
                << QString::fromLatin1(damage) << row;
    }
}

void TestCollectors::findStopsWhereAFileOfManyRangesStops()
{
    QFETCH(QString, damage);
    QFETCH(int, row);
    QList<Row> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append(numberedRow(i, i + 1));
    const QByteArray bytes = cataloguebytes::damaged(rows, damage.toLatin1(), row);
    const QString a = path(QStringLiteral("a.cat"));
    writeAll(a, bytes);
    // Export serves as the measure: find has to give the same exit code and the same message for
    // the same bytes, whatever it searches for.
    const Run exported =
        cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"), a});
    // Makes sure that the damage took effect: export fails on each kind but "trailing", which it
    // reads without failing.
    QCOMPARE(exported.exitCode == 0, damage == QLatin1String("trailing"));
    // The first condition keeps each row, the second only 1999 and 19990 to 19999. The damage has
    // to be reported whether or not a hit precedes it.
    for (const char *where : {"Country~pol", "Title~Cover 1999"}) {
        const Run found =
            cli({QStringLiteral("find"), QStringLiteral("--where"), QString::fromLatin1(where),
                 QStringLiteral("--format"), QStringLiteral("csv"), a});
        QCOMPARE(found.exitCode, exported.exitCode);
        QCOMPARE(found.err, exported.err);
        if (exported.exitCode != 0)
            QVERIFY(found.out.isEmpty());
    }
}

void TestCollectors::textsEndAtAZeroByteAsTheProgramKeepsThem()
{
    // The lengths are given so that the bytes after the zero byte belong to the texts. Three
    // columns are affected, the ID among them.
    const Row cut = {QByteArray("#7\0x", 4), QByteArray("zo\0rro", 6), "", "", "", "T", "",
                     QByteArray("ab\0cd", 5)};
    const QString a = file(QStringLiteral("a.cat"), {cut});
    const Run found =
        cli({QStringLiteral("find"), QStringLiteral("--where"), QStringLiteral("Title~t"),
             QStringLiteral("--format"), QStringLiteral("tsv"), a});
    QCOMPARE(found.out.split('\n').value(1), QByteArray("#7\tzo\t\t\t\tT\t\tab"));
    // "rro" stands behind the zero byte in the file, so it must not be found.
    const Run beyond =
        cli({QStringLiteral("find"), QStringLiteral("--where"), QStringLiteral("Handle~rro"),
             QStringLiteral("--format"), QStringLiteral("tsv"), a});
    QCOMPARE(beyond.out.count('\n'), 1); // the header alone
    const Run stats =
        cli({QStringLiteral("stats"), QStringLiteral("--by"), QStringLiteral("handle"), a});
    QCOMPARE(stats.out, QByteArray("1 entry\n\nhandle:\n  1  zo\n"));
    // The same row through a pipe, to show that this way of reading cuts the texts as well.
    const Run exported = cli({QStringLiteral("export"), QStringLiteral("--format"),
                              QStringLiteral("tsv"), QStringLiteral("-")},
                             catalogue({cut}));
    QCOMPARE(exported.out.split('\n').value(1), QByteArray("#7\tzo\t\t\t\tT\t\tab"));
}

void TestCollectors::findUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no --where") << QStringList{QStringLiteral("x.cat")}
                                << QByteArray("give at least one --where");
    QTest::newRow("no tilde") << QStringList{QStringLiteral("--where"), QStringLiteral("Title"),
                                             QStringLiteral("x.cat")}
                              << QByteArray("--where \"Title\": no comparison");
    // The eight columns have the indexes 0 to 7, so 8 is the first that does not exist.
    QTest::newRow("no such column")
        << QStringList{QStringLiteral("--where"), QStringLiteral("8~a"), QStringLiteral("x.cat")}
        << QByteArray("no column \"8\"");
    QTest::newRow("format and -o")
        << QStringList{QStringLiteral("--where"), QStringLiteral("1~a"), QStringLiteral("--format"),
                       QStringLiteral("csv"),     QStringLiteral("-o"),  QStringLiteral("y.cat"),
                       QStringLiteral("x.cat")}
        << QByteArray("give --format or -o, not both");
}

void TestCollectors::findUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    // The test does not create x.cat. The expected messages are about the arguments, so these have
    // to be checked before a missing file is reported.
    const Run run = cli(QStringList{QStringLiteral("find")} + arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err);
}

void TestCollectors::helpNamesTheCommands()
{
    const QByteArray overview = cli({QStringLiteral("--help")}).out;
    for (const char *command : {"diff", "merge", "stats", "find"}) {
        const Run help = cli({QString::fromLatin1(command), QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        // The space after the command makes sure that the name is complete and that arguments
        // follow it in the usage line.
        QVERIFY2(help.out.startsWith(QByteArray("Usage: tembrolia-cli ") + command + ' '),
                 help.out);
        // In the overview each command begins a line, indented by two spaces. A mention in running
        // text would not do.
        QVERIFY2(overview.contains(QByteArray("\n  ") + command + ' '), overview);
    }
}

// ---- export from a pipe

void TestCollectors::exportReadsAPipeAllOrNothing_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("a few rows, kept in memory") << 3;
    // Beyond what is kept in memory: the rest goes to a temporary file.
    QTest::newRow("more than is kept in memory") << 200000;
}

void TestCollectors::exportReadsAPipeAllOrNothing()
{
    QFETCH(int, rows);
    QList<Row> list;
    for (int i = 0; i < rows; ++i)
        list.append({"#" + QByteArray::number(i + 1), "handle", "group", "real name", "Poland",
                     "A title of a cover, long enough to take some room", "1997/05/--",
                     "remarks " + QByteArray::number(i)});
    const QByteArray bytes = catalogue(list);
    const QString onDisk = file(QStringLiteral("a.cat"), list);
    for (const char *format : {"json", "tsv"}) {
        const QStringList arguments{QStringLiteral("export"), QStringLiteral("--format"),
                                    QString::fromLatin1(format)};
        const Run fromFile = cli(arguments + QStringList{onDisk});
        const Run fromPipe = cli(arguments + QStringList{QStringLiteral("-")}, bytes);
        QCOMPARE(fromPipe.err, QByteArray());
        QCOMPARE(fromPipe.exitCode, 0);
        QVERIFY(fromPipe.out == fromFile.out);
        // The last row's remark has to be there, so two outputs that both stop early cannot pass
        // as equal.
        QVERIFY(fromPipe.out.contains("remarks " + QByteArray::number(rows - 1)));
    }
    // Commands that load the rows whole read a pipe as well.
    const Run same = cli({QStringLiteral("diff"), QStringLiteral("-"), onDisk}, bytes);
    QCOMPARE(same.err, QByteArray());
    QCOMPARE(same.exitCode, 0);
    // A pipe that ends early: nothing on standard output, and where it stops.
    const Run cut = cli({QStringLiteral("export"), QStringLiteral("-")}, bytes.chopped(1));
    // One byte is missing from the last remark, so all the rows but one could have been printed.
    // The empty output shows that none was.
    QCOMPARE(cut.exitCode, 1);
    QVERIFY(cut.out.isEmpty());
    QVERIFY2(cut.err.startsWith("tembrolia-cli: standard input: Unexpected file format. The file "
                                "ends in entry " +
                                QByteArray::number(rows) + " of " + QByteArray::number(rows)),
             cut.err);
    // Only an ordinary file can be empty: an empty pipe holds no row count.
    const Run empty = cli({QStringLiteral("export"), QStringLiteral("-")});
    QCOMPARE(empty.exitCode, 1);
    QVERIFY(empty.out.isEmpty());
    QCOMPARE(empty.err, QByteArray("tembrolia-cli: standard input: Unexpected file format. The "
                                   "file is too short to hold a row count.\n"));
}

// check and sort never read their input twice: a pipe larger than what is kept in memory needs
// no temporary file, and goes through where none can be made.
void TestCollectors::checkAndSortReadAPipeOnce()
{
    QList<Row> list;
    // The IDs run from 1 without gaps and are padded to five digits, so that check has nothing to
    // report.
    for (int i = 0; i < 200000; ++i)
        list.append({"#" + QByteArray::number(i + 1).rightJustified(5, '0'), "handle", "group",
                     "real name", "Poland", "A title of a cover, long enough to take some room",
                     "1997/05/--", "remarks " + QByteArray::number(i)});
    const QByteArray bytes = catalogue(list);
    QVERIFY(bytes.size() > 16 * 1024 * 1024);
    // Kept for putting it back below. A null result means that the variable was not set, which
    // differs from one set to an empty text.
    const QByteArray tmp = qgetenv("TMPDIR");
    // A file where the temporary folder should be: nothing can be made in it.
    const QString notAFolder = path(QStringLiteral("not-a-folder"));
    writeAll(notAFolder, "x");
    // The runs that follow take their temporary folder from this variable, so it has to be set
    // before the first of them.
    qputenv("TMPDIR", notAFolder.toLocal8Bit());
    const Run check = cli({QStringLiteral("check"), QStringLiteral("-")}, bytes);
    const Run sort = cli({QStringLiteral("sort"), QStringLiteral("--key=Title"),
                          QStringLiteral("-"), QStringLiteral("-o"), QStringLiteral("-")},
                         bytes);
    // export reads a stopped pipe again for where it stops, and so keeps what it reads.
    const Run keeps = cli({QStringLiteral("export"), QStringLiteral("-")}, bytes);
    // The variable is put back before the first comparison: a failed QCOMPARE leaves the function
    // at once, and the tests after it would run without a usable temporary folder.
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    QCOMPARE(check.err, QByteArray());
    QCOMPARE(check.exitCode, 0);
    QCOMPARE(check.out,
             QByteArray("standard input: 200000 entries\nstandard input: no findings\n"));
    QCOMPARE(sort.err, QByteArray());
    QCOMPARE(sort.exitCode, 0);
    // All titles are the same, so sorting by Title must leave the rows in their order and the
    // output equal to the input, byte for byte.
    QVERIFY(sort.out == bytes);
    // The counter-check: export fails under the same conditions, which proves that no temporary
    // file could be made and that the two successes above mean something.
    QCOMPARE(keeps.exitCode, 1);
    QVERIFY2(keeps.err.contains("cannot keep what it holds in a temporary file"), keeps.err);
}

// Supplies main() with a core application, as no window is needed. The include after it brings in
// what moc generates for the class, which is needed here because Q_OBJECT stands in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TestCollectors)
#include "test_collectors.moc"
