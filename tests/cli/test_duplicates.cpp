// duplicates: rows alike in their compared columns but for their numbers, through the real
// tembrolia-cli, and the grouping in this process with a hash that collides.

#include "core/codepage.h"
#include "readings/catalogueio.h"
#include "readings/duplicaterows.h"
#include "support/cataloguebytes.h"
#include "support/cataloguefolder.h"
#include "support/clirun.h"
#include "support/files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string_view>

using Row = cataloguebytes::Row;
// QTest's addColumn() and QFETCH carry the values of a data table through Qt's meta-type system,
// so the list of rows has to be known to it.
Q_DECLARE_METATYPE(QList<Row>)

namespace {

// The expected bytes of a catalogue with these rows. The tests compare whole outputs with it, so a
// changed byte anywhere in a kept row shows.
QByteArray catalogue(const QList<Row> &rows)
{
    return cataloguebytes::file(rows);
}

// A row numbered `id` with that handle and title, the rest as a collector fills it in.
Row cover(const QByteArray &id, const QByteArray &handle, const QByteArray &title,
          const QByteArray &groups = "Fairlight")
{
    // The order is that of the columns, counted from 0: the ID is 0, the handle 1, the groups 2
    // and the title 5. Tests that take a column by its number, as row[7] or "--by 5", rely on it.
    return {id, handle, groups, "", "Poland", title, "1997/05/--", ""};
}

// The listing's rows as "GROUP ID", from its TSV.
QByteArrayList groupsOf(const QByteArray &tsv)
{
    // The first line is the header and is passed over unchecked, so callers that care about it
    // look at it themselves. The newline at the end leaves an empty last piece, which is skipped.
    // value() gives an empty cell where a line is too short, so a malformed line fails the
    // comparison instead of reading past the list.
    QByteArrayList lines = tsv.split('\n');
    QByteArrayList found;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QByteArrayList cells = lines[i].split('\t');
        found << cells.value(0) + ' ' + cells.value(1);
    }
    return found;
}

// A large catalogue: row i is the cover i % `covers` under its own number, its handle and title
// written in one of a few ways that fold alike.
QList<Row> manyRows(int count, int covers)
{
    // The title carries the number of the cover, so two covers never fold alike although handles
    // repeat every seven covers. The spelling changes with each round through the covers. With 3
    // covers, row 4 is cover 1 in round 1, "Zorro1" and "NIGHT 1" under "#5", and row 6 is cover 0
    // in round 2, "zorro0" and "Night  - 0" under "#7".
    QList<Row> rows;
    for (int i = 0; i < count; ++i) {
        const int c = i % covers;
        QByteArray title = "Night " + QByteArray::number(c);
        QByteArray handle = "Zorro" + QByteArray::number(c % 7);
        switch (i / covers % 3) {
        case 1:
            title = title.toUpper();
            break;
        case 2:
            title.replace(' ', "  - ");
            handle = handle.toLower();
            break;
        }
        rows.append(cover("#" + QByteArray::number(i + 1), handle, title));
    }
    return rows;
}

// The groups manyRows() makes, as the listing gives them: every row, in file order, the group of
// cover c numbered c + 1 (its first row comes first).
QByteArrayList manyGroups(int count, int covers)
{
    // This holds only if each cover comes at least twice, so `count` must be at least twice
    // `covers`. With 7 rows of 3 covers the groups run 1, 2, 3, 1, 2, 3, 1. With 5 rows cover 2
    // would stand alone and belong to no group. For rows that are all different the caller expects
    // an empty list instead.
    QByteArrayList groups;
    for (int i = 0; i < count; ++i)
        groups << QByteArray::number(i % covers + 1) + " #" + QByteArray::number(i + 1);
    return groups;
}

bool hasPython()
{
    // findExecutable() looks through PATH and gives an empty string when nothing is found.
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

// Collides every key with every other.
quint64 oneHash(std::string_view)
{
    // With one hash for all keys, the grouping can rest on nothing but the comparison of the keys
    // themselves.
    return 42;
}
// Collides keys of the same length.
quint64 lengthHash(std::string_view key)
{
    // Equal keys have equal lengths, so rows alike still share a hash, as a hash for grouping must
    // have it. Unlike oneHash() this leaves several hashes, each shared by some different keys.
    return key.size();
}

} // namespace

