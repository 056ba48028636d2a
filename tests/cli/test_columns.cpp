// export's and find's --columns, and stats' --by of any column with --split, through the real
// tembrolia-cli.

#include "support/cataloguebytes.h"
#include "support/clirun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Row = cataloguebytes::Row;
using Counts = QMap<QString, qint64>; // "" for none
// Runs the command-line program on catalogues of generated rows and checks the columns it writes,
// the option errors it reports and the counts it gives. The expected values come from the same
// rows: rowNumber makes them, write puts them in a fresh directory, and the tests either pipe in
// the same bytes or pass the path. For column choice, the output with every column is the
// reference: tableOf turns both outputs into cells and picked selects from the full one. For
// counting, the expected numbers are worked out once in C++ from the rows and once by Python from
// the program's own CSV export, and countsOf brings the program's JSON into the same Counts shape.
Q_DECLARE_METATYPE(Counts)

namespace {

// Rows with what each format must quote or escape, texts "----" and empty, groups between
// separators with spaces around them, a group twice in one text, and zero bytes.
Row rowNumber(int i)
{
    // The lists have different lengths and are stepped through with separate remainders, so their
    // values meet in many combinations. "ka" and "Ka" differ only in case and must stay two values
    // when counted. \xE9 is the same letter in windows-1252 and in Latin-1, which lets the tests
    // decode with fromLatin1.
    static const QByteArray handles[] = {"ka", "Ka", "", "----", "z,orro", "qu\"ote", "Dr\xE9"};
    static const QByteArray groups[] = {"Fairlight / Razor 1911",
                                        "Razor 1911",
                                        "Fairlight",
                                        "",
                                        "----",
                                        " Fairlight  /  / Paradox ",
                                        "Paradox/Razor 1911",
                                        "Triad / Triad",
                                        "Triad / ----"};
    static const QByteArray names[] = {"Jan Kowal", "", "Ren\xE9"};
    static const QByteArray countries[] = {"Poland", "Sweden", "", "Czech Republic"};
    static const QByteArray titles[] = {"line\nbreak", "tab\there", "<b>&amp;", "=SUM(1)", "a;b"};
    static const QByteArray dates[] = {"1997/05/--", "1996/--/--", "----/--/--",
                                       "",           "1997/05/02", "2001"};
    // Multiples of 50 all take the ID "#1", which row 1 has as well. Among 9000 rows that makes
    // "#1" occur 181 times and leaves 8820 different IDs, so counting by ID has both a repeated
    // value and a long list of single ones.
    Row row = {"#" + QByteArray::number(i % 50 == 0 ? 1 : i),
               handles[i % 7],
               groups[i % 9],
               names[i % 3],
               countries[i % 4],
               i % 13 < 5 ? titles[i % 13] : "Cover " + QByteArray::number(i % 13),
               dates[i % 6],
               i % 11 == 0 ? QByteArray("back\\slash") : QByteArray()};
    // This comes after the backslash text and replaces it where both apply, as in rows 0 and 187.
    // The length 10 is given because a QByteArray built from the literal alone would end at the
    // zero byte.
    if (i % 17 == 0)
        row[7] = QByteArray("zero\0after", 10);
    return row;
}

// More rows than a range holds, so that the rows are laid out on several threads.
const int rowCount = 9000;

// Builds the same rows on every call, so a test can write them to a file, pipe them and count them
// in separate calls and still be talking about one catalogue.
QList<Row> someRows()
{
    QList<Row> rows;
    for (int i = 0; i < rowCount; ++i)
        rows.append(rowNumber(i));
    return rows;
}

// A cell's text as the program sees it: up to its first zero byte.
QByteArray cellOf(const QByteArray &text)
{
    // For "zero\0after" the zero is at index 4, so the result is "zero". Text without a zero byte
    // comes back whole.
    const qsizetype zero = text.indexOf('\0');
    return zero < 0 ? text : text.first(zero);
}

// A format's output as lines of cells, the header first, each cell as the format wrote it.
QList<QStringList> tableOf(const QString &format, const QByteArray &bytes, const QString &folder)
{
    // Escapes are left in place for TSV, JSON and HTML, so two tables can only be compared when
    // they come from the same format. A CSV that cannot be stored or read gives an empty table,
    // which the caller's size check turns into a failure.
    QList<QStringList> table;
    const QString text = QString::fromUtf8(bytes);
    if (format == QLatin1String("tsv")) {
        QStringList lines = text.split(QLatin1Char('\n'));
        // Text that ends in a line break splits into one more, empty piece, which would otherwise
        // count as a row with a single cell.
        if (lines.last().isEmpty())
            lines.removeLast();
        for (const QString &line : lines)
            table.append(line.split(QLatin1Char('\t')));
    } else if (format == QLatin1String("csv")) {
        // Python's csv module reads it, not the test.
        const QString file = folder + QStringLiteral("/out.csv");
        // Opening with WriteOnly empties the file first, so the second call in a test replaces the
        // first call's CSV. That is harmless because the earlier table has already been read into
        // memory.
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
        // Closing flushes what QFile still buffers, so Python reads the complete file.
        out.close();
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "rows = list(csv.reader(open(sys.argv[1], newline='', "
                                     "encoding='utf-8')))\n"
                                     "sys.stdout.write(json.dumps(rows))"),
                      file});
        // A script that raises an exception exits with a nonzero code, so unreadable CSV ends here
        // instead of yielding a partial table.
        if (!python.waitForFinished(60000) || python.exitCode() != 0)
            return {};
        for (const QJsonValue &row :
             QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
            QStringList cells;
            for (const QJsonValue &cell : row.toArray())
                cells.append(cell.toString());
            table.append(cells);
        }
    } else if (format == QLatin1String("json")) {
        // The keys are matched in the text because QJsonObject sorts its keys, which would hide
        // the column order being tested. The value part accepts a backslash with any character
        // after it, so an escaped quote does not end the value.
        static const QRegularExpression pair(
            QStringLiteral("\"([a-z_]+)\": \"((?:[^\"\\\\]|\\\\.)*)\""));
        bool header = true;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            // Skips the lines that hold the array's brackets; an object is expected to start its
            // own line.
            if (!line.startsWith(QLatin1Char('{')))
                continue;
            QStringList keys;
            QStringList cells;
            for (const QRegularExpressionMatch &m : pair.globalMatch(line)) {
                keys.append(m.captured(1));
                cells.append(m.captured(2));
            }
            // JSON has no header line, so the keys of the first object stand in for one. Without
            // this the JSON table would not show which columns were named.
            if (header)
                table.append(keys);
            header = false;
            table.append(cells);
        }
    } else {
        static const QRegularExpression th(QStringLiteral("<th>(.*?)</th>"));
        // The dot must match line breaks too, since a title such as "line\nbreak" may put one
        // inside a cell. The lazy match stops at the first row end, so two rows are not taken as
        // one.
        static const QRegularExpression tr(QStringLiteral("<tr><td>(.*?)</td></tr>"),
                                           QRegularExpression::DotMatchesEverythingOption);
        QStringList header;
        for (const QRegularExpressionMatch &m : th.globalMatch(text))
            header.append(m.captured(1));
        table.append(header);
        for (const QRegularExpressionMatch &m : tr.globalMatch(text))
            table.append(m.captured(1).split(QStringLiteral("</td><td>")));
    }
    return table;
}