// QTest runs the private slots in the order of their declaration. A slot whose name ends in _data
// fills the table for the slot of the same name without it, which then runs once for each row of
// the table.
class TestDuplicates : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void groupsRowsAlike_data();
    void groupsRowsAlike();
    void everyFormatShowsTheGroups_data();
    void everyFormatShowsTheGroups();
    void writesTheCatalogueWithoutTheLaterOnes();
    void writingFailsWithNothingWritten();
    void fileAndPipeGiveTheSameGroups_data();
    void fileAndPipeGiveTheSameGroups();
    void stopsWhereTheFileStops_data();
    void stopsWhereTheFileStops();
    void usageErrors_data();
    void usageErrors();
    void helpNamesIt();
    void keysOfOneHashAreToldApart_data();
    void keysOfOneHashAreToldApart();
    void agreesWithPython();

private:
    // Holds the input and output files of the tests. They use the same names again and again, such
    // as a.cat and out.cat, which is why init() renews it.
    CatalogueFolder m_folder;
};

void TestDuplicates::init()
{
    // QTest calls init() before each test function and before each row of its data, and does not
    // run the test if this check fails.
    QVERIFY(m_folder.renew());
}

void TestDuplicates::groupsRowsAlike_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArrayList>("groups");

    // Without --by the handle and the title are compared, and both have to match.
    const QStringList none;
    const QStringList cp1250{QStringLiteral("--codepage"), QStringLiteral("windows-1250")};
    const QStringList cp1252{QStringLiteral("--codepage"), QStringLiteral("windows-1252")};
    // In windows-1250 the first handle reads Łódź. The Ł has no canonical decomposition in
    // Unicode, so dropping accents alone would not make it an L. The d is written \x64 because a
    // hex escape takes in all hex digits after it, and "\xf3d" would be a single escape.
    QTest::newRow("windows-1250: Łódź and Lodz")
        << QList<Row>{cover("#1", "\xa3\xf3\x64\x9f", "Nightfall"), cover("#2", "Krak\xf3w", "x"),
                      cover("#3", "LODZ", "nightfall")}
        << cp1250 << QByteArrayList{"1 #1", "1 #3"};
    // The literal is split after \xdc because the b and e that follow are hex digits and would
    // become part of the escape. The third title differs in its last letter only and has to stay
    // out.
    QTest::newRow("windows-1252: Über and uber")
        << QList<Row>{cover("#1", "Zorro",
                            "\xdc"
                            "ber Alles"),
                      cover("#2", "Zorro", "uber alles"), cover("#3", "Zorro", "Uber Allen")}
        << cp1252 << QByteArrayList{"1 #1", "1 #2"};
    // All three rows have the same handle and title, so the default columns would put them in one
    // group. That #3 is left out shows that --by replaces them. Spaces and the slash fold away,
    // while "1911" counts.
    QTest::newRow("spacing and punctuation")
        << QList<Row>{cover("#1", "ka", "Amber", "Fairlight / Razor"),
                      cover("#2", "ka", "Amber", "Fairlight/Razor"),
                      cover("#3", "ka", "Amber", "Fairlight / Razor 1911")}
        << QStringList{QStringLiteral("--by"), QStringLiteral("Group(s)")}
        << QByteArrayList{"1 #1", "1 #2"};
    // The listing keeps the order of the file and is not sorted by group: #4 belongs to group 1
    // and still comes after both rows of group 2. Row #5 has no partner and is not listed.
    QTest::newRow("groups numbered by their first rows")
        << QList<Row>{cover("#1", "a", "One"), cover("#2", "b", "Two"), cover("#3", "B", "TWO"),
                      cover("#4", "A", "one!"), cover("#5", "c", "Three")}
        << none << QByteArrayList{"1 #1", "2 #2", "2 #3", "1 #4"};
    // The same handle with another title, or the same title with another handle, is not enough.
    QTest::newRow("no duplicates")
        << QList<Row>{cover("#1", "a", "One"), cover("#2", "a", "Two"), cover("#3", "b", "One")}
        << none << QByteArrayList{};
    QTest::newRow("all rows one group")
        << QList<Row>{cover("#1", "a", "One"), cover("#2", "A", "ONE"), cover("#3", "a", " one ")}
        << none << QByteArrayList{"1 #1", "1 #2", "1 #3"};
    // The texts of the columns are kept apart: "ab" and "c" are not "a" and "bc".
    QTest::newRow("columns kept apart")
        << QList<Row>{cover("#1", "ab", "c"), cover("#2", "a", "bc"), cover("#3", "a b", "c")}
        << none << QByteArrayList{"1 #1", "1 #3"};
    // "--" is punctuation only and folds to nothing, so all three keys are empty in both columns.
    // Rows like these are never grouped, or every entry without handle and title would count as a
    // copy of the others.
    QTest::newRow("nothing to compare is no duplicate")
        << QList<Row>{cover("#1", "", ""), cover("#2", "", "--"), cover("#3", "", "")} << none
        << QByteArrayList{};
    // IDs are compared as texts and not as numbers, so "#1" is not "#00001". The expected list
    // names the same ID twice because both rows of the group bear it.
    QTest::newRow("by the ID alone")
        << QList<Row>{cover("#00001", "a", "One"), cover("#1", "b", "Two"),
                      cover("#00001", "c", "Three")}
        << QStringList{QStringLiteral("--by"), QStringLiteral("ID")}
        << QByteArrayList{"1 #00001", "1 #00001"};
    // As the program keeps the texts: up to a zero byte.
    QTest::newRow("texts end at a zero byte")
        << QList<Row>{cover("#1", QByteArray("zorro\0one", 9), "Comet"),
                      cover("#2", QByteArray("ZORRO\0two", 9), "comet"), cover("#3", "zorro", "x")}
        << none << QByteArrayList{"1 #1", "1 #2"};
    // A catalogue without rows is no error: the program exits with 0 and still writes the header
    // line, which groupsRowsAlike() checks for each case.
    QTest::newRow("empty catalogue") << QList<Row>{} << none << QByteArrayList{};
}

void TestDuplicates::groupsRowsAlike()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QStringList, options);
    QFETCH(QByteArrayList, groups);
    const QString a = m_folder.file(QStringLiteral("a.cat"), rows);
    // TSV is asked for because groupsOf() splits at tabs and newlines without regard to quoting.
    const Run run = cli(QStringList{QStringLiteral("duplicates"), QStringLiteral("--format"),
                                    QStringLiteral("tsv")} +
                        options + QStringList{a});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err);
    // groupsOf() drops the first line unseen, so the header is checked here, also for the cases
    // with no groups.
    QVERIFY2(run.out.startsWith("Group\tID\tHandle\t"), run.out);
    QCOMPARE(groupsOf(run.out), groups);
}

// Each format writes the rows as export writes them, with the group in front: a first column
// "Group" in CSV, TSV and HTML, a first key "group" in JSON.
void TestDuplicates::everyFormatShowsTheGroups_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("options");
    // The second variant of each format asks for the title before the ID, against the order of the
    // catalogue, and the group still has to come first.
    for (const char *format : {"json", "csv", "tsv", "html"}) {
        QTest::addRow("%s", format) << QString::fromLatin1(format) << QStringList{};
        QTest::addRow("%s, --columns", format)
            << QString::fromLatin1(format)
            << QStringList{QStringLiteral("--columns"), QStringLiteral("Title,ID")};
    }
    QTest::newRow("csv, --delimiter")
        << QStringLiteral("csv") << QStringList{QStringLiteral("--delimiter"), QStringLiteral(";")};
    QTest::newRow("csv, --spreadsheet")
        << QStringLiteral("csv") << QStringList{QStringLiteral("--spreadsheet")};
}