// Builds the expected table by taking the given column indexes from every line, header included,
// in the order given. For {7, 3, 6} a line of eight cells becomes its eighth, fourth and seventh
// cell.
QList<QStringList> picked(const QList<QStringList> &table, const QList<int> &columns)
{
    QList<QStringList> chosen;
    for (const QStringList &line : table) {
        QStringList cells;
        // A line that is too short gets a marker cell, so the comparison fails with a readable
        // difference instead of reading past the end of the list.
        for (const int c : columns)
            cells.append(c < line.size() ? line[c] : QStringLiteral("<missing>"));
        chosen.append(cells);
    }
    return chosen;
}

// The value of a field as stats counts it: "----" and empty are none.
QString valueOf(const QByteArray &text)
{
    // The text is cut at the zero byte before it is compared, as the cut text is what counts. Only
    // exactly "----" becomes none, so the date "----/--/--" remains a value of its own. A null
    // QString and an empty one are equal as map keys, so both kinds of none land in one count.
    const QByteArray cell = cellOf(text);
    return cell == "----" ? QString() : QString::fromLatin1(cell);
}

// The counts stats --format json wrote for its one field.
Counts countsOf(const QByteArray &json)
{
    Counts counts;
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // Takes whatever key is not "entries" as the counted field, so the caller need not know what
    // the program calls it. Output that is not a JSON object gives empty counts and then fails the
    // comparison.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("entries"))
            continue;
        // A value that is not a string reads as an empty one, which puts it under the key for
        // none.
        for (const QJsonValue &value : it.value().toArray())
            counts[value[QLatin1String("value")].toString()] +=
                value[QLatin1String("count")].toInteger();
    }
    return counts;
}