void TestDuplicates::everyFormatShowsTheGroups()
{
    QFETCH(QString, format);
    QFETCH(QStringList, options);
    // Rows #1 and #3 make group 1, #2 and #5 group 2, and #4 stands alone. The quotes and the
    // ampersand in the last title fold away for the comparison, yet they need escaping in the
    // output, where both commands must do it alike.
    const QList<Row> rows = {cover("#1", "zorro", "Nightfall"), cover("#2", "ka", "Amber"),
                             cover("#3", "Zorro", "Night fall"), cover("#4", "x", "y"),
                             cover("#5", "KA", "\"Amber\" &")};
    const QString a = m_folder.file(QStringLiteral("a.cat"), rows);
    // The rows in a group, as export writes them.
    const QString grouped =
        m_folder.file(QStringLiteral("grouped.cat"), {rows[0], rows[1], rows[2], rows[4]});
    const QStringList asFormat{QStringLiteral("--format"), format};
    // Both commands get the same format and options, so the group is the one difference left
    // between their outputs, apart from the file's name in HTML.
    const Run run =
        cli(QStringList{QStringLiteral("duplicates")} + asFormat + options + QStringList{a});
    const Run exported =
        cli(QStringList{QStringLiteral("export")} + asFormat + options + QStringList{grouped});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(exported.exitCode, 0);
    // Each branch below checks the group numbers or cells and cuts them out of the text. What
    // remains must equal the export byte for byte.
    QByteArray withoutGroups = run.out;
    // The groups of the listed rows #1, #2, #3 and #5, in that order.
    const QList<int> groups = {1, 2, 1, 2};
    if (format == QLatin1String("json")) {
        // The numbers are read from the parsed JSON, but the key is removed from the raw text.
        // Writing the parsed objects out again would lose the order of the keys and the spacing,
        // which the comparison is to cover. The pattern takes in the comma and space after the
        // number, so it fits only a group with another key behind it.
        const QJsonArray objects = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(objects.size(), 4);
        for (qsizetype i = 0; i < objects.size(); ++i)
            QCOMPARE(objects[i].toObject().value(QLatin1String("group")).toInt(), groups[i]);
        static const QRegularExpression key(QStringLiteral("\"group\": [0-9]+, "));
        withoutGroups = QString::fromUtf8(run.out).remove(key).toUtf8();
    } else if (format == QLatin1String("html")) {
        static const QRegularExpression cell(QStringLiteral("<tr><td>[0-9]+</td>"));
        // Four data rows have to start with a plain cell before the pattern strips their first
        // cells. The header is made of <th> cells and so is not counted.
        QCOMPARE(run.out.count("<tr><td>"), 4);
        // The page also shows the name of its file, and the two commands read files of different
        // names.
        withoutGroups = QString::fromUtf8(run.out)
                            .remove(QStringLiteral("<th>Group</th>"))
                            .replace(cell, QStringLiteral("<tr>"))
                            .replace(QStringLiteral("a.cat"), QStringLiteral("grouped.cat"))
                            .toUtf8();
    } else {
        // indexOf() gives -1 when the option is missing. Otherwise the separator is the first
        // character of the argument after it, so ";" in the --delimiter case and a comma in the
        // other CSV cases.
        const qsizetype delimiter = options.indexOf(QStringLiteral("--delimiter"));
        const char separator = format == QLatin1String("tsv") ? '\t'
                               : delimiter >= 0 ? options[delimiter + 1].toLatin1().at(0)
                                                : ',';
        // The spreadsheet's byte order mark comes first.
        const QByteArray mark =
            options.contains(QStringLiteral("--spreadsheet")) ? "\xef\xbb\xbf" : "";
        QByteArrayList lines = run.out.split('\n');
        QVERIFY2(lines[0].startsWith(mark + "Group" + separator), lines[0]);
        lines[0].remove(0, mark.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            if (i > 0)
                QCOMPARE(lines[i].left(lines[i].indexOf(separator)),
                         QByteArray::number(groups[i - 1]));
            lines[i] = lines[i].mid(lines[i].indexOf(separator) + 1);
        }
        // The mark stands before "Group" in the output and is gone with it, so it is put back in
        // front of the first remaining column.
        withoutGroups = mark + lines.join('\n');
    }
    QCOMPARE(withoutGroups, exported.out);
}

// -o writes the catalogue without the later rows of each group, the rest byte for byte as they
// stand, numbers included; check finds nothing the program would not have written.
void TestDuplicates::writesTheCatalogueWithoutTheLaterOnes()
{
    // Rows 0, 2 and 5 are one group and rows 1 and 4 the other, so 3 rows are left out. The
    // numbers have gaps and are out of order to show that the place in the file decides which row
    // is first, and that kept rows are not renumbered: #00004 stays #00004 as the third entry.
    const QList<Row> rows = {
        cover("#00001", "zorro", "Nightfall"),  cover("#00002", "ka", "Amber"),
        cover("#00007", "Zorro", "Night fall"), cover("#00004", "x", "y"),
        cover("#00003", "KA", "amber"),         cover("#00009", "ZORRO", "NIGHTFALL")};
    const QString a = m_folder.file(QStringLiteral("a.cat"), rows);
    const QString out = m_folder.path(QStringLiteral("out.cat"));
    const Run run = cli({QStringLiteral("duplicates"), a, QStringLiteral("-o"), out});
    QCOMPARE(run.exitCode, 0);
    // Compared whole: 6 rows less 3 later ones gives 3 kept, and the row without a partner counts
    // among the kept but not among the groups.
    QCOMPARE(run.err, QByteArray("kept 3 entries, left out 3 later ones of 2 groups\n"));
    QCOMPARE(readAll(out), catalogue({rows[0], rows[1], rows[3]}));
    const Run check = cli({QStringLiteral("check"), out});
    QCOMPARE(check.exitCode, 0);
    QVERIFY2(check.out.endsWith(": no findings\n"), check.out);
    // Once more, over its own input, and to standard output: nothing left to leave out.
    QCOMPARE(cli({QStringLiteral("duplicates"), out, QStringLiteral("-o"), out}).exitCode, 0);
    // With no duplicates left, writing a file over itself must give the same bytes again.
    QCOMPARE(readAll(out), catalogue({rows[0], rows[1], rows[3]}));
    const Run toOutput = cli({QStringLiteral("duplicates"), QStringLiteral("-"),
                              QStringLiteral("-o"), QStringLiteral("-")},
                             catalogue(rows));
    QCOMPARE(toOutput.exitCode, 0);
    QCOMPARE(toOutput.out, catalogue({rows[0], rows[1], rows[3]}));
}

void TestDuplicates::writingFailsWithNothingWritten()
{
    const QList<Row> rows = {cover("#1", "a", "One"), cover("#2", "A", "one")};
    const QString out = m_folder.path(QStringLiteral("out.cat"));
    // The output exists beforehand with known content, so a failed run that had already emptied or
    // begun it would be noticed.
    writeAll(out, "kept");
    // A file cut short.
    writeAll(m_folder.path(QStringLiteral("cut.cat")), catalogue(rows).chopped(2));
    // Two bytes are missing from the last entry, so the damage shows only when the reading comes
    // to the end, after a whole entry has been read.
    const Run cut = cli({QStringLiteral("duplicates"), m_folder.path(QStringLiteral("cut.cat")),
                         QStringLiteral("-o"), out});
    QCOMPARE(cut.exitCode, 1);
    QVERIFY2(cut.err.contains("The file ends in entry 2 of 2"), cut.err);
    QCOMPARE(readAll(out), QByteArray("kept"));
    // Over its own input, which holds bytes after its last entry that writing would drop.
    const QString trailing = m_folder.path(QStringLiteral("trailing.cat"));
    writeAll(trailing, catalogue(rows) + "tail");
    // Input and output are the same file here, so the bytes after the last entry would exist
    // nowhere else once it is replaced. The run has to fail and leave them in place.
    const Run over = cli({QStringLiteral("duplicates"), trailing, QStringLiteral("-o"), trailing});
    QCOMPARE(over.exitCode, 1);
    QVERIFY2(over.err.contains("4 bytes after the last entry would be lost"), over.err);
    QCOMPARE(readAll(trailing), catalogue(rows) + "tail");
    // Elsewhere they are said to be left, as export says it.
    const Run elsewhere = cli({QStringLiteral("duplicates"), trailing, QStringLiteral("-o"), out});
    QCOMPARE(elsewhere.exitCode, 0);
    QVERIFY2(elsewhere.err.contains("4 bytes"), elsewhere.err);
    // The second row is a later one of the only group, so one entry is written, without the
    // trailing bytes.
    QCOMPARE(readAll(out), catalogue({rows[0]}));
}

// More rows than one range of a file holds, and than a pipe's reading keeps in memory: the
// groups cross the ranges, and a file and a pipe give the same.
void TestDuplicates::fileAndPipeGiveTheSameGroups_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("covers");
    // The two rows of each pair lie 30000 rows apart, such as #1 and #30001.
    QTest::newRow("pairs across ranges") << 60000 << 30000;
    QTest::newRow("every row one group") << 40000 << 1;
    // 13331 covers fit three times into 40000 with 7 rows over, so the first 7 covers have four
    // rows and the others three.
    QTest::newRow("many small groups") << 40000 << 13331;
}

void TestDuplicates::fileAndPipeGiveTheSameGroups()
{
    QFETCH(int, count);
    QFETCH(int, covers);
    QList<Row> rows = manyRows(count, covers);
    // Past what a pipe's reading keeps in memory.
    for (Row &row : rows)
        row[7] = QByteArray(450, 'r');
    const QByteArray bytes = catalogue(rows);
    // Makes sure that the input is really larger than what is kept in memory. If the limit were
    // raised above it, the test would fail here instead of quietly no longer covering that case.
    QVERIFY(bytes.size() > readings::CatalogueInput::keptInMemory);
    const QString a = m_folder.file(QStringLiteral("a.cat"), rows);
    // The ID column alone is enough for groupsOf() and keeps the long texts of the rows out of the
    // output.
    const QStringList tsv{QStringLiteral("duplicates"), QStringLiteral("--format"),
                          QStringLiteral("tsv"), QStringLiteral("--columns"), QStringLiteral("ID")};
    const Run fromFile = cli(tsv + QStringList{a});
    const Run fromPipe = cli(tsv + QStringList{QStringLiteral("-")}, bytes);
    QCOMPARE(fromFile.exitCode, 0);
    QCOMPARE(fromPipe.exitCode, 0);
    QVERIFY(groupsOf(fromFile.out) == manyGroups(count, covers));
    QVERIFY(fromPipe.out == fromFile.out);
    // The first `covers` rows hold the first row of every cover, so exactly these remain, in their
    // order.
    const Run once = cli({QStringLiteral("duplicates"), QStringLiteral("-"), QStringLiteral("-o"),
                          QStringLiteral("-")},
                         bytes);
    QCOMPARE(once.exitCode, 0);
    QVERIFY(once.out == catalogue(rows.first(covers)));
}