// Lets the tests that need Python be skipped where it is not installed, instead of failing for a
// reason unrelated to the program.
bool hasPython()
{
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data supplies the rows for the slot
// without that ending, and init runs again before each of those rows.
class TestColumns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void writesTheChosenColumns_data();
    void writesTheChosenColumns();
    void refusesWhatCannotBeWritten_data();
    void refusesWhatCannotBeWritten();

    void statsCountsByAnyColumn_data();
    void statsCountsByAnyColumn();
    void statsAgreesWithPython_data();
    void statsAgreesWithPython();

private:
    // Returns the path of the catalogue written, or an empty string on failure; the callers check
    // that before they start the program.
    QString write(const QList<Row> &rows);

    // Holds the directory of the current data row. Replacing it deletes the previous directory
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestColumns::initTestCase()
{
    // Set once before any test runs, so that the program started later reads bytes above 127, such
    // as \xE9, in the code page the expected values assume.
    qputenv("TEMBROLIA_CODEPAGE", "windows-1252");
}

void TestColumns::init()
{
    // A new directory for each data row keeps leftovers out. The check that no out.cat exists
    // would mean little if an earlier row could have left one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestColumns::write(const QList<Row> &rows)
{
    const QString path = m_dir->filePath(QStringLiteral("covers.cat"));
    QFile file(path);
    const QByteArray bytes = cataloguebytes::file(rows);
    // A short write counts as failure. On success the QFile is closed when the function returns,
    // so the bytes are on disk before the caller passes the path on.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// ---- --columns

void TestColumns::writesTheChosenColumns_data()
{
    QTest::addColumn<QStringList>("command"); // before the options and the file
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QList<int>>("chosen");

    // Each choice pairs the text of the option with the indexes it should select. Between them
    // they cover titles, indexes mixed with a title, a title in lower case, and all eight columns
    // in another order.
    const QList<std::pair<QString, QList<int>>> choices = {
        {QStringLiteral("ID,Handle,Title"), {0, 1, 5}},
        {QStringLiteral("7,3,Date"), {7, 3, 6}},
        {QStringLiteral("title"), {5}},
        {QStringLiteral("Group(s),ID,Handle,real name,Country,Title,Date,Additional remarks"),
         {2, 0, 1, 3, 4, 5, 6, 7}},
    };
    // Among the generated titles only the "Cover" ones contain an "o", which is 5536 of the 9000
    // rows. The find rows thus combine a real selection of rows with the selection of columns and
    // still leave a large table.
    const QList<std::pair<QString, QStringList>> commands = {
        {QStringLiteral("export"), {QStringLiteral("export")}},
        {QStringLiteral("find"),
         {QStringLiteral("find"), QStringLiteral("--where"), QStringLiteral("Title~o")}},
    };
    // Four formats, two commands, two kinds of input and four choices give 64 data rows, each with
    // its own name so that a failure points to one combination.
    for (const QString &format : {QStringLiteral("json"), QStringLiteral("csv"),
                                  QStringLiteral("tsv"), QStringLiteral("html")}) {
        for (const auto &[name, command] : commands) {
            for (const bool pipe : {false, true}) {
                for (const auto &[columns, chosen] : choices) {
                    QTest::addRow("%s %s %s %s", qPrintable(name), qPrintable(format),
                                  pipe ? "pipe" : "file", qPrintable(columns))
                        << command << pipe << format << columns << chosen;
                }
            }
        }
    }
}

// The columns chosen are those of every column, picked in their order.
void TestColumns::writesTheChosenColumns()
{
    QFETCH(QStringList, command);
    QFETCH(bool, pipe);
    QFETCH(QString, format);
    QFETCH(QString, columns);
    QFETCH(QList<int>, chosen);
    if (format == QLatin1String("csv") && !hasPython())
        QSKIP("python3 reads the CSV");
    const QList<Row> rows = someRows();
    const QString path = write(rows);
    QVERIFY(!path.isEmpty());
    // For piped input the bytes are handed to cli and "-" takes the place of the path; otherwise
    // the input stays empty.
    const QByteArray input = pipe ? cataloguebytes::file(rows) : QByteArray();
    const QString file = pipe ? QStringLiteral("-") : path;

    // The run without --columns is the reference for the second run, which differs only in that
    // option. Both must succeed before their outputs are compared.
    const Run every = cli(command + QStringList{QStringLiteral("--format"), format, file}, input);
    QCOMPARE(every.exitCode, 0);
    const Run some = cli(command + QStringList{QStringLiteral("--format"), format,
                                               QStringLiteral("--columns"), columns, file},
                         input);
    QCOMPARE(some.err, QByteArray());
    QCOMPARE(some.exitCode, 0);
    const QList<QStringList> all = tableOf(format, every.out, m_dir->path());
    // Without this check two empty tables, for example from output that could not be parsed, would
    // compare equal and pass. The next check makes sure that the reference has all eight columns,
    // as picked relies on their indexes.
    QVERIFY(all.size() > 1000);
    QCOMPARE(all.first().size(), 8);
    QCOMPARE(tableOf(format, some.out, m_dir->path()), picked(all, chosen));
    // What frames the rows is the same.
    if (format == QLatin1String("html")) {
        // The tail is taken from the last "</tbody>" and the head up to "<table>". The column
        // headings and rows in between are left out, since they are meant to differ.
        QVERIFY(some.out.endsWith(every.out.sliced(every.out.lastIndexOf("</tbody>"))));
        QCOMPARE(some.out.first(some.out.indexOf("<table>")),
                 every.out.first(every.out.indexOf("<table>")));
    }
    if (format == QLatin1String("json")) {
        // tableOf looks only at lines that start with a brace, so the brackets and the end of the
        // last object need their own check.
        QVERIFY(some.out.startsWith("[\n{"));
        QVERIFY(some.out.endsWith("}\n]\n"));
    }
}

void TestColumns::refusesWhatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments"); // the file follows
    QTest::addColumn<QByteArray>("message");

    // Most messages are given only in part, because the test looks for them anywhere in the error
    // output.
    const QString c = QStringLiteral("--columns");
    QTest::newRow("unknown") << QStringList{QStringLiteral("export"), c,
                                            QStringLiteral("ID,Artist")}
                             << QByteArray("export: --columns: no column \"Artist\"");
    QTest::newRow("index past 7") << QStringList{QStringLiteral("export"), c, QStringLiteral("8")}
                                  << QByteArray("no column \"8\"");
    QTest::newRow("empty between commas")
        << QStringList{QStringLiteral("export"), c, QStringLiteral("ID,,Title")}
        << QByteArray("no column \"\"");
    // An empty option value is still an argument of its own, and is expected to be read as one
    // column with an empty name, not as no choice at all.
    QTest::newRow("empty") << QStringList{QStringLiteral("export"), c, QString()}
                           << QByteArray("no column \"\"");
    QTest::newRow("twice") << QStringList{QStringLiteral("export"), c,
                                          QStringLiteral("Title,ID,title")}
                           << QByteArray("export: --columns names \"title\" twice");
    // Title is column 5, so a title and an index can name the same column. The message is expected
    // to quote the second mention as it was typed, here "5".
    QTest::newRow("twice by index")
        << QStringList{QStringLiteral("find"), QStringLiteral("--where"), QStringLiteral("ID~1"), c,
                       QStringLiteral("Title,5")}
        << QByteArray("find: --columns names \"5\" twice");
    QTest::newRow("option twice") << QStringList{QStringLiteral("export"), c, QStringLiteral("ID"),
                                                 c, QStringLiteral("Title")}
                                  << QByteArray("--columns is given more than once");
    QTest::newRow("tellico") << QStringList{QStringLiteral("export"), QStringLiteral("--format"),
                                            QStringLiteral("tellico"), c, QStringLiteral("ID")}
                             << QByteArray("export: --columns is for json, csv, tsv and html");
    QTest::newRow("find tellico") << QStringList{QStringLiteral("find"),
                                                 QStringLiteral("--where"),
                                                 QStringLiteral("ID~1"),
                                                 QStringLiteral("--format"),
                                                 QStringLiteral("tellico"),
                                                 c,
                                                 QStringLiteral("ID")}
                                  << QByteArray("find: --columns is for json, csv, tsv and html");
    // "OUT" is a placeholder: the directory for a data row does not exist yet when the table of
    // rows is built, so the test puts in the real path later.
    QTest::newRow("find -o") << QStringList{QStringLiteral("find"), QStringLiteral("--where"),
                                            QStringLiteral("ID~1"), c,
                                            QStringLiteral("ID"),   QStringLiteral("-o"),
                                            QStringLiteral("OUT")}
                             << QByteArray("find: --columns is for the text formats");
    QTest::newRow("split without by")
        << QStringList{QStringLiteral("stats"), QStringLiteral("--split"), QStringLiteral("/")}
        << QByteArray("stats: --split needs --by");
    QTest::newRow("split of spaces")
        << QStringList{QStringLiteral("stats"), QStringLiteral("--by"), QStringLiteral("Group(s)"),
                       QStringLiteral("--split"), QStringLiteral("  ")}
        << QByteArray("stats: --split takes a separator other than spaces");
    // U+0416 is a Cyrillic letter with no place in windows-1252, so no text of the catalogue could
    // contain this separator.
    QTest::newRow("split the code page lacks")
        << QStringList{QStringLiteral("stats"), QStringLiteral("--by"), QStringLiteral("Group(s)"),
                       QStringLiteral("--split"), QStringLiteral("\u0416")}
        << QByteArray("cannot hold it");
    QTest::newRow("by unknown") << QStringList{QStringLiteral("stats"), QStringLiteral("--by"),
                                               QStringLiteral("Artist")}
                                << QByteArray("stats: --by takes country, year, group, handle, "
                                              "or a column title such as Title or an index from "
                                              "0 to 7, not \"Artist\"");
}

// A usage error names what is wrong, exits 2 and writes nothing.
void TestColumns::refusesWhatCannotBeWritten()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const QString path = write({rowNumber(1), rowNumber(2)});
    QVERIFY(!path.isEmpty());
    // The arguments are a fetched copy, so changing them here does not affect the data table.
    for (QString &argument : arguments) {
        if (argument == QLatin1String("OUT"))
            argument = m_dir->filePath(QStringLiteral("out.cat"));
    }
    const Run run = cli(arguments + QStringList{path});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains(message), run.err.constData());
    // Matters for the row with -o: an error reported only after the output was created would still
    // fail here.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("out.cat"))));
}

// ---- stats --by and --split

void TestColumns::statsCountsByAnyColumn_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Counts>("expected");

    const QList<Row> rows = someRows();
    // Counts whole cells: each row adds one to exactly one value, so the counts add up to the
    // number of rows.
    const auto byColumn = [&](int column) {
        Counts counts;
        for (const Row &row : rows)
            ++counts[valueOf(row[column])];
        return counts;
    };
    // Counts each row once for every different part of its cell. With " / ", the text " Fairlight
    // /  / Paradox " gives Fairlight, an empty part that is dropped, and Paradox. "Triad / Triad"
    // adds one to Triad, not two, and "Paradox/Razor 1911" stays whole because its slash has no
    // spaces around it.
    const auto bySplit = [&](int column, const QByteArray &separator) {
        Counts counts;
        for (const Row &row : rows) {
            QStringList parts;
            const QByteArray text = cellOf(row[column]);
            qsizetype from = 0;
            // The comparison includes the end of the text, so an empty cell or one that ends in
            // the separator still yields its last, empty part. The loop ends because from moves
            // past the separator each time, which requires a separator that is not empty.
            while (from <= text.size()) {
                qsizetype to = text.indexOf(separator, from);
                if (to < 0)
                    to = text.size();
                QByteArray bytes = text.mid(from, to - from);
                while (bytes.startsWith(' ') || bytes.startsWith('\t'))
                    bytes.remove(0, 1);
                while (bytes.endsWith(' ') || bytes.endsWith('\t'))
                    bytes.chop(1);
                const QString part = QString::fromLatin1(bytes);
                from = to + separator.size();
                // The part is trimmed before these checks, so spaces around "----" or around a
                // repeated name do not make it a different value.
                if (!part.isEmpty() && part != QLatin1String("----") && !parts.contains(part))
                    parts.append(part);
            }
            // A row with no usable part is still counted, once, under none.
            if (parts.isEmpty())
                parts.append(QString());
            for (const QString &part : parts)
                ++counts[part];
        }
        return counts;
    };
    const char *titles[] = {"ID",      "Handle", "Group(s)", "Real name",
                            "Country", "Title",  "Date",     "Additional remarks"};
    for (int c = 0; c < 8; ++c) {
        QTest::addRow("%s", titles[c])
            << QStringList{QStringLiteral("--by"), QString::fromLatin1(titles[c])} << byColumn(c);
        QTest::addRow("index %d", c)
            << QStringList{QStringLiteral("--by"), QString::number(c)} << byColumn(c);
    }
    QTest::newRow("country") << QStringList{QStringLiteral("--by"), QStringLiteral("country")}
                             << byColumn(4);
    QTest::newRow("group") << QStringList{QStringLiteral("--by"), QStringLiteral("group")}
                           << byColumn(2);
    QTest::newRow("handle") << QStringList{QStringLiteral("--by"), QStringLiteral("handle")}
                            << byColumn(1);
    // The year is the first four characters of the date. The six dates occur 1500 times each, so
    // 1997 gets 3000, 1996 and 2001 get 1500 each, and none gets 3000 from "----/--/--" and the
    // empty date together.
    Counts years;
    for (const Row &row : rows) {
        const QByteArray year = row[6].left(4);
        ++years[year == "----" ? QString() : QString::fromLatin1(year)];
    }
    QTest::newRow("year") << QStringList{QStringLiteral("--by"), QStringLiteral("year")} << years;
    QTest::newRow("groups split at \" / \"")
        << QStringList{QStringLiteral("--by"), QStringLiteral("Group(s)"),
                       QStringLiteral("--split"), QStringLiteral(" / ")}
        << bySplit(2, " / ");
    QTest::newRow("group split at \"/\"")
        << QStringList{QStringLiteral("--by"), QStringLiteral("group"), QStringLiteral("--split"),
                       QStringLiteral("/")}
        << bySplit(2, "/");
    QTest::newRow("title split at \";\"")
        << QStringList{QStringLiteral("--by"), QStringLiteral("5"), QStringLiteral("--split"),
                       QStringLiteral(";")}
        << bySplit(5, ";");
    QTest::newRow("handle split at \",\"")
        << QStringList{QStringLiteral("--by"), QStringLiteral("Handle"), QStringLiteral("--split"),
                       QStringLiteral(",")}
        << bySplit(1, ",");
}