// A file cut, damaged or with a count that lies stops duplicates as it stops export, with the
// same message, and nothing is written.
void TestDuplicates::stopsWhereTheFileStops_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("row");
    // Each damage is tried once near the start and once near the end of the 20000 rows, so that
    // the failure comes both before and after most rows have been read.
    for (const char *damage : {"cut", "marker", "count", "trailing"}) {
        for (const int row : {1, 19999})
            QTest::addRow("%s at row %d", damage, row) << QString::fromLatin1(damage) << row;
    }
}

void TestDuplicates::stopsWhereTheFileStops()
{
    QFETCH(QString, damage);
    QFETCH(int, row);
    // With 10000 covers every row has exactly one partner. A run that succeeds therefore lists all
    // 20000 rows, which with the header gives the 20001 lines counted below.
    const QList<Row> rows = manyRows(20000, 10000);
    const QByteArray bytes = cataloguebytes::damaged(rows, damage.toLatin1(), row);
    const QString a = m_folder.path(QStringLiteral("a.cat"));
    writeAll(a, bytes);
    const QStringList csv{QStringLiteral("--format"), QStringLiteral("csv")};
    // The same bytes go in once as a file and once through standard input. Only for "-" are they
    // handed to the process.
    for (const QString &input : {a, QStringLiteral("-")}) {
        const QByteArray in = input == a ? QByteArray() : bytes;
        const Run exported =
            cli(QStringList{QStringLiteral("export")} + csv + QStringList{input}, in);
        // A pipe that goes on after its last entry is refused, a file's bytes there are left.
        QCOMPARE(exported.exitCode == 0, damage == QLatin1String("trailing") && input == a);
        // The export is the measure here: duplicates has to end with the same exit code and the
        // same message, whatever the damage.
        const Run found =
            cli(QStringList{QStringLiteral("duplicates")} + csv + QStringList{input}, in);
        QCOMPARE(found.exitCode, exported.exitCode);
        QCOMPARE(found.err, exported.err);
        // Groups are known only once the whole input has been read, so a run that fails must not
        // have put out a part of the listing.
        if (exported.exitCode != 0)
            QVERIFY(found.out.isEmpty());
        else
            QCOMPARE(found.out.count('\n'), 20001);
    }
}

void TestDuplicates::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    // None of the tests creates x.cat or y.cat. The errors have to come from the arguments alone.
    const QString x = QStringLiteral("x.cat");
    QTest::newRow("unknown column")
        << QStringList{QStringLiteral("--by"), QStringLiteral("Handle,Colour"), x}
        << QByteArray("--by: no column \"Colour\"");
    // Columns can be named by title or by number, counted from 0, so "Title" and "5" are the same
    // column. The message repeats the spelling that was given.
    QTest::newRow("a column twice")
        << QStringList{QStringLiteral("--by"), QStringLiteral("Title,5"), x}
        << QByteArray("--by names \"5\" twice");
    // The two options name different columns, so it is the repeated option that is refused and not
    // a repeated column.
    QTest::newRow("--by twice") << QStringList{QStringLiteral("--by"), QStringLiteral("Title"),
                                               QStringLiteral("--by"), QStringLiteral("ID"), x}
                                << QByteArray("--by is given more than once");
    // A row has the columns 0 to 7, so 9 is outside them.
    QTest::newRow("an unknown column to write")
        << QStringList{QStringLiteral("--columns"), QStringLiteral("9"), x}
        << QByteArray("--columns: no column \"9\"");
    QTest::newRow("format and -o") << QStringList{QStringLiteral("--format"), QStringLiteral("csv"),
                                                  QStringLiteral("-o"), QStringLiteral("y.cat"), x}
                                   << QByteArray("give --format or -o, not both");
    QTest::newRow("tellico") << QStringList{QStringLiteral("--format"), QStringLiteral("tellico"),
                                            x}
                             << QByteArray("no room for the groups");
    QTest::newRow("columns and -o")
        << QStringList{QStringLiteral("--columns"), QStringLiteral("ID"), QStringLiteral("-o"),
                       QStringLiteral("y.cat"), x}
        << QByteArray("-o writes whole entries");
    // No --format is given, and the default is not csv, so the delimiter has nothing to apply to.
    QTest::newRow("--delimiter but json")
        << QStringList{QStringLiteral("--delimiter"), QStringLiteral(";"), x}
        << QByteArray("--delimiter is for csv only");
    QTest::newRow("no file") << QStringList{} << QByteArray("duplicates");
}