// Every value, counted as the test counts it from the rows it wrote.
void TestColumns::statsCountsByAnyColumn()
{
    QFETCH(QStringList, options);
    QFETCH(Counts, expected);
    const QString path = write(someRows());
    QVERIFY(!path.isEmpty());
    for (const bool pipe : {false, true}) {
        // The limit of 100000 is above the number of different values the 9000 rows can produce,
        // so --top cuts nothing off and the whole map can be compared.
        const Run run = cli(QStringList{QStringLiteral("stats")} + options +
                                QStringList{QStringLiteral("--top"), QStringLiteral("100000"),
                                            QStringLiteral("--format"), QStringLiteral("json"),
                                            pipe ? QStringLiteral("-") : path},
                            pipe ? cataloguebytes::file(someRows()) : QByteArray());
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(countsOf(run.out), expected);
        // Highest first.
        const QJsonObject object = QJsonDocument::fromJson(run.out).object();
        // The two members are the entries and the one counted field. countsOf depends on this,
        // since it would add up the values of several fields in one map.
        QCOMPARE(object.size(), 2);
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A row adds at most one to any value, so the number of rows is an upper bound for the
            // first count. The entries member is no array and gives the inner loop nothing to do.
            qint64 before = rowCount;
            for (const QJsonValue &value : it.value().toArray()) {
                QVERIFY(value[QLatin1String("count")].toInteger() <= before);
                before = value[QLatin1String("count")].toInteger();
            }
        }
    }
}

void TestColumns::statsAgreesWithPython_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("split"); // empty for none

    // These names serve both as the --by argument and as the key into Python's rows, so they must
    // match the CSV header exactly.
    for (const char *column : {"ID", "Handle", "Group(s)", "Real name", "Country", "Title", "Date",
                               "Additional remarks"})
        QTest::addRow("%s", column) << QString::fromLatin1(column) << QString();
    QTest::newRow("Group(s) split") << QStringLiteral("Group(s)") << QStringLiteral(" / ");
}

// Python's csv module, counting over the CSV export, finds the counts stats finds.
void TestColumns::statsAgreesWithPython()
{
    QFETCH(QString, column);
    QFETCH(QString, split);
    if (!hasPython())
        QSKIP("no python3");
    const QString path = write(someRows());
    QVERIFY(!path.isEmpty());
    const QString csv = m_dir->filePath(QStringLiteral("covers.csv"));
    // The export goes to a file named by the last argument of cli, and Python then reads that
    // file.
    QCOMPARE(
        cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"), path}, {},
            csv)
            .exitCode,
        0);
    QProcess python;
    // Each row's parts form a set, so the counter adds one per different part. When nothing but
    // empty and "----" was found, the set is empty and the set holding the empty string replaces
    // it. Strip is limited to spaces and tabs, as in the C++ count. The JSON written is plain
    // ASCII with escapes, so the locale does not affect the result.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import collections, csv, json, sys\n"
             "counts = collections.Counter()\n"
             "for row in csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
             "    text = row[sys.argv[2]]\n"
             "    if sys.argv[3]:\n"
             "        parts = {p.strip(' \\t') for p in text.split(sys.argv[3])}\n"
             "        parts = parts - {'', '----'} or {''}\n"
             "    else:\n"
             "        parts = {'' if text == '----' else text}\n"
             "    counts.update(parts)\n"
             "sys.stdout.write(json.dumps(counts))"),
         csv, column, split});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    Counts expected;
    const QJsonObject counted = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (auto it = counted.begin(); it != counted.end(); ++it)
        expected[it.key()] = it.value().toInteger();

    QStringList options{QStringLiteral("stats"), QStringLiteral("--by"), column};
    // The option is added only for a real separator, matching the script, which splits only when
    // its third argument is not empty.
    if (!split.isEmpty())
        options << QStringLiteral("--split") << split;
    const Run run =
        cli(options + QStringList{QStringLiteral("--top"), QStringLiteral("100000"),
                                  QStringLiteral("--format"), QStringLiteral("json"), path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(countsOf(run.out), expected);
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestColumns)
#include "test_columns.moc"