void TestDuplicates::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const Run run = cli(QStringList{QStringLiteral("duplicates")} + arguments);
    // Wrong usage ends with 2, unlike the 1 for an input that cannot be read or written back.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err);
}

void TestDuplicates::helpNamesIt()
{
    // The line break and the two spaces tie the match to an entry in the list of commands, not to
    // the word somewhere in a sentence.
    QVERIFY(cli({QStringLiteral("--help")}).out.contains("\n  duplicates ["));
    const Run help = cli({QStringLiteral("duplicates"), QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(help.out.startsWith("Usage: tembrolia-cli duplicates [--by LIST]"), help.out);
}

// Rows whose keys share a hash are read again and their keys compared: only equal keys make a
// group, however the hashes collide, and the groups are those of a hash that does not.
void TestDuplicates::keysOfOneHashAreToldApart_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("covers");
    // Small enough to follow by hand: cover 0 has three rows and covers 1 and 2 have two each.
    // That gives 7 grouped rows, 3 groups and 4 later rows.
    QTest::newRow("a few rows") << 7 << 3;
    QTest::newRow("many ranges") << 50000 << 997;
    // No row has a partner, yet under oneHash() all 5000 collide, so every candidate must be
    // turned down.
    QTest::newRow("no two alike") << 5000 << 5000;
}

void TestDuplicates::keysOfOneHashAreToldApart()
{
    QFETCH(int, count);
    QFETCH(int, covers);
    const QString a = m_folder.file(QStringLiteral("a.cat"), manyRows(count, covers));
    const core::CodePage codePage("windows-1252");
    // The ordinary hash comes first, and the two colliding ones have to give the very same
    // results.
    for (const readings::DuplicateKey::Hash hash :
         {&readings::DuplicateKey::keyHash, &oneHash, &lengthHash}) {
        // The input is opened anew for each hash, so no reading depends on where the one before it
        // stopped.
        readings::CatalogueInput input(a);
        const readings::DuplicateKey key(codePage, readings::DuplicateKey::defaultColumns(), hash);
        const readings::DuplicateRows found(input, key);
        QCOMPARE(found.rows(), qint64(count));
        // In this table `count` is either at least twice `covers`, where all rows are grouped, or
        // equal to it, where none is.
        const qint64 grouped = count > covers ? count : 0;
        QCOMPARE(found.grouped(), grouped);
        QCOMPARE(found.groups(), count > covers ? qint64(covers) : 0);
        // Each group has one first row, and all its other rows are later ones.
        QCOMPARE(found.later(), grouped - found.groups());
        QByteArrayList groups;
        // `r` counts all rows, while `i` counts only the grouped ones, which is how groupOf()
        // numbers them. It may therefore advance only where isGrouped() is true. The first
        // `covers` rows are the first of their covers, so a grouped row is a later one exactly
        // from row `covers` on.
        for (qint64 r = 0, i = 0; r < found.rows(); ++r) {
            QCOMPARE(found.isLater(r), found.isGrouped(r) && r >= covers);
            if (found.isGrouped(r))
                groups << QByteArray::number(found.groupOf(i++)) + " #" + QByteArray::number(r + 1);
        }
        QVERIFY(groups == (count > covers ? manyGroups(count, covers) : QByteArrayList{}));
    }
}

// Python groups the CSV export by the key it folds with unicodedata and casefold, and finds
// the groups duplicates finds, in a code page's letters with accents, case and spacing.
void TestDuplicates::agreesWithPython()
{
    if (!hasPython())
        QSKIP("no python3");
    // windows-1252 spellings of a few covers, and a few of other covers like them.
    const QList<QByteArray> handles = {"Zorro",
                                       "ZORRO",
                                       "zo rro",
                                       "Z\xf6rro",
                                       "Ka",
                                       "k.a.",
                                       "\xc6sir",
                                       "AEsir",
                                       "Stra\xdf"
                                       "e",
                                       "STRASSE",
                                       "Strase"};
    // The last two titles fold to nothing, and "cafes" is close to another cover but not the same.
    const QList<QByteArray> titles = {"\xdc"
                                      "ber Nacht",
                                      "uber nacht",
                                      "\xdc"
                                      "BER-NACHT!",
                                      "Uber  Nacht",
                                      "Caf\xe9",
                                      "CAFE",
                                      "Ca f\xe9?",
                                      "cafes",
                                      "\xc0 la carte",
                                      "a la carte",
                                      "",
                                      "--"};
    QList<Row> rows;
    // The seed is fixed, so each run builds the same rows and a failure can be repeated. The
    // unsigned arithmetic wraps around at 32 bits, as such a generator needs.
    quint32 state = 1997;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        // The low bits of a generator like this repeat after a few steps, so the choices are taken
        // from higher ones, and from different places for handle and title.
        const QByteArray &handle = handles[(state >> 8) % handles.size()];
        const QByteArray &title = titles[(state >> 20) % titles.size()];
        // Every 17th row has no handle. Where its title is empty or "--" as well, the whole key is
        // empty and the row must not be grouped.
        rows.append(cover("#" + QByteArray::number(i + 1), i % 17 == 0 ? "" : handle, title));
    }
    const QString a = m_folder.file(QStringLiteral("a.cat"), rows);
    const QStringList cp{QStringLiteral("--codepage"), QStringLiteral("windows-1252"),
                         QStringLiteral("--format"), QStringLiteral("csv")};
    const QString exported = m_folder.path(QStringLiteral("a.csv"));
    const QString listed = m_folder.path(QStringLiteral("listed.csv"));
    // The third argument names the file that takes the output, which the Python script then opens
    // by its path.
    QCOMPARE(
        cli(QStringList{QStringLiteral("export")} + cp + QStringList{a}, {}, exported).exitCode, 0);
    QCOMPARE(
        cli(QStringList{QStringLiteral("duplicates")} + cp + QStringList{a}, {}, listed).exitCode,
        0);
    QProcess python;
    // The script decomposes letters and drops the combining marks, spells out Æ, which has no
    // decomposition, and leaves ß to casefold(), which makes it "ss". Without spaces and
    // punctuation "ÜBER-NACHT!" becomes "ubernacht". setdefault() numbers a group when its first
    // row comes by. Exit code 3 means different groups, while an uncaught Python exception ends
    // with 1.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import csv, sys, unicodedata\n"
             "def fold(text):\n"
             "    text = unicodedata.normalize('NFD', text)\n"
             "    text = ''.join(c for c in text if unicodedata.category(c) != 'Mn')\n"
             "    text = unicodedata.normalize('NFC', text).replace('\\u00c6', 'AE')\n"
             "    text = text.replace('\\u00e6', 'ae').casefold()\n"
             "    return ''.join(c for c in text\n"
             "                   if not c.isspace() and not "
             "unicodedata.category(c).startswith('P'))\n"
             "rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
             "keys = [(fold(r['Handle']), fold(r['Title'])) for r in rows]\n"
             "sizes = {}\n"
             "for k in keys:\n"
             "    sizes[k] = sizes.get(k, 0) + 1\n"
             "numbers = {}\n"
             "expected = []\n"
             "for r, k in zip(rows, keys):\n"
             "    if k == ('', '') or sizes[k] < 2:\n"
             "        continue\n"
             "    numbers.setdefault(k, len(numbers) + 1)\n"
             "    expected.append([str(numbers[k]), r['ID']])\n"
             "listed = [[r['Group'], r['ID']] for r in\n"
             "          csv.DictReader(open(sys.argv[2], newline='', encoding='utf-8'))]\n"
             "print(len(expected), len(numbers))\n"
             "sys.exit(0 if listed == expected else 3)\n"),
         exported, listed});
    // This also fails if python3 could not be started or takes longer than a minute.
    QVERIFY(python.waitForFinished(60000));
    // The error output is added so that a traceback appears in the message of a failed check. On
    // success the text is two numbers, the grouped rows and the groups, and the last check reads
    // the second.
    const QByteArray said = python.readAllStandardOutput() + python.readAllStandardError();
    QVERIFY2(python.exitCode() == 0, said);
    // Enough groups to say something.
    QVERIFY2(said.split(' ').value(1).trimmed().toInt() > 20, said);
}

// Starts a QCoreApplication, so the tests need no display. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDuplicates)
#include "test_duplicates.moc"
