/*
 * Runs the command-line program as a child process and judges it from outside: by its exit code,
 * its two output streams and the files it leaves. Most tests take one path: rows go through
 * catalogueBytes into a file in a temporary folder, cli() runs a command on it, and the result is
 * compared with literal bytes or read back with catalogueRows. Slots ending in _data fill a table
 * of cases for the slot of the same name. Exit code 0 stands for success, 2 for wrong usage, and 1
 * for input or output that fails, save that diff answers a failed reading with 2. A few tests
 * change the child before it starts, to give it closed streams, a terminal or a full disk.
 */
#include "core/codepage.h"
#include "core/rowmodel.h"
#include "support/cataloguebytes.h"
#include "support/clirun.h"
#include "support/faultyfilesystem.h"
#include "support/files.h"
#include "support/savetargets.h"
#include "tembroliaversion.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

using Row = QList<QByteArray>;

namespace {

// Rows may be given short: the columns left out are written as empty texts, one zero byte each. So
// {"#00001", "a"} takes 7 + 2 + 6 = 15 bytes after the file's four-byte count, a sum the
// truncation tests rely on. Reading such a row back gives eight columns, so a comparison by rows
// has to fill the short ones up first.
QByteArray catalogueBytes(const QList<Row> &rows)
{
    return cataloguebytes::file(rows);
}

// The rows of a catalogue that the companion wrote, read by the layout alone.
QList<Row> catalogueRows(const QByteArray &bytes)
{
    // The reader gives no value for bytes that break the layout. They become one row of one
    // telling text, so that a comparison fails and prints that text, instead of the test reading
    // an empty optional.
    const std::optional<QList<Row>> rows = cataloguebytes::rows(bytes);
    return rows ? *rows : QList<Row>{{"<not a catalogue in the layout>"}};
}

// The lines of check's report on repeats of entry numbers.
QByteArrayList repeatLines(const QByteArray &out)
{
    // A line counts if the word stands anywhere in it, the quoted ID included. IDs in tests that
    // use this must therefore not hold the word themselves. The lines keep the order of the
    // report, so callers compare order as well as content.
    QByteArrayList found;
    for (const QByteArray &line : out.split('\n')) {
        if (line.contains("repeats"))
            found.append(line);
    }
    return found;
}

// The line check reports for an entry whose ID repeats that of entry `first`.
QByteArray repeatLine(const QByteArray &entry, const QByteArray &id, const QByteArray &first)
{
    // The ID is put in as it is. This fits IDs that check quotes unchanged: at most 60 characters,
    // with no control character and no backslash. Tests with longer IDs build the expected line
    // themselves.
    return "entry " + entry + " (\"" + id + "\"): the entry number repeats that of entry " + first;
}

// Turns a text into the single bytes of windows-1250, as a catalogue under that code page holds
// it: "Łódź" becomes A3 F3 64 9F. The callers pass letters which that page holds; others would be
// lost before the program saw them.
QByteArray central(const QString &text)
{
    return core::CodePage("windows-1250").fromUnicode(text);
}

// The texts a round trip must carry unchanged under windows-1250.
QList<Row> trickyRows()
{
    // Every byte but zero, which import refuses in a text. The bytes that windows-1250 assigns to
    // no character are among them, so a round trip is lossless only if the program carries those
    // through Unicode and back too.
    QByteArray everyByte;
    // The counter is an int because it has to reach 256 to end the loop; an unsigned char would
    // wrap to 0 and go on for ever.
    for (int b = 1; b < 256; ++b)
        everyByte.append(static_cast<char>(b));
    // The row of eight empty texts is a case of its own: in CSV and TSV it goes out as seven
    // delimiters. Written as a blank line it would be skipped by import, and the catalogue would
    // come back one row short.
    return {
        {"#00001", central(QStringLiteral(u"Łódź")), "comma, inside", "quote \"here\"", "Poland",
         central(QStringLiteral(u"Příliš žluťoučký kůň")), "1997/05/--",
         "line\nbreak and crlf\r\nend"},
        {"00042", "", "", "", "", "", "", ""},
        {"#00003", " spaced ", "tab\there", "back\\slash", "Czech Republic", "<b>&amp;</b>",
         "----/--/--", everyByte},
        {"", "", "", "", "", "", "", ""},
        // What a spreadsheet could take for a formula, and apostrophes that must stay.
        {"=1+1", "+x", "-y", "@z", "\tt", "\rr", "'=q", "''-w"},
        {"'", "''", "'a", "=", "a=b", "=HYPERLINK(\"http://x\")", "-", "@"},
        // A formula behind blanks, which a spreadsheet that trims them would see.
        {" =1+1", "  +1", " -2", " @SUM(A1)", "' =x", " 5", "  plain", "\t =y"},
    };
}

} // namespace

// Qt Test runs the private slots one by one and takes a slot named X_data as the table for X, so a
// new test has to be declared here and its table must carry exactly that name. A table function
// runs once, before init is called for its first case. It must therefore not use path() or m_dir;
// tables that need file names put in placeholder words, which the test replaces.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every row of a table, so no
    // case sees the files of another.
    void init();

    void roundTripIsLossless_data();
    void roundTripIsLossless();
    void jsonHasTheKeysInColumnOrder();
    void csvAndTsvEscapeAsDocumented();
    void htmlEscapesEveryText();
    void importReadsCsvColumnsInAnyOrder();
    void importCountsWhatTheCodePageCannotHold();
    void importRefusesAndKeepsTheOutput_data();
    void importRefusesAndKeepsTheOutput();
    void importReadsRealFiles_data();
    void importReadsRealFiles();
    void importReadsAcrossPieces_data();
    void importReadsAcrossPieces();
    void pythonCsvImportsByteIdentically_data();
    void pythonCsvImportsByteIdentically();
    void csvForSpreadsheets();
    void unreadableFilesExitWithOne_data();
    void unreadableFilesExitWithOne();
    void writeFailuresExitWithOne();
    void usageErrorsExitWithTwo_data();
    void usageErrorsExitWithTwo();
    void helpExitsWithZero();
    void sortOrdersByTheKeys_data();
    void sortOrdersByTheKeys();
    void sortWritesManyRowsEachOnceInOrder();
    void checkReportsFindings();
    void checkFindsEveryRepeat_data();
    void checkFindsEveryRepeat();
    void checkFindsRepeatsFarApart_data();
    void checkFindsRepeatsFarApart();
    void checkQuotesEntriesOfManyBuffers_data();
    void checkQuotesEntriesOfManyBuffers();
    void checkStopsAtTheTruncation();
    void checkNotesTheFileAsAWhole();

    void saveTargetsAreJudged_data();
    void saveTargetsAreJudged();
    void streamsAreReadAsStreams_data();
    void streamsAreReadAsStreams();
    void namesKeepTheirBytes();
    void checkQuotesTheStartOfLongTexts();
    void terminalsGetNoControlCharacter_data();
    void terminalsGetNoControlCharacter();
    void machineFormatsKeepControlCharacters();
    void outputToStandardOutput();
    void standardStreamsInOurOwnWords_data();
    void standardStreamsInOurOwnWords();
    void versionAndHelpFollowConventions();

    void htmlEscapesTheFileName_data();
    void htmlEscapesTheFileName();
    void linkLoopsAreRefusedAsOutput_data();
    void linkLoopsAreRefusedAsOutput();
    void fullDisksAreSaidInPlainWords_data();
    void fullDisksAreSaidInPlainWords();
    void outputCutShortIsSaidIncomplete_data();
    void outputCutShortIsSaidIncomplete();

private:
    // Gives a name inside the current test's folder without creating anything there. It follows
    // m_dir, so init has to have run. The name is a QString and is encoded when a file is opened,
    // so names that are not valid UTF-8 cannot be made this way; those tests work with bytes or go
    // through the shell.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Replaced by init for each case. Destroying the old object removes the old folder with what
    // Qt can name in it, which is why tests that make files with names outside UTF-8 remove them
    // by hand.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCli::init()
{
    // The new folder is made before the assignment destroys the old one. A folder that could not
    // be made is caught by the check below, before a test writes to it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCli::roundTripIsLossless_data()
{
    // The options go to export and import alike, because both sides have to agree on the dialect.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("options"); // of both export and import
    QTest::newRow("json") << QStringLiteral("json") << QStringList();
    QTest::newRow("csv") << QStringLiteral("csv") << QStringList();
    QTest::newRow("tsv") << QStringLiteral("tsv") << QStringList();
    QTest::newRow("csv ;") << QStringLiteral("csv")
                           << QStringList{QStringLiteral("--delimiter"), QStringLiteral(";")};
    QTest::newRow("csv tab") << QStringLiteral("csv")
                             << QStringList{QStringLiteral("--delimiter"), QStringLiteral("tab")};
    // With this option export puts an apostrophe before texts a spreadsheet could take for a
    // formula, and import takes it off again. Given to one side alone, the apostrophes would be
    // added and left, or taken from texts that own them.
    QTest::newRow("csv for spreadsheets")
        << QStringLiteral("csv") << QStringList{QStringLiteral("--spreadsheet")};
    QTest::newRow("csv ; for spreadsheets")
        << QStringLiteral("csv")
        << QStringList{QStringLiteral("--spreadsheet"), QStringLiteral("--delimiter"),
                       QStringLiteral(";")};
}

void TestCli::roundTripIsLossless()
{
    QFETCH(QString, format);
    QFETCH(QStringList, options);
    const QByteArray original = catalogueBytes(trickyRows());
    writeAll(path(QStringLiteral("in.cat")), original);

    // The options stand before the file name, as a user would type them. The code page is named
    // for both directions: the same bytes mean other letters under the default page of the tests.
    const Run exported =
        cli(QStringList{QStringLiteral("export"), QStringLiteral("--codepage"),
                        QStringLiteral("windows-1250"), QStringLiteral("--format"), format} +
            options + QStringList{path(QStringLiteral("in.cat"))});
    QCOMPARE(exported.exitCode, 0);
    QVERIFY(exported.err.isEmpty());
    // UTF-8 out: the Central European letters are decoded, not passed through as bytes.
    QVERIFY(exported.out.contains(QStringLiteral(u"Łódź").toUtf8()));
    // The export is stored as it came, in UTF-8. Import reads UTF-8 unless told otherwise, so it
    // gets no --encoding here; --codepage names the page of the catalogue it writes.
    writeAll(path(QStringLiteral("rows.") + format), exported.out);

    const Run imported =
        cli(QStringList{QStringLiteral("import"), QStringLiteral("--codepage"),
                        QStringLiteral("windows-1250"), QStringLiteral("--format"), format} +
            options +
            QStringList{path(QStringLiteral("rows.") + format), QStringLiteral("-o"),
                        path(QStringLiteral("out.cat"))});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.err, QByteArray());
    // Compared twice: by rows, where a failure tells which rows differ, and then by bytes, which
    // also holds the count and the length in front of each text to the original.
    QCOMPARE(catalogueRows(readAll(path(QStringLiteral("out.cat")))), trickyRows());
    QCOMPARE(readAll(path(QStringLiteral("out.cat"))), original);
}

void TestCli::jsonHasTheKeysInColumnOrder()
{
    // The remark ends in the control character 0x01 and holds quotes, the two kinds of character
    // JSON has to escape that this row covers. With a string literal the \x01 has to stand last or
    // be split off, as following hexadecimal digits would join the escape.
    writeAll(path(QStringLiteral("c.cat")), catalogueBytes({{"#00001", "abc", "", "", "", "xyz",
                                                             "1997/05/--", "say \"hi\"\x01"}}));
    const Run run = cli({QStringLiteral("export"), path(QStringLiteral("c.cat"))});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("[\n{\"id\": \"#00001\", \"handle\": \"abc\", \"groups\": \"\", "
                                 "\"real_name\": \"\", \"country\": \"\", \"title\": \"xyz\", "
                                 "\"date\": \"1997/05/--\", \"remarks\": \"say \\\"hi\\\"\\u0001\"}"
                                 "\n]\n"));
    // The same bytes through a JSON parser that is not the program's own, so that a mistake shared
    // by the literal above and the program would still show.
    QVERIFY(QJsonDocument::fromJson(run.out).isArray());

    // Without rows the brackets stand on one line; the line breaks of the form with rows do not
    // appear.
    writeAll(path(QStringLiteral("empty.cat")), catalogueBytes({}));
    QCOMPARE(cli({QStringLiteral("export"), path(QStringLiteral("empty.cat"))}).out,
             QByteArray("[]\n"));
}

void TestCli::csvAndTsvEscapeAsDocumented()
{
    // Each text holds one kind of character that one of the two forms must treat, so a wrong rule
    // shows up in one column: comma, quotes, line feed, tab, backslash, carriage return, and a
    // plain text that must stay bare.
    writeAll(path(QStringLiteral("c.cat")),
             catalogueBytes({{"#00001", "a,b", "say \"x\"", "two\nlines", "tab\there",
                              "back\\slash", "cr\rhere", "plain"}}));
    const Run csv = cli({QStringLiteral("export"), QStringLiteral("--format"),
                         QStringLiteral("csv"), path(QStringLiteral("c.cat"))});
    QCOMPARE(csv.exitCode, 0);
    // In CSV a text is quoted for the delimiter, a quote or a line end, and its own quotes are
    // doubled: say "x" becomes "say ""x""". A tab and a backslash mean nothing to the form and
    // stay bare. Rows end in CRLF, but a line feed inside a text stays a line feed.
    QCOMPARE(csv.out, QByteArray("ID,Handle,Group(s),Real name,Country,Title,Date,Additional "
                                 "remarks\r\n#00001,\"a,b\",\"say \"\"x\"\"\",\"two\nlines\","
                                 "tab\there,back\\slash,\"cr\rhere\",plain\r\n"));

    const Run tsv = cli({QStringLiteral("export"), QStringLiteral("--format"),
                         QStringLiteral("tsv"), path(QStringLiteral("c.cat"))});
    QCOMPARE(tsv.exitCode, 0);
    // TSV quotes nothing and writes tab, line feed and carriage return as \t, \n and \r. The
    // backslash itself has to be doubled, or back\slash could not be told from an escape when read
    // back. Rows end in a line feed alone.
    QCOMPARE(tsv.out, QByteArray("ID\tHandle\tGroup(s)\tReal name\tCountry\tTitle\tDate\t"
                                 "Additional remarks\n#00001\ta,b\tsay \"x\"\ttwo\\nlines\t"
                                 "tab\\there\tback\\\\slash\tcr\\rhere\tplain\n"));
}

void TestCli::htmlEscapesEveryText()
{
    // The name holds characters that HTML reserves, because the page's title is made from the
    // file's name and needs the same escaping as the texts.
    const QString name = QStringLiteral("a&b <covers>.cat");
    writeAll(path(name), catalogueBytes({{"#00001", "<script>alert('x')</script>", "A & B",
                                          "\"quoted\"", "", "", "", ""}}));
    const Run run = cli(
        {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("html"), path(name)});
    QCOMPARE(run.exitCode, 0);
    const QByteArray page = run.out;
    QVERIFY(page.startsWith("<!DOCTYPE html>"));
    QVERIFY(page.contains("<title>a&amp;b &lt;covers&gt;.cat</title>"));
    QVERIFY(page.contains("<td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</td>"));
    QVERIFY(page.contains("<td>A &amp; B</td>"));
    QVERIFY(page.contains("<td>&quot;quoted&quot;</td>"));
    QVERIFY(page.contains("<th>Additional remarks</th>"));
    QVERIFY(page.contains("<style>"));
    // The Handle holds a script element, so an unescaped text would show here. The page has no src
    // attribute either, and its style stands inside it.
    QVERIFY(!page.contains("<script"));
    QVERIFY(!page.contains("src="));
}

void TestCli::importReadsCsvColumnsInAnyOrder()
{
    // The header in another order, a column left out, a quoted line break, LF line ends.
    writeAll(path(QStringLiteral("rows.csv")),
             "Title,ID,Additional remarks\n\"two\nlines\",#00007,\" kept \"\nx,,\n");
    // The header decides which column a field goes to, whatever its place. Columns it does not
    // name become empty texts, and the blanks around "kept" survive because fields are not
    // trimmed.
    const Run run = cli({QStringLiteral("import"), QStringLiteral("--format"),
                         QStringLiteral("csv"), path(QStringLiteral("rows.csv")),
                         QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(catalogueRows(readAll(path(QStringLiteral("out.cat")))),
             (QList<Row>{{"#00007", "", "", "", "", "two\nlines", "", " kept "},
                         {"", "", "", "", "", "x", "", ""}}));

    // Standard input, JSON with a key left out.
    const Run json = cli({QStringLiteral("import"), QStringLiteral("-"), QStringLiteral("-o"),
                          path(QStringLiteral("json.cat"))},
                         "[{\"title\": \"T\", \"id\": \"#00001\"}]");
    // No --format was given, so the input was taken as JSON. The keys of an object may come in
    // another order than the columns.
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(catalogueRows(readAll(path(QStringLiteral("json.cat")))),
             (QList<Row>{{"#00001", "", "", "", "", "T", "", ""}}));
}

void TestCli::importCountsWhatTheCodePageCannotHold()
{
    // Of "Łódź 中" the page holds ó, d and the blank; Ł, ź and 中 become "?", which makes "?ód? ?"
    // and a count of three. The title's é is held and must not be counted.
    const Run run = cli({QStringLiteral("import"), QStringLiteral("-"), QStringLiteral("-o"),
                         path(QStringLiteral("out.cat"))},
                        QStringLiteral(u"[{\"handle\": \"Łódź 中\", \"title\": \"é\"}]").toUtf8());
    // Lost characters are a warning and not a failure: the catalogue is written and the exit code
    // stays 0.
    QCOMPARE(run.exitCode, 0);
    // windows-1252 (the tests' code page) holds ó and é but not Ł, ź or 中.
    QCOMPARE(catalogueRows(readAll(path(QStringLiteral("out.cat"))))[0][1], QByteArray("?\xF3"
                                                                                       "d? ?"));
    // The warning gives the count and names the character that stands in for what was lost.
    QVERIFY2(run.err.contains("warning: 3 characters") && run.err.contains("\"?\""), run.err);
}

void TestCli::importRefusesAndKeepsTheOutput_data()
{
    // Each message is compared in full, position included. Lines and columns count from 1 and
    // columns count characters, not bytes. In most cases the position is where the offending text
    // or character starts, so a change in the readers that moves it by one shows up here.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("message"); // after "tembrolia-cli: FILE: "
    const QByteArray columns = "(the columns are ID, Handle, Group(s), Real name, Country, "
                               "Title, Date, Additional remarks)";
    // Fills in the format, so that the cases below read as name, input and message. The inputs are
    // QByteArrays, since some hold zero bytes.
    const auto csv = [](const char *name, const QByteArray &input, const QByteArray &message) {
        QTest::newRow(name) << QStringLiteral("csv") << input << message;
    };
    // "ID," takes the columns 1 to 3, so the unknown name starts at column 4.
    csv("unknown column", "ID,Colour\n1,red\n",
        "line 1, column 4: unknown column \"Colour\" in the header line " + columns);
    // The three delimiters that are tried leave this line whole, so the message quotes all of it
    // as one name.
    csv("no delimiter names the columns", "ID|Title\n", // the split that names the most
        "line 1, column 1: unknown column \"ID|Title\" in the header line " + columns);
    // A message quotes at most 60 characters of an input text, then its length.
    const QByteArray huge(10000000, 'X');
    // Ten million bytes quoted as 60 characters, an ellipsis and the length. Without the limit the
    // error line would be as long as the input's header.
    const QByteArray quotedHuge = "\"" + QByteArray(60, 'X') + "\xE2\x80\xA6\" (10000000 bytes)";
    csv("unknown column of 10 MB", "ID," + huge + "\n1,2\n",
        "line 1, column 4: unknown column " + quotedHuge + " in the header line " + columns);
    // The cut is counted in characters and the length in bytes: 60 letters and one é make 61
    // characters but 62 bytes. A cut counted in bytes could split a character in two.
    csv("unknown column of 61 characters", "ID," + QByteArray(60, 'x') + "\xC3\xA9\n",
        "line 1, column 4: unknown column \"" + QByteArray(60, 'x') +
            "\xE2\x80\xA6\" (62 bytes) in the header line " + columns);
    // The second of the two is blamed: "ID;Title;" takes nine columns, so it starts at column 10.
    csv("column twice", "ID;Title;ID\n1;2;3\n",
        "line 1, column 10: the column \"ID\" stands twice in the header line");
    csv("empty", "", "line 1, column 1: no header line naming the columns");
    csv("blank lines only", "\r\n\n", "line 3, column 1: no header line naming the columns");
    csv("short row", "ID,Title\n1,a\n\n1\n",
        "line 4, column 1: row 2 has 1 field, but the header line has 2");
    // Lines end with a carriage return alone, with CRLF, and a quoted text holds line ends.
    csv("short row, carriage returns alone", "ID,Title\r1,a\r1\r",
        "line 3, column 1: row 2 has 1 field, but the header line has 2");
    csv("short row, CRLF", "ID,Title\r\n1,a\r\n1\r\n",
        "line 3, column 1: row 2 has 1 field, but the header line has 2");
    csv("text after a quote, carriage returns alone", "ID,Title\r1,\"a\rb\"\r2,\"c\"d\r",
        "line 4, column 6: a quoted text ends at its closing quote, but more follows where a "
        "delimiter or a line end belongs");
    // One mark at the start is dropped and takes no column. A second one is refused, because it
    // would silently become part of the first name.
    csv("two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBFID\n1\n",
        "line 1, column 1: a second byte order mark follows the first; the input's first text "
        "would begin with it");
    csv("quoted titles, one unknown", "\"ID\",\"Colour\"\n",
        "line 1, column 6: unknown column \"Colour\" in the header line " + columns);
    csv("long row", "ID,Title\n1,\"a\nb\",c\n",
        "line 2, column 1: row 1 has 3 fields, but the header line has 2");
    // The position is that of the opening quote, the place to look at; the end of the input, where
    // the fault is noticed, would say nothing.
    csv("quote never closed", "ID,Title\n1,\"open\nmore\n",
        "line 2, column 3: the quote that opens this text is never closed");
    csv("text after the closing quote", "ID,Title\n1,\"a\"b\n",
        "line 2, column 6: a quoted text ends at its closing quote, but more follows where a "
        "delimiter or a line end belongs");
    // CSV and TSV may come in another encoding, so this message points to --encoding. The JSON
    // message further down leaves that hint out, since JSON is read as UTF-8 alone.
    csv("not UTF-8", "ID,Title\n1,ab\xff\n",
        "line 2, column 5: not valid UTF-8 (the byte 0xFF); name the input's code page with "
        "--encoding");
    // These three bytes would encode U+D800, half of a UTF-16 pair, which UTF-8 does not allow. A
    // decoder that takes them would let a broken character into a text.
    csv("a surrogate in UTF-8", "ID\n\xed\xa0\x80\n",
        "line 2, column 1: not valid UTF-8 (the byte 0xED); name the input's code page with "
        "--encoding");
    // 0xC3 opens a character of two bytes and the input ends after it. A reader that works in
    // pieces has to tell this from a character that goes on in the next piece.
    csv("cut-off UTF-8 at the end", "ID\n\xc3",
        "line 2, column 1: not valid UTF-8 (the byte "
        "0xC3); name the input's code page with --encoding");
    csv("not UTF-8 after a fault", "ID,Title\n1\n\xff\n",
        "line 2, column 1: row 1 has 1 field, but the header line has 2");
    // The length is given because a QByteArray made from a plain literal ends at the first zero
    // byte: 9 bytes of header line and 6 of the row make 15.
    csv("zero byte", QByteArray("ID,Title\n1,a\0b\n", 15),
        "line 2, column 4: row 1, column \"Title\" holds a zero byte, which no text of a "
        "catalogue can hold");
    csv("zero byte quoted", QByteArray("ID,Title\n1,2\n\"x\ny\0\",b\n", 21),
        "line 4, column 2: row 2, column \"ID\" holds a zero byte, which no text of a "
        "catalogue can hold");
    const auto tsv = [](const char *name, const QByteArray &input, const QByteArray &message) {
        QTest::newRow(name) << QStringLiteral("tsv") << input << message;
    };
    // The position is that of the backslash, the fourth character after 1, the tab and a. JSON's
    // message for an unknown escape points one further, at the letter.
    tsv("tsv unknown escape", "ID\tTitle\n1\ta\\qb\n",
        "line 2, column 4: \"\\\\q\" is not an escape of the TSV form (\\t, \\n, \\r and \\\\)");
    tsv("tsv backslash at the end", "ID\n1\\",
        "line 2, column 2: a backslash ends the input; a backslash in a text is written \\\\");
    tsv("tsv zero byte", QByteArray("ID\tTitle\n1\t\0\n", 13),
        "line 2, column 3: row 1, column \"Title\" holds a zero byte, which no text of a "
        "catalogue can hold");
    tsv("tsv two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBFID\n1\n",
        "line 1, column 1: a second byte order mark follows the first; the input's first text "
        "would begin with it");
    // A carriage return inside a TSV line is part of the text and ends no line, unlike in CSV. If
    // it did, row 2 would be counted on a later line than 3.
    tsv("tsv carriage returns are texts", "ID\tTitle\n1\ta\rb\n2\n",
        "line 3, column 1: row 2 has 1 field, but the header line has 2");
    // TSV looks for no other delimiter: a header line without tabs is a single name.
    tsv("tsv is not csv", "ID,Title\n",
        "line 1, column 1: unknown column \"ID,Title\" in the "
        "header line " +
            columns);

    // JSON that RFC 8259 forbids, shaped as rows.
    const auto json = [](const char *name, const QByteArray &input, const QByteArray &message) {
        // With the inputs below, [{"id": " takes nine columns, so the first character of the text
        // stands at column 10 and what follows a backslash there at column 11.
        QTest::newRow(name) << QStringLiteral("json") << input << message;
    };
    json("escape \\a", R"([{"id": "\a"}])",
         "line 1, column 11: \"\\\\a\" is not an escape of JSON");
    json("escape \\x00", R"([{"id": "\x00"}])",
         "line 1, column 11: \"\\\\x\" is not an escape of JSON");
    json("escape \\U", R"([{"id": "\UA66D"}])",
         "line 1, column 11: \"\\\\U\" is not an escape of JSON");
    // Column 14 is the closing quote, the place where the third hexadecimal digit was expected.
    json("short \\u", R"([{"id": "\u12"}])",
         "line 1, column 14: a \\u escape needs four hexadecimal digits");
    json("raw tab", "[{\"id\": \"a\tb\"}]",
         "line 1, column 11: the control character 0x09 stands unescaped");
    json("raw line break", "[{\"id\": \"a\nb\"}]",
         "line 1, column 11: the control character 0x0A stands unescaped");
    // The length is given again because of the zero byte; the whole input is 15 bytes.
    json("raw NUL", QByteArray("[{\"id\": \"a\0b\"}]", 15),
         "line 1, column 11: the control character 0x00 stands unescaped");
    // The byte is judged as UTF-8 before it is judged as an escape, so the message does not try to
    // quote half a character.
    json("backslash before Latin-1", "[{\"id\": \"\\\xe9\"}]",
         "line 1, column 11: not valid UTF-8 (the byte 0xE9)");
    json("Latin-1", "[{\"id\": \"caf\xe9\"}]",
         "line 1, column 13: not valid UTF-8 (the byte 0xE9)");
    // C0 AF is the slash written in two bytes where one is enough. UTF-8 forbids such long forms,
    // and the message names the first byte.
    json("overlong UTF-8", "[{\"id\": \"\xc0\xaf\"}]",
         "line 1, column 10: not valid UTF-8 (the byte 0xC0)");
    // For half a pair the position is the backslash that starts the escape, at column 10, since
    // the escape as a whole is at fault.
    json("lone high surrogate", R"([{"id": "\uD834x"}])",
         "line 1, column 10: a \\u escape gives half of a UTF-16 pair without the other");
    json("lone low surrogate", R"([{"id": "\uDD1E"}])",
         "line 1, column 10: a \\u escape gives half of a UTF-16 pair without the other");
    json("single quotes", R"([{'id': "a"}])", "line 1, column 3: \"'\" does not belong here");
    // The comma is allowed to come but must be followed by another key; the brace after it at
    // column 13 is what does not belong.
    json("trailing comma in a row", R"([{"id": "a",}])",
         "line 1, column 13: \"}\" does not belong here");
    json("trailing comma in the list", R"([{"id": "a"},])",
         "line 1, column 14: \"]\" does not belong here");
    json("comment", "[/* x */{\"id\": \"a\"}]", "line 1, column 2: \"/\" does not belong here");
    json("unquoted key", R"([{id: "a"}])", "line 1, column 3: \"i\" does not belong here");
    // The position is one past the last character, as the input lacks something there.
    json("cut off", "[{", "line 1, column 3: the input ends inside the document");
    json("after the end", "[]\n[]", "line 2, column 1: more follows the end of the document");
    // Numbers RFC 8259 forbids, where a row or a text belongs.
    json("leading zero", "[01]", "line 1, column 2: row 1 is not an object");
    // The first character decides: 0 can start a number, so the value is refused as no string
    // before the rest of its form matters. The same goes for 0x1 below. A point, a plus sign or an
    // N can start no JSON value, so those get the message on characters that do not belong.
    json("leading zero as text", R"([{"id": 01}])",
         "line 1, column 9: row 1, \"id\": not a string");
    json("bare point", R"([{"id": .5}])", "line 1, column 9: \".\" does not belong here");
    json("plus sign", R"([{"id": +1}])", "line 1, column 9: \"+\" does not belong here");
    json("hexadecimal", R"([{"id": 0x1}])", "line 1, column 9: row 1, \"id\": not a string");
    json("NaN", R"([{"id": NaN}])", "line 1, column 9: \"N\" does not belong here");
    // Valid JSON that is not a list of rows.
    json("a number", "42",
         "line 1, column 1: the document is a number, not a list of rows (an "
         "array of objects)");
    // The blank in front is allowed and counted, so the document starts at column 2.
    json("a string", " \"x\"",
         "line 1, column 2: the document is a string, not a list of rows "
         "(an array of objects)");
    json("an object", R"({"id": "a"})",
         "line 1, column 1: the document is an object, not a "
         "list of rows (an array of objects)");
    json("null", "null",
         "line 1, column 1: the document is null, not a list of rows (an array "
         "of objects)");
    json("a row that is a string", "[{\"id\": \"a\"},\n \"b\"]",
         "line 2, column 2: row 2 is not an object");
    json("a row that is a list", R"([[]])", "line 1, column 2: row 1 is an array, not an object");
    json("a number for a text", R"([{"id": 5}])", "line 1, column 9: row 1, \"id\": not a string");
    json("null for a text", R"([{"id": null}])", "line 1, column 9: row 1, \"id\": not a string");
    json("an object for a text", R"([{"id": {}}])",
         "line 1, column 9: row 1, \"id\": not a string");
    // The kind of value is known at its first bracket, at column 25. The depth of what follows
    // does not matter to the message.
    json("lists deep in a text", R"([{"id": "a"}, {"title": [[[[1]]]]}])",
         "line 1, column 25: row 2, \"title\": not a string");
    // Valid numbers beyond any double.
    json("a number beyond a double", R"([{"id": 1e123456789012}])",
         "line 1, column 9: row 1, \"id\": not a string");
    // The date is refused as no string, like other numbers; that the value fits no double must not
    // change the message or fail in a way of its own.
    json("a negative number beyond a double", R"([{"id": "a", "date": -1e99999999999999}])",
         "line 1, column 22: row 1, \"date\": not a string");
    json("two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[]",
         "line 1, column 1: a second byte order mark follows the first; the input's first text "
         "would begin with it");
    json("lines end with carriage returns alone", "[\r\r{\"id\": 5}]",
         "line 3, column 8: row 1, \"id\": not a string");
    json("unknown key", R"([{"colour": "red"}])",
         "line 1, column 3: row 1: unknown key \"colour\"");
    json("unknown key of 100 kB", "[{\"" + QByteArray(100000, 'X') + "\": \"\"}]",
         "line 1, column 3: row 1: unknown key \"" + QByteArray(60, 'X') +
             "\xE2\x80\xA6\" (100000 bytes)");
    // Qt's own JSON objects hold a key once, so a repeated key has to be noticed while reading.
    // The position is that of the second one.
    json("key twice", R"([{"id": "a", "id": "b"}])",
         "line 1, column 14: row 1: the key \"id\" stands twice");
    // The escape is valid JSON, so this refusal comes from what a catalogue can hold. It points at
    // the backslash of the escape, column 27.
    json("zero byte", R"([{"id": "a"}, {"title": "x\u0000y"}])",
         "line 1, column 27: row 2, \"title\": the text holds a zero byte (\\u0000), which no "
         "text of a catalogue can hold");
}

void TestCli::importRefusesAndKeepsTheOutput()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, message);
    // The target exists beforehand with content of its own, which the refused import must leave
    // byte for byte.
    const QByteArray existing = catalogueBytes({{"#00001", "keep me"}});
    writeAll(path(QStringLiteral("out.cat")), existing);
    writeAll(path(QStringLiteral("in")), input);

    const Run run =
        cli({QStringLiteral("import"), QStringLiteral("--format"), format,
             path(QStringLiteral("in")), QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 1);
    // The whole of standard error is compared, so a second line or a missing line end fails as
    // well.
    QCOMPARE(run.err,
             "tembrolia-cli: " + path(QStringLiteral("in")).toUtf8() + ": " + message + "\n");
    // The faults of the table stand at different depths of the input, some after good rows. The
    // old file must survive them all, so the new one may not be written in its place before the
    // input was read to its end.
    QCOMPARE(readAll(path(QStringLiteral("out.cat"))), existing);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // no temporary left behind
}

void TestCli::importReadsRealFiles_data()
{
    // The catalogue's rows are given in full and in bytes of the target code page. An empty
    // warning means that standard error must be empty; otherwise it must hold the text given.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QByteArray>("warning");
    const QStringList csv{QStringLiteral("--format"), QStringLiteral("csv")};
    const QStringList tsv{QStringLiteral("--format"), QStringLiteral("tsv")};
    // Puts the two texts into the first and the sixth column, ID and Title; the other six are
    // empty.
    const auto row = [](const QByteArray &id, const QByteArray &title) {
        return Row{id, "", "", "", "", title, "", ""};
    };
    // The delimiter is found from the header line alone: the comma in the row is part of a text.
    QTest::newRow("semicolons found") << csv << QByteArray("ID;Title\r\n#1;a,b\r\n")
                                      << QList<Row>{row("#1", "a,b")} << QByteArray();
    QTest::newRow("tabs found") << csv << QByteArray("ID\tTitle\n#1\t\"a;b\"\n")
                                << QList<Row>{row("#1", "a;b")} << QByteArray();
    QTest::newRow("commas found") << csv << QByteArray("Title,ID\na;b,#1")
                                  << QList<Row>{row("#1", "a;b")} << QByteArray();
    // A header without a delimiter means one column, so the semicolon and the comma in the row are
    // both plain characters of its text.
    QTest::newRow("a single column")
        << csv << QByteArray("Title\na;b,c\n") << QList<Row>{row("", "a;b,c")} << QByteArray();
    // Every title quoted, as Python's QUOTE_ALL, R's write.csv and Calc's "quote all text
    // cells" write them.
    QTest::newRow("quoted titles, commas")
        << csv << QByteArray("\"ID\",\"Title\"\r\n\"#1\",\"a;b\"\r\n")
        << QList<Row>{row("#1", "a;b")} << QByteArray();
    QTest::newRow("quoted titles, semicolons")
        << csv << QByteArray("\"Title\";\"ID\"\n\"a,b\";\"#1\"\n") << QList<Row>{row("#1", "a,b")}
        << QByteArray();
    QTest::newRow("quoted titles, tabs") << csv << QByteArray("\"ID\"\t\"Title\"\n\"#1\"\t\"a\"\n")
                                         << QList<Row>{row("#1", "a")} << QByteArray();
    QTest::newRow("quoted titles, the delimiter given")
        << csv + QStringList{QStringLiteral("--delimiter"), QStringLiteral(";")}
        << QByteArray("\"ID\";\"Title\"\n1;2\n") << QList<Row>{row("1", "2")} << QByteArray();
    QTest::newRow("the delimiter given")
        << csv + QStringList{QStringLiteral("--delimiter"), QStringLiteral(";")}
        << QByteArray("ID;Title\n1;a,b\n") << QList<Row>{row("1", "a,b")} << QByteArray();
    // A quote opens a quoted text only at the start of a field. Here it follows other characters
    // and stays as it is.
    QTest::newRow("a quote inside a text") << csv << QByteArray("ID,Title\n1,12\" single\n")
                                           << QList<Row>{row("1", "12\" single")} << QByteArray();
    // An empty quoted text is an empty text. In the second, doubled quotes become single ones and
    // the CRLF inside stays as it was.
    QTest::newRow("quoted texts") << csv
                                  << QByteArray("ID,Title\n\"\",\"say \"\"hi\"\"\r\nbye\"\r\n")
                                  << QList<Row>{row("", "say \"hi\"\r\nbye")} << QByteArray();
    // Carriage return, CRLF and line feed may be mixed in one file. The blank lines between the
    // rows give no rows.
    QTest::newRow("line ends of every kind")
        << csv << QByteArray("ID,Title\r1,a\r\n2,b\n\n\r\n3,c\r")
        << QList<Row>{row("1", "a"), row("2", "b"), row("3", "c")} << QByteArray();
    // The mark is dropped before the names are read, or the first column would not be known as ID.
    // The é arrives as two bytes and is stored as one.
    QTest::newRow("byte order mark") << csv << QByteArray("\xEF\xBB\xBFID;Title\n1;\xC3\xA9\n")
                                     << QList<Row>{row("1", "\xE9")} << QByteArray();
    // Read as windows-1250 and written as the tests' windows-1252: ó is F3 in both, while Ł and ź
    // do not exist in the second and become "?", two characters in the warning.
    QTest::newRow("windows-1250") << csv + QStringList{QStringLiteral("--encoding"),
                                                       QStringLiteral("windows-1250")}
                                  << QByteArray("ID;Title\n1;\xA3\xF3\x64\x9F\n") // Łódź
                                  << QList<Row>{row("1", "?\xF3\x64?")}
                                  << QByteArray("warning: 2 characters");
    // With the same page on both sides no byte may change, not even 0x81, to which windows-1250
    // assigns no character.
    QTest::newRow("windows-1250 into windows-1250")
        << csv + QStringList{QStringLiteral("--encoding"), QStringLiteral("windows-1250"),
                             QStringLiteral("--codepage"), QStringLiteral("windows-1250")}
        << QByteArray("ID;Title\n1;\xA3\xF3\x64\x9F\x81\n")
        << QList<Row>{row("1", "\xA3\xF3\x64\x9F\x81")} << QByteArray();
    // The emoji is one character, though UTF-16 needs two units for it: one "?" and a count of 1.
    QTest::newRow("UTF-8 into windows-1251")
        << csv + QStringList{QStringLiteral("--codepage"), QStringLiteral("windows-1251")}
        << QStringLiteral(u"ID,Title\n1,Жук 😀\n").toUtf8() << QList<Row>{row("1", "\xC6\xF3\xEA ?")}
        << QByteArray("warning: 1 characters");
    // One apostrophe is taken off where a formula, or apostrophes and a formula, follow: '=1
    // becomes =1 and ''-b becomes '-b. The one in 'a guards nothing and stays. The header's order
    // differs from the columns', so the texts change places.
    QTest::newRow("spreadsheet apostrophes")
        << csv + QStringList{QStringLiteral("--spreadsheet")}
        << QByteArray("ID,Title,Handle,Date\n'=1,'a,''-b,\"'\t\"\n")
        << QList<Row>{{"=1", "'-b", "", "", "", "'a", "\t", ""}} << QByteArray();
    QTest::newRow("apostrophes without --spreadsheet")
        << csv << QByteArray("ID,Title\n'=1,'a\n") << QList<Row>{row("'=1", "'a")} << QByteArray();
    // Quotes have no meaning in TSV and stay in the text. The CR before the line feed belongs to
    // the line end, and the blank line at the end gives no row.
    QTest::newRow("tsv") << tsv << QByteArray("Title\tID\na\\tb\\\\c\\nd\\re\t\"q\"\r\n\n")
                         << QList<Row>{row("\"q\"", "a\tb\\c\nd\re")} << QByteArray();
    QTest::newRow("tsv windows-1250")
        << tsv + QStringList{QStringLiteral("--encoding"), QStringLiteral("windows-1250")}
        << QByteArray("ID\n\xE8\n") // č, which windows-1252 cannot hold
        << QList<Row>{row("?", "")} << QByteArray("warning: 1 characters");
    QTest::newRow("json byte order mark")
        << QStringList() << QByteArray("\xEF\xBB\xBF[{\"id\": \"\\u00e9\"}]")
        << QList<Row>{row("\xE9", "")} << QByteArray();
    // All the escapes that JSON knows, then an A by its code and a pair that makes one character
    // beyond the code page, hence one "?" and one in the warning.
    QTest::newRow("json escapes") << QStringList()
                                  << QByteArray(R"([{"id": "\"\\\/\b\f\n\r\t\u0041\ud83d\ude00"}])")
                                  << QList<Row>{row("\"\\/\b\f\n\r\tA?", "")}
                                  << QByteArray("warning: 1");
    // An empty list is a valid input and gives a catalogue of no rows, not a refusal.
    QTest::newRow("json with no rows")
        << QStringList() << QByteArray(" [ ] ") << QList<Row>{} << QByteArray();
}

void TestCli::importReadsRealFiles()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, input);
    QFETCH(QList<Row>, rows);
    QFETCH(QByteArray, warning);
    writeAll(path(QStringLiteral("in")), input);
    const Run run = cli(QStringList{QStringLiteral("import")} + options +
                        QStringList{path(QStringLiteral("in")), QStringLiteral("-o"),
                                    path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 0);
    // Compared, not just tested for emptiness, so that a failure prints what was said.
    if (warning.isEmpty())
        QCOMPARE(run.err, QByteArray());
    else
        QVERIFY2(run.err.contains(warning), run.err);
    QCOMPARE(catalogueRows(readAll(path(QStringLiteral("out.cat")))), rows);
}

void TestCli::importReadsAcrossPieces_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("csv") << QStringLiteral("csv");
    QTest::newRow("tsv") << QStringLiteral("tsv");
    QTest::newRow("json") << QStringLiteral("json");
}

// The input has to be large for this: with a small one the readers would see it in one piece, and
// the joins between pieces would go untried.
void TestCli::importReadsAcrossPieces()
{
    // Several megabytes: records, quotes, escapes and characters of two bytes fall across the
    // ends of the pieces the input is read in, and a fault near the end names its own line.
    QFETCH(QString, format);
    // The lengths change from row to row with periods of 37 and 200, which share no factor, so the
    // pattern repeats only after 7,400 rows. The ends of pieces thus fall into different parts of
    // the records. Each é is one byte here and two in the export.
    QList<Row> rows;
    for (int r = 0; r < 40000; ++r)
        rows.append({"#" + QByteArray::number(r), QByteArray(r % 37, '\xE9'), "say \"x\"",
                     "two\nlines", "tab\there", "back\\slash", QByteArray(r % 200, 'a'), ""});
    writeAll(path(QStringLiteral("in.cat")), catalogueBytes(rows));
    const Run exported = cli({QStringLiteral("export"), QStringLiteral("--format"), format,
                              path(QStringLiteral("in.cat"))});
    QCOMPARE(exported.exitCode, 0);
    // Guards the test itself: if the export became much shorter, the rest could pass without
    // crossing many pieces.
    QVERIFY(exported.out.size() > 4 * 1024 * 1024);
    writeAll(path(QStringLiteral("rows")), exported.out);
    // The same command runs twice, first on the whole input and then on the broken one, with the
    // output of the first run standing as the file to be kept.
    const QStringList import{
        QStringLiteral("import"),     QStringLiteral("--format"), format,
        path(QStringLiteral("rows")), QStringLiteral("-o"),       path(QStringLiteral("out.cat"))};
    const Run imported = cli(import);
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.err, QByteArray());
    QCOMPARE(readAll(path(QStringLiteral("out.cat"))), catalogueBytes(rows));

    // Standard input too: a pipe gives the bytes in pieces of its own.
    const Run piped =
        cli({QStringLiteral("import"), QStringLiteral("--format"), format, QStringLiteral("-"),
             QStringLiteral("-o"), path(QStringLiteral("piped.cat"))},
            exported.out);
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(readAll(path(QStringLiteral("piped.cat"))), catalogueBytes(rows));

    // A byte that is not UTF-8 in the last row's ID, after 40,000 rows of two lines each.
    QByteArray broken = exported.out;
    // One past the "#" is the first digit of the last row's number. Overwriting it keeps the
    // length, so the other positions stay put.
    const qsizetype at = broken.lastIndexOf("#39999") + 1;
    broken[at] = '\xFF';
    writeAll(path(QStringLiteral("rows")), broken);
    const Run refused = cli(import);
    QCOMPARE(refused.exitCode, 1);
    const int line = format == QLatin1String("csv") ? 80000 : 40001; // CSV: two lines a row
    // In CSV and TSV the ID opens the line, so the digit is at column 2. In JSON {"id": " takes
    // eight columns and the "#" the ninth.
    const int column = format == QLatin1String("json") ? 10 : 2;
    QVERIFY2(refused.err.contains(QStringLiteral("line %1, column %2: not valid UTF-8 (the byte "
                                                 "0xFF)")
                                      .arg(line)
                                      .arg(column)
                                      .toUtf8()),
             refused.err);
    // The refusal came near the very end of the input, and the file of the first run is still
    // whole.
    QCOMPARE(readAll(path(QStringLiteral("out.cat"))), catalogueBytes(rows));
}

void TestCli::pythonCsvImportsByteIdentically_data()
{
    // The delimiter is what Python writes with. Import is not told of it and has to find it.
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("quoting"); // Python's csv module's name for it
    QTest::newRow(";") << QStringLiteral(";") << QStringLiteral("QUOTE_MINIMAL");
    // Every field quoted, the header line too, as R's write.csv and Calc's "quote all text
    // cells" write them as well.
    QTest::newRow("; all quoted") << QStringLiteral(";") << QStringLiteral("QUOTE_ALL");
    QTest::newRow(", all quoted") << QStringLiteral(",") << QStringLiteral("QUOTE_ALL");
    QTest::newRow("tab all quoted") << QStringLiteral("\t") << QStringLiteral("QUOTE_ALL");
}

void TestCli::pythonCsvImportsByteIdentically()
{
    QFETCH(QString, delimiter);
    QFETCH(QString, quoting);
    // A CSV in windows-1250, as a spreadsheet of the region writes it, written by Python's csv
    // module from the rows of a catalogue; the delimiter is found from the header line.
    QProcess python;
    // The path and the delimiter are passed as arguments and so need no quoting in the script; the
    // quoting constant is put into its text. newline='' keeps Python from translating line ends,
    // so the csv module's CRLF and the line feed inside a text reach the file as they are.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv, json, sys\n"
                        "rows = json.load(sys.stdin)\n"
                        "with open(sys.argv[1], 'w', encoding='cp1250', newline='') as f:\n"
                        "    w = csv.writer(f, delimiter=sys.argv[2], quoting=csv.%1)\n"
                        "    w.writerow(['ID', 'Handle', 'Group(s)', 'Real name', "
                        "'Country', 'Title', 'Date', 'Additional remarks'])\n"
                        "    w.writerows(rows)\n")
             .arg(quoting),
         path(QStringLiteral("python.csv")), delimiter});
    // A missing program shows up here as a process that did not start.
    if (!python.waitForStarted()) {
        // CI has python3: there its absence is a failure.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("python3 is not installed");
        QSKIP("python3 is not installed");
    }
    // The rows have eight texts each, as they are written without names, and hold what the writer
    // has to quote: a semicolon, quotes and a line feed.
    const QList<Row> rows = {
        {"#00001", central(QStringLiteral(u"Łódź")), "a;b", "quote \"here\"", "Poland",
         central(QStringLiteral(u"Příliš žluťoučký kůň")), "1997/05/--", "line\nbreak"},
        {"#00002", "12\" single", "", "", "Czech Republic", "=1+1", "----/--/--", " spaced "},
    };
    // The rows reach Python as JSON in Unicode, and Python encodes them itself. The file is thus
    // made without the program's own export, which could share a mistake with its import.
    QJsonArray array;
    const core::CodePage page("windows-1250");
    for (const Row &row : rows) {
        QJsonArray texts;
        for (const QByteArray &text : row)
            texts.append(page.toUnicode(text));
        array.append(texts);
    }
    python.write(QJsonDocument(array).toJson());
    // json.load reads to the end of its input. Without closing the channel the script would wait
    // for more until the time below ran out.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);

    // Two pages are named because they are two things: --encoding is that of the CSV and
    // --codepage that of the catalogue.
    const Run run =
        cli({QStringLiteral("import"), QStringLiteral("--codepage"), QStringLiteral("windows-1250"),
             QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--encoding"),
             QStringLiteral("windows-1250"), path(QStringLiteral("python.csv")),
             QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(readAll(path(QStringLiteral("out.cat"))), catalogueBytes(rows));
}

void TestCli::csvForSpreadsheets()
{
    // The first row has texts that start with a formula's character, the second has blanks before
    // it. The others are there to stay unchanged: 'plain, the number behind a blank and the plain
    // text behind two.
    writeAll(path(QStringLiteral("c.cat")),
             catalogueBytes({{"=1+1", "+1", "-1", "@x", "\tt", "'=q", "a;b", "'plain"},
                             {" =1+1", "  +1", " -2", " @SUM(A1)", "' =x", " 5", "  plain", ""}}));
    const Run run =
        cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
             QStringLiteral("--spreadsheet"), QStringLiteral("--delimiter"), QStringLiteral(";"),
             path(QStringLiteral("c.cat"))});
    QCOMPARE(run.exitCode, 0);
    // The output starts with a UTF-8 byte order mark. An apostrophe goes before =, +, -, @ and
    // tab, also when blanks come first, and before an apostrophe that such a text follows: '=q
    // becomes ''=q. This last rule makes the change reversible, as import could not otherwise tell
    // an added apostrophe from the text's own.
    QCOMPARE(run.out, QByteArray("\xEF\xBB\xBFID;Handle;Group(s);Real name;Country;Title;Date;"
                                 "Additional remarks\r\n'=1+1;'+1;'-1;'@x;'\tt;''=q;\"a;b\";"
                                 "'plain\r\n' =1+1;'  +1;' -2;' @SUM(A1);'' =x; 5;  plain;\r\n"));
}

void TestCli::unreadableFilesExitWithOne_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
    QTest::addColumn<QByteArray>("message");
    // The second row has texts up to its Title, so the cut below falls into a column whose length
    // is written but whose byte is gone.
    const QByteArray twoRows =
        catalogueBytes({{"#00001", "a"}, {"#00002", "b", "c", "d", "e", "f"}});
    // Cut inside entry 2's Title: the count, entry 1's fifteen bytes, then 7+2+2+2+2 and
    // Title's prefix.
    const QByteArray truncated = twoRows.left(4 + 15 + 15 + 1);
    // The three commands read the catalogue on different paths and must say the same about the
    // same fault.
    for (const char *command : {"export", "check", "sort"}) {
        QTest::addRow("%s missing", command) << QString::fromLatin1(command) << QByteArray()
                                             << QByteArray("cannot open: No such file");
        QTest::addRow("%s truncated", command)
            << QString::fromLatin1(command) << truncated
            << QByteArray("Unexpected file format. The file ends in entry 2 of 2, column "
                          "\"Title\"");
    }
    // A row count needs four bytes. The length is given since the literal holds zero bytes.
    QTest::newRow("three bytes") << QStringLiteral("export") << QByteArray("\x01\x00\x00", 3)
                                 << QByteArray("too short to hold a row count");
}

void TestCli::unreadableFilesExitWithOne()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, message);
    const QString file = path(QStringLiteral("covers.cat"));
    // A case without bytes leaves the file out altogether, which gives the message on a file that
    // cannot be opened.
    if (!bytes.isEmpty())
        writeAll(file, bytes);
    // sort needs a key and an output besides the file; without them it would end with 2 for wrong
    // usage before it looked at the file.
    QStringList arguments{command};
    if (command == QLatin1String("sort"))
        arguments << QStringLiteral("--key") << QStringLiteral("Title");
    arguments << file;
    if (command == QLatin1String("sort"))
        arguments << QStringLiteral("-o") << path(QStringLiteral("sorted.cat"));

    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("tembrolia-cli: " + file.toUtf8() + ": "), run.err);
    QVERIFY2(run.err.contains(message), run.err);
    // One line and no more: a fault is said once, without a second message from a caller further
    // up.
    QCOMPARE(run.err.count('\n'), 1);
    // check reports what it read before the fault, so it may have printed something. The other two
    // must give no part of a result.
    if (command != QLatin1String("check"))
        QVERIFY(run.out.isEmpty());
    // sort must not leave a file behind, not even an empty one. For the other commands this holds
    // anyway.
    QVERIFY(!QFile::exists(path(QStringLiteral("sorted.cat"))));
}

void TestCli::writeFailuresExitWithOne()
{
    writeAll(path(QStringLiteral("c.cat")), catalogueBytes({{"#00001", "a"}}));
    // Linux's /dev/full takes no byte: writing to it fails as on a full disk. Where it does not
    // exist, this part is passed over and the rest still runs.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        const Run full = cli({QStringLiteral("export"), path(QStringLiteral("c.cat"))}, {},
                             QStringLiteral("/dev/full"));
        QCOMPARE(full.exitCode, 1);
        QVERIFY2(full.err.startsWith("tembrolia-cli: standard output: cannot write"), full.err);
    }
    // The folders on the way are missing and must not be made; the message names the output, not
    // the catalogue that was read.
    const QString nowhere = path(QStringLiteral("no/such/folder/out.cat"));
    const Run sort = cli({QStringLiteral("sort"), QStringLiteral("--key"), QStringLiteral("ID"),
                          path(QStringLiteral("c.cat")), QStringLiteral("-o"), nowhere});
    QCOMPARE(sort.exitCode, 1);
    QVERIFY2(sort.err.startsWith("tembrolia-cli: " + nowhere.toUtf8() + ": cannot write"),
             sort.err);
}

void TestCli::usageErrorsExitWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    // The tests create no such file. The exit code 2 thus also shows that the arguments are judged
    // before a file is opened, which would end with 1.
    const QString file = QStringLiteral("x.cat");
    QTest::newRow("no command") << QStringList() << QByteArray("a command is missing");
    QTest::newRow("unknown command")
        << QStringList{QStringLiteral("frobnicate")} << QByteArray("unknown command: frobnicate");
    QTest::newRow("no file") << QStringList{QStringLiteral("export")}
                             << QByteArray("a file name is missing");
    QTest::newRow("two files") << QStringList{QStringLiteral("check"), file, file}
                               << QByteArray("unexpected argument");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("check"), QStringLiteral("--fast"), file}
        << QByteArray("Unknown option 'fast'");
    QTest::newRow("bad format") << QStringList{QStringLiteral("export"), QStringLiteral("--format"),
                                               QStringLiteral("xml"), file}
                                << QByteArray("--format must be one of json, csv, tsv, html");
    // html is a format of export alone, so the list in this message is shorter than the one above.
    QTest::newRow("html import") << QStringList{QStringLiteral("import"),
                                                QStringLiteral("--format"),
                                                QStringLiteral("html"),
                                                file,
                                                QStringLiteral("-o"),
                                                file}
                                 << QByteArray("--format must be one of json, csv, tsv");
    // Gives import its file and its -o, so that the option under test is the one thing wrong.
    const auto importWith = [&](const QStringList &options) {
        return QStringList{QStringLiteral("import")} + options +
               QStringList{file, QStringLiteral("-o"), file};
    };
    QTest::newRow("bad delimiter")
        << importWith({QStringLiteral("--format=csv"), QStringLiteral("--delimiter=|")})
        << QByteArray("import: --delimiter must be \",\", \";\" or tab, not |");
    QTest::newRow("delimiter for tsv")
        << importWith({QStringLiteral("--format=tsv"), QStringLiteral("--delimiter=;")})
        << QByteArray("import: --delimiter is for csv only");
    // No format is given, which means JSON; the option is refused because it would do nothing
    // there.
    QTest::newRow("spreadsheet for json") << importWith({QStringLiteral("--spreadsheet")})
                                          << QByteArray("import: --spreadsheet is for csv only");
    QTest::newRow("encoding for json")
        << importWith({QStringLiteral("--encoding=windows-1250")})
        << QByteArray("import: --encoding is for csv and tsv; json is UTF-8");
    QTest::newRow("unknown encoding")
        << importWith({QStringLiteral("--format=csv"), QStringLiteral("--encoding=shift_jis")})
        << QByteArray("import: unknown encoding: shift_jis");
    QTest::newRow("spreadsheet tsv export")
        << QStringList{QStringLiteral("export"), QStringLiteral("--format=tsv"),
                       QStringLiteral("--spreadsheet"), file}
        << QByteArray("export: --spreadsheet is for csv only");
    QTest::newRow("delimiter for json export")
        << QStringList{QStringLiteral("export"), QStringLiteral("--delimiter=;"), file}
        << QByteArray("export: --delimiter is for csv only");
    // A catalogue's texts are bytes of a page with one byte a character, so encodings of several
    // bytes are refused here, though they are known ones.
    QTest::newRow("bad code page")
        << QStringList{QStringLiteral("check"), QStringLiteral("--codepage"),
                       QStringLiteral("utf-8"), file}
        << QByteArray("unknown or multi-byte code page: utf-8");
    QTest::newRow("import without -o") << QStringList{QStringLiteral("import"), file}
                                       << QByteArray("the option --output is missing");
    QTest::newRow("sort without key")
        << QStringList{QStringLiteral("sort"), file, QStringLiteral("-o"), file}
        << QByteArray("give one to three --key options");
    // Each of the four keys is valid by itself; their number is what is refused.
    QTest::newRow("four keys") << QStringList{QStringLiteral("sort"),    QStringLiteral("--key=0"),
                                              QStringLiteral("--key=1"), QStringLiteral("--key=2"),
                                              QStringLiteral("--key=3"), file,
                                              QStringLiteral("-o"),      file}
                               << QByteArray("give one to three --key options");
    QTest::newRow("bad key") << QStringList{QStringLiteral("sort"),   QStringLiteral("--key"),
                                            QStringLiteral("Colour"), file,
                                            QStringLiteral("-o"),     file}
                             << QByteArray("no column \"Colour\"");
    // Arguments are quoted by the rule for input texts: 60 characters, an ellipsis and the length
    // in bytes.
    QTest::newRow("a long key") << QStringList{QStringLiteral("sort"),
                                               QStringLiteral("--key"),
                                               QString(5000, QLatin1Char('k')),
                                               file,
                                               QStringLiteral("-o"),
                                               file}
                                << QByteArray("no column \"" + QByteArray(60, 'k') +
                                              "\xE2\x80\xA6\" (5000 bytes): give");
    // Columns may be named by index from 0 to 7; 8 is the first beyond them.
    QTest::newRow("key out of range")
        << QStringList{QStringLiteral("sort"), QStringLiteral("--key"),
                       QStringLiteral("8"),    file,
                       QStringLiteral("-o"),   file}
        << QByteArray("no column \"8\"");
    // Qt's conversion to a number takes a plus sign and blanks around it, so a key has to be
    // checked for digits before it is converted. A minus sign in front has a meaning: it asks for
    // descending order.
    QTest::newRow("key with a plus") << QStringList{QStringLiteral("sort"), QStringLiteral("--key"),
                                                    QStringLiteral("+5"),   file,
                                                    QStringLiteral("-o"),   file}
                                     << QByteArray("no column \"+5\"");
    QTest::newRow("key with a space")
        << QStringList{QStringLiteral("sort"), QStringLiteral("--key"),
                       QStringLiteral(" 5"),   file,
                       QStringLiteral("-o"),   file}
        << QByteArray("no column \" 5\"");
    QTest::newRow("-o twice") << QStringList{QStringLiteral("sort"),
                                             QStringLiteral("--key=0"),
                                             file,
                                             QStringLiteral("-o"),
                                             file,
                                             QStringLiteral("-o"),
                                             file}
                              << QByteArray("sort: -o is given more than once");
    // Both sides of a comparison read side by side: one stream cannot feed both.
    const QString in = QStringLiteral("-");
    QTest::newRow("diff - -") << QStringList{QStringLiteral("diff"), in, in}
                              << QByteArray("diff: standard input is given for two catalogues");
    QTest::newRow("merge - -") << QStringList{QStringLiteral("merge"), in, in, QStringLiteral("-o"),
                                              file}
                               << QByteArray("merge: standard input is given for two catalogues");
    // /dev/stdin is the same stream under a file's name. Taken for a file, it would leave one of
    // the two catalogues without its bytes.
    QTest::newRow("diff /dev/stdin -")
        << QStringList{QStringLiteral("diff"), QStringLiteral("/dev/stdin"), in}
        << QByteArray("diff: standard input is given for two catalogues");
    // The short and the long spelling are one option, so together they count as two.
    QTest::newRow("import -o twice")
        << QStringList{QStringLiteral("import"), file, QStringLiteral("-o"), file,
                       QStringLiteral("--output=y.cat")}
        << QByteArray("import: -o is given more than once");
}

void TestCli::usageErrorsExitWithTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const Run run = cli(arguments);
    // With a wrong command line nothing may be done: the code is 2 and standard output stays
    // empty, so a script never takes the message for a result.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("tembrolia-cli: "), run.err);
    QVERIFY2(run.err.contains(message), run.err);
    QVERIFY(run.out.isEmpty());
}

void TestCli::helpExitsWithZero()
{
    // Help that was asked for is a result: it goes to standard output with exit code 0, while the
    // same words after a mistake would belong on standard error.
    for (const char *command : {"export", "import", "check", "sort"}) {
        const Run run = cli({QString::fromLatin1(command), QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QByteArray("Usage: tembrolia-cli ") + command), run.out);
        QVERIFY(run.out.contains("--codepage NAME"));
        QVERIFY(run.err.isEmpty());
    }
    const Run run = cli({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains("export") && run.out.contains("sort --key"));
}

void TestCli::sortOrdersByTheKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArrayList>("ids");
    // The titles are Beta, gamma, alpha, Beta and Ära for the entries 1 to 5. Case does not count,
    // so alpha comes before Beta and gamma. Ä is no letter of ASCII and comes after them all.
    QTest::newRow("title") << QStringList{QStringLiteral("Title")}
                           << QByteArrayList{"#00003", "#00001", "#00004", "#00002", "#00005"};
    // Beta and Beta tie: they keep their order either way.
    QTest::newRow("title descending")
        << QStringList{QStringLiteral("-Title")}
        << QByteArrayList{"#00005", "#00002", "#00001", "#00004", "#00003"};
    // Handle ties abba and ABBA: Title decides; the underscore comes before the letters.
    QTest::newRow("handle, then title by index")
        << QStringList{QStringLiteral("handle"), QStringLiteral("5")}
        << QByteArrayList{"#00005", "#00003", "#00004", "#00002", "#00001"};
    // The minus sign turns round the key it stands before and no other: the handles still go up,
    // and the three alike ones go gamma, Beta, alpha.
    QTest::newRow("handle, then title descending")
        << QStringList{QStringLiteral("Handle"), QStringLiteral("-5")}
        << QByteArrayList{"#00005", "#00002", "#00004", "#00003", "#00001"};
    QTest::newRow("ID descending")
        << QStringList{QStringLiteral("-0")}
        << QByteArrayList{"#00005", "#00004", "#00003", "#00002", "#00001"};
}

void TestCli::sortOrdersByTheKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(QByteArrayList, ids);
    writeAll(path(QStringLiteral("c.cat")), catalogueBytes({
                                                {"#00001", "zed", "", "", "", "Beta"},
                                                {"#00002", "abba", "", "", "", "gamma"},
                                                {"#00003", "ABBA", "", "", "", "alpha"},
                                                {"#00004", "abba", "", "", "", "Beta"},
                                                {"#00005", "_x", "", "", "", "\xC4ra"},
                                            }));
    QStringList arguments{QStringLiteral("sort")};
    // The order of the options is the order of the keys: a later one decides only where those
    // before it tie.
    for (const QString &key : keys)
        arguments << QStringLiteral("--key") << key;
    arguments << path(QStringLiteral("c.cat")) << QStringLiteral("-o")
              << path(QStringLiteral("s.cat"));
    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());
    // The IDs alone are enough to see the order, as each entry has its own.
    QByteArrayList sorted;
    for (const Row &row : catalogueRows(readAll(path(QStringLiteral("s.cat")))))
        sorted.append(row[0]);
    QCOMPARE(sorted, ids);
}

void TestCli::sortWritesManyRowsEachOnceInOrder()
{
    // Enough rows to be written in batches by a few threads, the last batch part-full.
    constexpr int count = 100000;
    QList<Row> rows;
    rows.reserve(count);
    // The numbers are filled up to six digits, so that the order of bytes is the order of numbers.
    // Handles and titles of changing length give the rows different sizes, so a row copied with a
    // wrong offset or length would show.
    for (int r = 0; r < count; ++r)
        rows.append({QByteArray::number(r).rightJustified(6, '0').prepend('#'),
                     "handle" + QByteArray::number(r % 97), "", "", "", QByteArray(r % 300, 't')});
    // The seed is fixed, so a failure comes back in the same order on the next run.
    std::ranges::shuffle(rows, std::mt19937(5));
    writeAll(path(QStringLiteral("c.cat")), catalogueBytes(rows));
    const Run run =
        cli({QStringLiteral("sort"), QStringLiteral("--key"), QStringLiteral("ID"),
             path(QStringLiteral("c.cat")), QStringLiteral("-o"), path(QStringLiteral("s.cat"))});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());
    // The IDs are digits of one length: their byte order is the sort's order.
    std::ranges::sort(rows, {}, [](const Row &row) { return row[0]; });
    // The rows were made with six texts, and the catalogue gives back eight. The two missing ones
    // have to be added before rows can be compared.
    for (Row &row : rows)
        row.resize(8);
    const QList<Row> sorted = catalogueRows(readAll(path(QStringLiteral("s.cat"))));
    // The sizes are compared first, so that a row found different below has a partner in both
    // lists.
    QCOMPARE(sorted.size(), count);
    // Looks for the first row that differs and names it; with so many rows, that is the useful
    // part of a failure.
    const auto differ = std::ranges::mismatch(sorted, rows);
    if (differ.in1 != sorted.end())
        QFAIL(qPrintable(QStringLiteral("row %1 is %2, not %3")
                             .arg(differ.in1 - sorted.begin())
                             .arg(QString::fromLatin1(differ.in1->value(0)),
                                  QString::fromLatin1(differ.in2->value(0)))));
}

void TestCli::checkReportsFindings()
{
    // Among the rows called fine, 1996/02/29 is in a leap year, #100000 has six digits because it
    // needs them, and 1992/--/31 names no month for the day to be judged against. Of the others,
    // #012345 has a zero that its length does not call for.
    writeAll(path(QStringLiteral("c.cat")),
             catalogueBytes({
                 {"#00001", "", "", "", "Poland", "", "1996/02/29", ""}, // fine
                 {"#00002", "", "", "", "", "", "----/--/--", ""},       // fine
                 {"#00001", "", "", "", "poland", "", "1997/02/29", ""},
                 {"#1", "", "", "", "Narnia", "", "1997-02-01", ""},
                 {"#012345", "", "", "", "", "", "----/02/29", ""},
                 {"#100000", "", "", "", "", "", "1992/--/31", ""}, // fine
                 {"#00007", "", "", "", "", "", "2011/13/32", ""},
                 {"#00008", "", "", "", QByteArray("Italy\0x", 7), "", "1990/04/31", ""},
             }));
    const Run run = cli({QStringLiteral("check"), path(QStringLiteral("c.cat"))});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    // Gives the findings of one entry with the prefix cut off. With the ID in the prefix, a line
    // that quotes a wrong ID is not found, and the comparison fails.
    const auto findings = [&](const QByteArray &entry) {
        QByteArrayList found;
        for (const QByteArray &line : lines) {
            if (line.startsWith(entry))
                found.append(line.mid(entry.size()));
        }
        return found;
    };
    QCOMPARE(lines.first(), path(QStringLiteral("c.cat")).toUtf8() + ": 8 entries");
    // The total counts findings, not entries: 3 for entry 3, 3 for entry 4, 2 for entry 5, 1 for
    // entry 7 and 2 for entry 8.
    QCOMPARE(lines.last(), path(QStringLiteral("c.cat")).toUtf8() + ": 11 findings");
    QVERIFY(findings("entry 1 ").isEmpty());
    QVERIFY(findings("entry 2 ").isEmpty());
    QVERIFY(findings("entry 6 ").isEmpty());
    // The findings of an entry come in the order of its columns. The country is compared with
    // case, so "poland" fails where "Poland" in entry 1 passes.
    QCOMPARE(
        findings("entry 3 (\"#00001\"): "),
        (QByteArrayList{"the entry number repeats that of entry 1",
                        "Country \"poland\" is not in the country list",
                        "Date \"1997/02/29\": day 29 does not exist in month 02 of year 1997"}));
    QCOMPARE(findings("entry 4 (\"#1\"): "),
             (QByteArrayList{"ID \"#1\" is not an entry number of the form #NNNNN",
                             "Country \"Narnia\" is not in the country list",
                             "Date \"1997-02-01\": not a date of the form YYYY/MM/DD"}));
    // February of an unknown year is judged as having 28 days.
    QCOMPARE(
        findings("entry 5 (\"#012345\"): "),
        (QByteArrayList{"ID \"#012345\" is not an entry number of the form #NNNNN",
                        "Date \"----/02/29\": day 29 does not exist in month 02 of year ----"}));
    // What is wrong with one date is put into one finding, its parts separated by commas. The day
    // is not measured against a month that does not exist.
    QCOMPARE(findings("entry 7 (\"#00007\"): "),
             (QByteArrayList{"Date \"2011/13/32\": the year is not in the year list, the month is "
                             "not in the month list, the day is not in the day list"}));
    // What the program keeps of a text with a zero byte is judged.
    QCOMPARE(
        findings("entry 8 (\"#00008\"): "),
        (QByteArrayList{"Country \"Italy\\0x\" holds a zero byte; the program keeps the text "
                        "before it",
                        "Date \"1990/04/31\": day 31 does not exist in month 04 of year 1990"}));
}

void TestCli::checkFindsEveryRepeat_data()
{
    QTest::addColumn<QByteArrayList>("ids");
    QTest::addColumn<QByteArrayList>("repeats"); // entry, then the entry it repeats
    // Repeats before and after the first one, of numbers first seen before and after it.
    QTest::newRow("entry numbers")
        << QByteArrayList{"#00001", "#00002", "#00003", "#00002", "#00004",
                          "#00004", "#00001", "#99999", "#00003", "#99999"}
        << QByteArrayList{"4 2", "6 5", "7 1", "9 3", "10 8"};
    // IDs of a form of their own: the same digits in another count of them, or behind another
    // text, are other IDs; numbers beyond any entry's, five forms and more, and the entry
    // numbers' form with a zero in front go by their texts.
    QTest::newRow("forms of their own")
        << QByteArrayList{"CAT-1", "CAT-2",        "CAT-01",      "CAT-1",   "cat-1",  "CAT-01",
                          "B7",    "C7",           "D7",          "E7",      "F7",     "F7",
                          "E7",    "123456789",    "123456789",   "#012345", "#12345", "#012345",
                          "CAT-2", "X-9999999999", "X-9999999999"}
        << QByteArrayList{"4 1", "6 3", "12 11", "13 10", "15 14", "18 16", "19 2", "21 20"};
}

void TestCli::checkFindsEveryRepeat()
{
    QFETCH(QByteArrayList, ids);
    QFETCH(QByteArrayList, repeats);
    QList<Row> rows;
    // The date is the form for an unknown one, so that the rows give no findings of their own
    // beyond those on IDs.
    for (const QByteArray &id : ids)
        rows.append({id, "", "", "", "", "", "----/--/--", ""});
    writeAll(path(QStringLiteral("c.cat")), catalogueBytes(rows));
    const Run run = cli({QStringLiteral("check"), path(QStringLiteral("c.cat"))});
    QCOMPARE(run.exitCode, 0);
    QByteArrayList expected;
    // The number in the pair counts from 1 and the list from 0, hence the one taken off.
    for (const QByteArray &repeat : repeats) {
        const QByteArrayList entries = repeat.split(' ');
        expected.append(repeatLine(entries[0], ids[entries[0].toInt() - 1], entries[1]));
    }
    // Whole lists are compared, so a repeat that was missed, one reported without cause and a
    // wrong order all fail.
    QCOMPARE(repeatLines(run.out), expected);
}

void TestCli::checkFindsRepeatsFarApart_data()
{
    // Entry i holds #i but where an ID is given ("entry=ID"). Two million entries: their numbers
    // are looked up in batches, in more than one range of numbers.
    QTest::addColumn<QByteArrayList>("ids");
    QTest::addColumn<QByteArrayList>("repeats"); // entry, then the entry it repeats
    QTest::newRow("the first in the batch before")
        << QByteArrayList{"20000=#00005"} << QByteArrayList{"20000 5"};
    QTest::newRow("the first many batches earlier")
        << QByteArrayList{"2099999=#00003"} << QByteArrayList{"2099999 3"};
    // Entry 100 takes #2000000 before entry 2000000 comes with that number of its own, so the
    // later one is the repeat; likewise 102 and 2000001. Entry 101 repeats a small number, so one
    // batch has to ask in both ranges.
    QTest::newRow("numbers of both ranges in one batch")
        << QByteArrayList{"100=#2000000", "101=#00007", "102=#2000001"}
        << QByteArrayList{"101 7", "2000000 100", "2000001 102"};
    QTest::newRow("a form of their own in both ranges")
        << QByteArrayList{"50=CAT-2050000", "60=CAT-0000005", "70000=CAT-0000005",
                          "2050000=CAT-2050000"}
        << QByteArrayList{"70000 60", "2050000 50"};
    // Entry 2090000 holds #00010 and is no repeat: entry 10, which would have had that number, was
    // given #00005. An answer from the entry's place instead of its ID would report it wrongly.
    QTest::newRow("a number first seen after repeats of others")
        << QByteArrayList{"10=#00005", "1500000=#2050000", "2090000=#00010"}
        << QByteArrayList{"10 5", "2050000 1500000"};
}

void TestCli::checkFindsRepeatsFarApart()
{
    QFETCH(QByteArrayList, ids);
    QFETCH(QByteArrayList, repeats);
    constexpr int entries = 2100000;
    // Holds only the entries that differ from the rule, so the expected lines can be made from the
    // same source as the file.
    QHash<int, QByteArray> given;
    for (const QByteArray &id : ids)
        given.insert(id.left(id.indexOf('=')).toInt(), id.mid(id.indexOf('=') + 1));
    // The bytes are put together directly, since two million rows as lists of texts would cost far
    // more memory. Twenty bytes an entry is enough: the longest ID here has 11, with its length
    // before it and seven empty texts after it, 19 together.
    QByteArray bytes;
    bytes.reserve(qsizetype(entries) * 20);
    cataloguebytes::appendInt32(bytes, entries);
    // The number is filled up to five digits and keeps its length beyond that, as the program's
    // own entry numbers do.
    for (int entry = 1; entry <= entries; ++entry) {
        const QByteArray id =
            given.value(entry, '#' + QByteArray::number(entry).rightJustified(5, '0'));
        bytes += cataloguebytes::text(id);
        // Seven empty texts, each just its length of zero; together with the ID they make the
        // eight columns of a row.
        bytes.append(7, '\0');
    }
    writeAll(path(QStringLiteral("c.cat")), bytes);
    const Run run = cli({QStringLiteral("check"), path(QStringLiteral("c.cat"))});
    QCOMPARE(run.exitCode, 0);
    QByteArrayList expected;
    for (const QByteArray &repeat : repeats) {
        const QByteArrayList pair = repeat.split(' ');
        expected.append(repeatLine(
            pair[0], given.value(pair[0].toInt(), '#' + pair[0].rightJustified(5, '0')), pair[1]));
    }
    QCOMPARE(repeatLines(run.out), expected);
}

void TestCli::checkQuotesEntriesOfManyBuffers_data()
{
    // Entries that lie in many of the reading's buffers, in more batches than are in flight at
    // once, read from a file or a pipe (in short pieces), whole or cut in a later buffer; as
    // many entries as fill four whole batches of short rows, the reading ending right after
    // one; or fewer entries, every other one with remarks longer than a buffer.
    QTest::addColumn<bool>("piped");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("longRemarks");
    QTest::addColumn<int>("entries");
    // Whether the bytes come from a file or a pipe, how the rows lie in the buffers and where the
    // input ends are varied apart, because each changes where a quoted ID has to be kept until its
    // line is written.
    QTest::newRow("file") << false << false << false << 300000;
    QTest::newRow("pipe") << true << false << false << 300000;
    QTest::newRow("file cut late") << false << true << false << 300000;
    QTest::newRow("pipe cut late") << true << true << false << 300000;
    QTest::newRow("whole batches") << false << false << false << 4 * 16384;
    QTest::newRow("whole batches, piped") << true << false << false << 4 * 16384;
    QTest::newRow("long remarks between") << false << false << true << 700;
    QTest::newRow("long remarks between, cut late") << false << true << true << 700;
    QTest::newRow("long remarks between, piped, cut late") << true << true << true << 700;
}

void TestCli::checkQuotesEntriesOfManyBuffers()
{
    QFETCH(bool, piped);
    QFETCH(bool, cut);
    QFETCH(bool, longRemarks);
    QFETCH(int, entries);
    // 225042 of 300000 and 567 of 700. Both leave the remainder 2 when divided by 5, so the cut
    // entry has a country text of its own, and 567 is odd, so its remarks are the short "r".
    const int cutIn = entries * 3 / 4 + 42; // the last entry, its remarks cut off
    const QByteArray longIdStart(90, 'L');
    // The long IDs differ in their last ten digits and are quoted by their first 60 characters, so
    // they all look alike in the report. Repeats must be told by the whole text, not by what is
    // quoted.
    const QByteArray quotedLongId =
        "\"" + QByteArray(60, 'L') + QStringLiteral(u"\u2026").toUtf8() + "\" (100 bytes)";
    QByteArray bytes;
    // 35040 is about the mean of a row with remarks of 70000 bytes and one without. It saves
    // moving the bytes again and again while they grow.
    bytes.reserve(qsizetype(entries) * (longRemarks ? 35040 : 40));
    // The count speaks of all the entries even where the loop below stops early, which is what
    // makes the file cut and not just short.
    cataloguebytes::appendInt32(bytes, entries);
    QByteArrayList expected;
    // The first entry that held each long ID, to foretell the repeats without asking the program.
    QHash<QByteArray, int> firstOfLong;
    for (int entry = 1; entry <= entries; ++entry) {
        const QByteArray n = QByteArray::number(entry);
        // A finding quoting the ID every fifth entry; now and then a long one, which repeats;
        // Country texts of their own, and now and then a long title.
        QByteArray id = entry % 5 == 0 ? "ID-" + n : '#' + n.rightJustified(5, '0');
        // The number in the ID starts again after 100 of them: entry 100007 gets the ID of entry
        // 7, and so does 200007. With 700 entries there is a single long ID and no repeat.
        if (entry % 1000 == 7)
            id = longIdStart + QByteArray::number(entry / 1000 % 100).rightJustified(10, '0');
        const QByteArray country = entry % 5 == 2 ? "Land " + n : "Poland";
        const QByteArray title = entry % 997 == 0 ? QByteArray(300, 't') : "title";
        const QByteArray quoted = id.size() > 60 ? quotedLongId : '"' + id + '"';
        const QByteArray line = "entry " + n + " (" + quoted + "): ";
        if (!id.startsWith('#'))
            expected.append(line + "ID " + quoted + " is not an entry number of the form #NNNNN");
        if (id.size() > 60) {
            // When the ID is new, the default gives the entry itself, which marks it as no repeat.
            // Otherwise the first entry is written back unchanged, so a third occurrence still
            // names the first and not the second.
            const int first = firstOfLong.value(id, entry);
            firstOfLong.insert(id, first);
            if (first != entry)
                expected.append(line + "the entry number repeats that of entry " +
                                QByteArray::number(first));
        }
        if (country != "Poland")
            expected.append(line + "Country \"" + country + "\" is not in the country list");
        const QByteArray remarks = longRemarks && entry % 2 == 0 ? QByteArray(70000, 'r') : "r";
        bytes += cataloguebytes::row({id, "handle", "", "", country, title, "----/--/--", remarks});
        // The loop ends after the lines of this entry were added. Losing the last byte cuts its
        // remarks, while its ID and country were read, so its findings are still expected,
        // although the error message does not count it as read whole.
        if (cut && entry == cutIn) {
            bytes.chop(1);
            break;
        }
    }
    const QString file = path(QStringLiteral("c.cat"));
    if (!piped)
        writeAll(file, bytes);
    const QByteArray name = piped ? "standard input" : file.toUtf8();
    const Run run = cli({QStringLiteral("check"), piped ? QStringLiteral("-") : file},
                        piped ? bytes : QByteArray());
    // What follows the last line end is an empty piece, which has to go before the first and the
    // last line can be taken off. What remains are the findings.
    QByteArrayList lines = run.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.takeFirst(), name + ": " + QByteArray::number(entries) + " entries");
    QCOMPARE(lines.takeLast(), name + ": " + QByteArray::number(expected.size()) + " findings");
    // The sizes are compared before the loop reads both lists by the same index. The lines are
    // then compared one by one, so that a failure prints two lines and not the whole report.
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i], expected[i]);
    // A cut input gives both: the report on what was read, on standard output, and the fault with
    // exit code 1, on standard error.
    QCOMPARE(run.exitCode, cut ? 1 : 0);
    QCOMPARE(run.err, cut ? "tembrolia-cli: " + name +
                                ": Unexpected file format. The file ends in entry " +
                                QByteArray::number(cutIn) + " of " + QByteArray::number(entries) +
                                ", column \"Additional remarks\" (" +
                                QByteArray::number(cutIn - 1) + " entries read whole).\n"
                          : QByteArray());
}

void TestCli::checkStopsAtTheTruncation()
{
    const QByteArray bytes =
        catalogueBytes({{"#00001", "a", "", "", "Narnia"}, {"#00002", "handle", "groups"}});
    // The second row ends in five empty texts of one byte each. Nine bytes less also take the last
    // four letters of "groups", so its length promises more than the file holds.
    writeAll(path(QStringLiteral("c.cat")), bytes.left(bytes.size() - 9)); // inside Group(s)
    const Run run = cli({QStringLiteral("check"), path(QStringLiteral("c.cat"))});
    QCOMPARE(run.exitCode, 1);
    // The findings of what was read come first.
    QVERIFY2(run.out.contains("entry 1 (\"#00001\"): Country \"Narnia\""), run.out);
    // The heading gives the count that the file states, two, though only one entry could be read
    // whole.
    QVERIFY(run.out.contains(": 2 entries\n"));
    QCOMPARE(run.err, "tembrolia-cli: " + path(QStringLiteral("c.cat")).toUtf8() +
                          ": Unexpected file format. The file ends in entry 2 of 2, column "
                          "\"Group(s)\" (1 entries read whole).\n");
}

void TestCli::checkNotesTheFileAsAWhole()
{
    const QString file = path(QStringLiteral("c.cat"));
    // The count is four bytes with the lowest first, so FB FF FF FF is -5 as a signed number.
    // Taken as unsigned it would announce some four thousand million entries.
    writeAll(file, QByteArray::fromHex("fbffffff"));
    Run run = cli({QStringLiteral("check"), file});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("the row count -5 is negative"), run.out);

    // The bytes after the last entry are noted and do not make the file unreadable, hence exit
    // code 0.
    writeAll(file, catalogueBytes({{"#00001", "", "", "", "", "", "1990/01/01"}}) + "xyz");
    run = cli({QStringLiteral("check"), file});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("3 bytes after the last entry are ignored"), run.out);

    // A file of no bytes at all is a remark in the report and no failure, unlike the three bytes
    // that export refuses for want of a row count.
    writeAll(file, QByteArray());
    run = cli({QStringLiteral("check"), file});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("0 bytes"), run.out);
}

void TestCli::saveTargetsAreJudged_data()
{
    // The kinds of target and what should become of them come from a list in the test support, so
    // both commands that write are held to the same outcomes. The outcome travels as an int and is
    // turned back in the test.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    for (const char *command : {"sort", "import"}) {
        for (const savetargets::Case &c : savetargets::cases)
            QTest::addRow("%s to a %s", command, c.kind)
                << QString::fromLatin1(command) << QString::fromLatin1(c.kind)
                << static_cast<int>(c.outcome);
    }
}

void TestCli::saveTargetsAreJudged()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    const QByteArray old = catalogueBytes({{"#00001", "old"}});
    const QList<Row> rows{{"#00001", "new", "", "", "", "", "", ""}};
    const QByteArray written = catalogueBytes(rows);
    // The input lies in a folder of its own, so that the target's folder holds nothing but what
    // the case put there and what the command adds.
    QTemporaryDir inputs;
    const QString input = inputs.filePath(QStringLiteral("in"));
    // The two commands read different forms, but both inputs give the same catalogue, so one
    // expected result serves both.
    writeAll(input, command == QLatin1String("sort")
                        ? written
                        : QByteArray("[{\"id\": \"#00001\", \"handle\": \"new\"}]"));
    QString skip;
    // Some kinds of target cannot be made on every system. Then no name comes back, the reason
    // stands in skip, and the case is passed over instead of failing.
    const QString aim = savetargets::make(kind, m_dir->path(), old, &skip);
    if (aim.isEmpty())
        QSKIP(qPrintable(skip));
    // Taken before the command runs, so that the end of the test can compare the target with its
    // earlier state.
    const savetargets::Before before = savetargets::record(aim);

    QStringList arguments{command};
    if (command == QLatin1String("sort"))
        arguments << QStringLiteral("--key") << QStringLiteral("ID");
    const Run run = cli(arguments << input << QStringLiteral("-o") << aim);
    // A refusal has one of three reasons, chosen by the kind of target, and each says that nothing
    // was written.
    if (outcome == int(savetargets::Outcome::refused)) {
        QCOMPARE(run.exitCode, 1);
        const QByteArray why =
            kind == QLatin1String("read-only file") ? QByteArray("read-only; nothing written")
            : kind == QLatin1String("symlink loop")
                ? QByteArray("symbolic links in a loop, which lead to no file; nothing written")
                : QByteArray("not a regular file; nothing written");
        QCOMPARE(run.err, "tembrolia-cli: " + aim.toUtf8() + ": " + why + "\n");
    } else {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
    }
    // Looks at the files themselves, for refused targets as well, since an exit code alone does
    // not show what became of the old file.
    savetargets::verify(kind, savetargets::Outcome(outcome), aim, before, old, written);
}

void TestCli::streamsAreReadAsStreams_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("how"); // "-": standard input; "fifo": a named pipe
    for (const char *command : {"export", "check", "sort"}) {
        // Neither a pipe on standard input nor a named pipe can be read from the start again, or
        // tells its size beforehand.
        for (const char *how : {"-", "fifo"})
            QTest::addRow("%s from %s", command, how)
                << QString::fromLatin1(command) << QString::fromLatin1(how);
    }
}

void TestCli::streamsAreReadAsStreams()
{
    QFETCH(QString, command);
    QFETCH(QString, how);
    // The titles are out of order so that sort has something to do, and the rows are free of
    // findings so that check can report none.
    const QByteArray bytes = catalogueBytes({{"#00002", "b", "", "", "", "Beta", "----/--/--"},
                                             {"#00001", "a", "", "", "", "alpha", "----/--/--"},
                                             {"#00003", "c", "", "", "", "gamma", "----/--/--"}});
    QString input = QStringLiteral("-");
    QByteArray piped = bytes;
    QProcess writer;
    if (how == QLatin1String("fifo")) {
        input = path(QStringLiteral("covers.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0644), 0);
        writeAll(path(QStringLiteral("source.cat")), bytes);
        // Opening a named pipe for writing waits until someone opens it for reading. The writing
        // is therefore left to another process; done here, it would wait for a command not yet
        // started. The names are passed as arguments, so the shell does not interpret them.
        writer.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("cat \"$0\" > \"$1\""),
                      path(QStringLiteral("source.cat")), input});
        QVERIFY(writer.waitForStarted());
        // The bytes come through the named pipe, so standard input gets none.
        piped.clear();
    }
    QStringList arguments{command};
    if (command == QLatin1String("sort"))
        arguments << QStringLiteral("--key") << QStringLiteral("Title");
    arguments << input;
    if (command == QLatin1String("sort"))
        arguments << QStringLiteral("-o") << path(QStringLiteral("sorted.cat"));
    const Run run = cli(arguments, piped);
    // In the cases that use standard input no writer was started, and waiting for one would report
    // a failure.
    QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished(10000));
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    if (command == QLatin1String("export")) {
        QCOMPARE(QJsonDocument::fromJson(run.out).array().size(), 3);
    } else if (command == QLatin1String("check")) {
        QVERIFY2(run.out.contains(": 3 entries\n"), run.out);
        QVERIFY2(run.out.endsWith(": no findings\n"), run.out);
    } else {
        const QList<Row> sorted = catalogueRows(readAll(path(QStringLiteral("sorted.cat"))));
        QCOMPARE(sorted.size(), 3);
        QCOMPARE(sorted[0][5], "alpha");
    }
}

void TestCli::namesKeepTheirBytes()
{
    // caf\xE9.cat: a Latin-1 name, which is not UTF-8.
    const QByteArray name = QFile::encodeName(m_dir->path()) + "/caf\xE9.cat";
    const QByteArray bytes = catalogueBytes({{"#00001", "a"}});
    // Opened with the system's own call, because the name is not valid UTF-8 and a QString could
    // not carry it. O_EXCL makes sure that the file is a new one.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    // The names go through the shell as bytes; QProcess would send them as UTF-8.
    const auto run = [&](const QByteArray &commandLine) {
        QProcess process;
        process.setProgram(QStringLiteral("/bin/sh"));
        // The shell gets the folder as $0 and the program as $1. The command line becomes part of
        // the script, so that its printf can make the byte 0xE9 from \351.
        process.setArguments(
            {QStringLiteral("-c"),
             QStringLiteral("cd \"$0\" && exec \"$1\" ") + QString::fromLatin1(commandLine),
             m_dir->path(), QStringLiteral(TEMBROLIA_CLI)});
        process.start();
        process.waitForFinished(60000);
        return Run{process.exitCode(), process.readAllStandardOutput(),
                   process.readAllStandardError()};
    };
    const Run check = run("check \"$(printf 'caf\\351.cat')\"");
    QCOMPARE(check.err, QByteArray());
    QCOMPARE(check.exitCode, 0);
    // The file was found by its exact bytes, while the report shows the byte that is no character
    // as \xE9.
    QVERIFY2(check.out.startsWith("caf\\xE9.cat: 1 entry\n"), check.out);

    // Such a name is good for reading but refused for writing. That counts as wrong usage, with
    // exit code 2, and comes before anything is written.
    const Run sort =
        run("sort --key ID \"$(printf 'caf\\351.cat')\" -o \"$(printf 'out\\351.cat')\"");
    QCOMPARE(sort.exitCode, 2);
    QVERIFY2(sort.err.startsWith("tembrolia-cli: sort: out\\xE9.cat: the name is not valid in "
                                 "the locale's encoding (UTF-8); nothing written\n"),
             sort.err);
    // Only caf\xE9.cat is there: by its bytes, which Qt's listing would not give back.
    QByteArrayList names;
    // The folder's own entry and its parent's are left out, as they are in every listing.
    if (DIR *folder = ::opendir(QFile::encodeName(m_dir->path()).constData())) {
        while (const dirent *entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        }
        ::closedir(folder);
    }
    ::unlink(name.constData()); // the temporary folder could not remove it
    // Compared after the file was removed: a failed comparison leaves the function at once, and
    // the file would stay behind.
    QCOMPARE(names, QByteArrayList{"caf\xE9.cat"});
}

void TestCli::checkQuotesTheStartOfLongTexts()
{
    const QByteArray longId(1024 * 1024, 'X');
    // Two long IDs alike in their first bytes but not at their ends; one repeats the first.
    const QByteArray otherId = longId.left(longId.size() - 1) + 'Y';
    // The zero byte lies beyond the 60 characters that are quoted, so a check of the quoted part
    // alone would miss it. The text has 171 bytes, 70 of them before the zero.
    const QByteArray zeroLate = QByteArray(70, 'Z') + '\0' + QByteArray(100, 'z');
    writeAll(path(QStringLiteral("c.cat")),
             catalogueBytes({{longId, "", "", "", "", "", "----/--/--", ""},
                             {otherId, "", "", "", "", "", "----/--/--", ""},
                             {longId, "", "", "", QByteArray(100, 'C'), "", "----/--/--", ""},
                             {zeroLate, "", "", "", "", "", "----/--/--", ""}}));
    const Run run = cli({QStringLiteral("check"), path(QStringLiteral("c.cat"))});
    QCOMPARE(run.exitCode, 0);
    // The IDs are a megabyte each and are quoted several times over, yet the whole report stays
    // below 4 KiB.
    QVERIFY2(run.out.size() < 4096, QByteArray::number(run.out.size()));
    const QByteArray x60 = QByteArray(60, 'X');
    const QByteArray quotedX = "\"" + x60 + "\u2026\" (1048576 bytes)";
    const QByteArray quotedY = quotedX; // the same first 60 characters and length
    // The same ID in two lengths: the finding on the zero byte quotes the text as the file has it,
    // 171 bytes, and the finding on its form quotes the 70 bytes that the program keeps.
    const QByteArray quotedZ = "\"" + QByteArray(60, 'Z') + "\u2026\" (70 bytes)";
    const QByteArray quotedZWhole = "\"" + QByteArray(60, 'Z') + "\u2026\" (171 bytes)";
    const QByteArrayList lines = run.out.split('\n');
    const auto has = [&](const QByteArray &line) {
        return lines.contains(QString::fromUtf8(line).toUtf8());
    };
    const auto u = [](QByteArray text) {
        return text.replace("\\u2026", QStringLiteral(u"…").toUtf8());
    };
    QVERIFY2(has(u("entry 1 (" + quotedX + "): ID " + quotedX +
                   " is not an entry number of the form #NNNNN")),
             run.out);
    QVERIFY2(has(u("entry 2 (" + quotedY + "): ID " + quotedY +
                   " is not an entry number of the form #NNNNN")),
             run.out);
    // Entry 3 repeats entry 1 and not entry 2, although all three are quoted alike.
    QVERIFY2(has(u("entry 3 (" + quotedX + "): the entry number repeats that of entry 1")),
             run.out);
    QCOMPARE(run.out.count("repeats"), 1); // entry 2 differs from entry 1 at its end
    QVERIFY2(has(u("entry 3 (" + quotedX + "): Country \"" + QByteArray(60, 'C') +
                   "\u2026\" (100 bytes) is not in the country list")),
             run.out);
    QVERIFY2(has(u("entry 4 (" + quotedZWhole + "): ID " + quotedZWhole +
                   " holds a zero byte; the program keeps the text before it")),
             run.out);
    QVERIFY2(has(u("entry 4 (" + quotedZ + "): ID " + quotedZ +
                   " is not an entry number of the form #NNNNN")),
             run.out);
}

namespace {

// Texts that would set a terminal's title, colour and more if printed raw: ESC, BEL, DEL and,
// in windows-1252, the C1 control 0x9D.
const QList<Row> hostileRows = {
    {"\x1b]0;pwned\x07", "Jade", "", "", "Narnia\x1b[31m", "t\x9d", "1990/\x7f", "a\\b"},
};

// Whether `bytes` hold a control character other than the line ends and tabs of the output
// itself.
bool holdsControlCharacter(const QByteArray &bytes)
{
    // Decoded first, because a C1 control is two bytes in UTF-8, C2 and then 80 to 9F. The second
    // byte also occurs inside ordinary characters, so a search in the bytes would report letters
    // too.
    const QString text = QString::fromUtf8(bytes);
    // Three groups are looked for: those below the blank, DEL at 7F, and the C1 controls from 80
    // to 9F. Line feed and tab are let through, since the output uses them itself; a carriage
    // return is not.
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) ||
               (c.unicode() >= 0x7F && c.unicode() < 0xA0);
    });
}

} // namespace

void TestCli::terminalsGetNoControlCharacter_data()
{
    // The words stand in for paths because the temporary folder does not exist yet when the table
    // is filled.
    QTest::addColumn<QStringList>("arguments"); // FILE, OTHER and NAME stand for the files
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("shown"); // what the output or the message holds
    QTest::newRow("check") << QStringList{QStringLiteral("check"), QStringLiteral("FILE")}
                           << QByteArray()
                           << QByteArray(R"(entry 1 ("\x1b]0;pwned\x07"): ID "\x1b]0;pwned\x07")"
                                         R"( is not an entry number of the form #NNNNN)");
    QTest::newRow("check's country and date")
        << QStringList{QStringLiteral("check"), QStringLiteral("FILE")} << QByteArray()
        << QByteArray(R"(Country "Narnia\x1b[31m" is not in the country list)");
    // The file's name is text from outside as much as its content, and is shown by the same rule.
    QTest::newRow("check's file name")
        << QStringList{QStringLiteral("check"), QStringLiteral("NAME")} << QByteArray()
        << QByteArray(R"(name\x1b[2J.cat: 1 entry)");
    // The other catalogue has no such row, so diff prints it whole. The text a\b comes out with
    // its backslash doubled, so an escape in the output cannot be confused with the same
    // characters standing in a text.
    QTest::newRow("diff") << QStringList{QStringLiteral("diff"), QStringLiteral("FILE"),
                                         QStringLiteral("OTHER")}
                          << QByteArray()
                          << QByteArray("<\t\\x1b]0;pwned\\x07\tJade\t\t\tNarnia\\x1b[31m\tt\\x9d\t"
                                        "1990/\\x7f\ta\\\\b\n");
    QTest::newRow("stats") << QStringList{QStringLiteral("stats"), QStringLiteral("--by"),
                                          QStringLiteral("country"), QStringLiteral("FILE")}
                           << QByteArray() << QByteArray("  1  Narnia\\x1b[31m\n");
    // C2 9B is the single character U+009B, which some terminals take for ESC and a bracket
    // together. It is shown by its code, \x9b, not as two bytes.
    QTest::newRow("a message quoting a CSV header")
        << QStringList{QStringLiteral("import"), QStringLiteral("--format"),
                       QStringLiteral("csv"),    QStringLiteral("-"),
                       QStringLiteral("-o"),     QStringLiteral("OTHER")}
        << QByteArray("ID,\x1b]0;x\x07\xc2\x9b\n")
        << QByteArray(R"(unknown column "\x1b]0;x\x07\x9b" in the header line)");
    // The input holds no control character, only an escape for one. It turns into one when the key
    // is decoded, so the message has to escape the decoded text.
    QTest::newRow("a message quoting a JSON key")
        << QStringList{QStringLiteral("import"), QStringLiteral("-"), QStringLiteral("-o"),
                       QStringLiteral("OTHER")}
        << QByteArray(R"([{"\u001b[31m": ""}])") << QByteArray(R"(row 1: unknown key "\x1b[31m")");
    QTest::newRow("a message quoting an argument")
        << QStringList{QStringLiteral("sort"), QStringLiteral("--key"), QStringLiteral("\x1b[2J"),
                       QStringLiteral("FILE"), QStringLiteral("-o"),    QStringLiteral("OTHER")}
        << QByteArray() << QByteArray(R"(no column "\x1b[2J")");
}

void TestCli::terminalsGetNoControlCharacter()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, shown);
    writeAll(path(QStringLiteral("hostile.cat")), catalogueBytes(hostileRows));
    writeAll(path(QStringLiteral("name\x1b[2J.cat")), catalogueBytes(hostileRows));
    writeAll(path(QStringLiteral("other.cat")), catalogueBytes({{"#00001"}}));
    for (QString &argument : arguments) {
        if (argument == QLatin1String("FILE"))
            argument = path(QStringLiteral("hostile.cat"));
        else if (argument == QLatin1String("OTHER"))
            argument = path(QStringLiteral("other.cat"));
        else if (argument == QLatin1String("NAME"))
            argument = path(QStringLiteral("name\x1b[2J.cat"));
    }
    // The options go in right after the command's name, the first at place 1 and its value at
    // place 2. The page is named because what 0x9D is depends on it.
    arguments.insert(1, QStringLiteral("--codepage"));
    arguments.insert(2, QStringLiteral("windows-1252"));
    const Run run = cli(arguments, input);
    // Some cases print a result and others a message, so both streams are searched together, and
    // the exit code, which differs between them, is left alone.
    const QByteArray all = run.out + run.err;
    QVERIFY2(all.contains(shown), all);
    QVERIFY2(!holdsControlCharacter(all), all);
}

void TestCli::machineFormatsKeepControlCharacters()
{
    writeAll(path(QStringLiteral("hostile.cat")), catalogueBytes(hostileRows));
    for (const QString &format : {QStringLiteral("csv"), QStringLiteral("tsv")}) {
        const Run run = cli({QStringLiteral("export"), QStringLiteral("--codepage"),
                             QStringLiteral("windows-1252"), QStringLiteral("--format"), format,
                             path(QStringLiteral("hostile.cat"))});
        QCOMPARE(run.exitCode, 0);
        // CSV and TSV are read by programs and must bring back the same texts, so nothing is
        // replaced. The byte 0x9D is there as the character U+009D, in its two bytes of UTF-8.
        QVERIFY2(run.out.contains("\x1b]0;pwned\x07") && run.out.contains("Narnia\x1b[31m") &&
                     run.out.contains("t\xc2\x9d") && run.out.contains("1990/\x7f"),
                 run.out);
    }
}

void TestCli::outputToStandardOutput()
{
    const QByteArray bytes = catalogueBytes({{"#00002", "b"}, {"#00001", "a"}});
    writeAll(path(QStringLiteral("c.cat")), bytes);
    // Here "-" names standard output, and the catalogue goes there in its binary form.
    const Run sort =
        cli({QStringLiteral("sort"), QStringLiteral("--key"), QStringLiteral("ID"),
             path(QStringLiteral("c.cat")), QStringLiteral("-o"), QStringLiteral("-")});
    QCOMPARE(sort.exitCode, 0);
    QCOMPARE(sort.out, catalogueBytes({{"#00001", "a"}, {"#00002", "b"}}));
    QCOMPARE(readAll(path(QStringLiteral("c.cat"))), bytes);
    // A file of that name would appear in the working folder if "-" were taken as a path.
    QVERIFY(!QFile::exists(QStringLiteral("-")));

    // Not onto a terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        QSKIP("no terminal to try");
    // O_NOCTTY keeps the new terminal from becoming the controlling one of the test itself. The
    // child gets it as standard output through the function passed to cli.
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    const Run refused =
        cli({QStringLiteral("sort"), QStringLiteral("--key"), QStringLiteral("ID"),
             path(QStringLiteral("c.cat")), QStringLiteral("-o"), QStringLiteral("-")},
            {}, {}, [terminal] { ::dup2(terminal, STDOUT_FILENO); });
    ::close(terminal);
    ::close(master);
    // A catalogue's bytes would be noise on a screen. The refusal comes with 1, since the command
    // line is right and only the place it leads to is not.
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.err,
             QByteArray("tembrolia-cli: standard output is a terminal; nothing written\n"));
}

void TestCli::standardStreamsInOurOwnWords_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QByteArray>("message"); // empty: the command succeeds
    QTest::newRow("standard output closed")
        << QStringLiteral("closed out") << QByteArray("standard output is closed");
    QTest::newRow("standard output's reader gone")
        << QStringLiteral("broken out")
        << QByteArray("standard output is a pipe that nothing reads any more");
    QTest::newRow("standard output does not block")
        << QStringLiteral("non-blocking out") << QByteArray();
    QTest::newRow("standard input closed")
        << QStringLiteral("closed in") << QByteArray("standard input is closed");
}

void TestCli::standardStreamsInOurOwnWords()
{
    QFETCH(QString, stream);
    QFETCH(QByteArray, message);
    // Enough rows to fill a pipe many times over.
    QList<Row> rows;
    // Around 55 bytes a row in CSV, so more than a megabyte in all, where a pipe on Linux holds 64
    // KiB by default. With less, a command could finish before its output ever met the full or
    // broken pipe.
    for (int i = 0; i < 20000; ++i)
        rows.append({"#00001", QByteArray(40, 'h'), "", "", "", "", "", ""});
    writeAll(path(QStringLiteral("c.cat")), catalogueBytes(rows));
    int gone[2] = {-1, -1};
    QVERIFY(::pipe(gone) == 0);
    ::close(gone[0]); // nothing reads this one
    // Runs in the child before the program starts, so the streams are already in the state under
    // test when its first line is executed.
    std::function<void()> inChild;
    QString input = path(QStringLiteral("c.cat"));
    if (stream == QLatin1String("closed out")) {
        inChild = [] { ::close(STDOUT_FILENO); };
    } else if (stream == QLatin1String("broken out")) {
        inChild = [&gone] {
            // Writing to a pipe without a reader sends SIGPIPE, which ends a process by default. A
            // signal that is ignored stays so when the new program starts, and the write then
            // returns an error that the command can put into words.
            std::signal(SIGPIPE, SIG_IGN);
            ::dup2(gone[1], STDOUT_FILENO);
        };
    } else if (stream == QLatin1String("non-blocking out")) {
        // A write to a full pipe now returns at once instead of waiting. The command has to try
        // again, or rows would be lost; this case therefore expects success.
        inChild = [] {
            ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        };
    } else {
        inChild = [] { ::close(STDIN_FILENO); };
        // Only an input named "-" makes the command read the closed stream.
        input = QStringLiteral("-");
    }
    const Run run =
        cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"), input},
            {}, {}, inChild);
    ::close(gone[1]);
    if (message.isEmpty()) {
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        // One line for each row and one for the header, as no text here holds a line break. A part
        // lost in the full pipe would change the count.
        QCOMPARE(run.out.count('\n'), rows.size() + 1);
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, "tembrolia-cli: " + message + "\n");
}

void TestCli::versionAndHelpFollowConventions()
{
    const Run version = cli({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The name, the package in brackets and the version, on a line of their own; the version comes
    // from the build's header, so the test follows it.
    QCOMPARE(version.out, QByteArray("tembrolia-cli (Tembrolia) " TEMBROLIA_VERSION "\n"));
    QCOMPARE(version.err, QByteArray());
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    // Help and version texts are output as well: if they cannot be written, the command has to say
    // so and end with 1, not claim success.
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("--version")},
          QStringList{QStringLiteral("sort"), QStringLiteral("--help")}}) {
        const Run full = cli(arguments, {}, QStringLiteral("/dev/full"));
        QCOMPARE(full.exitCode, 1);
        QVERIFY2(full.err.startsWith("tembrolia-cli: standard output: cannot write"), full.err);
    }
}

// ---- names in a page, link loops, full disks and output cut short

void TestCli::htmlEscapesTheFileName_data()
{
    QTest::addColumn<QByteArray>("name");  // the file's name, as printf(1) writes it
    QTest::addColumn<QByteArray>("shown"); // in the page's title and heading
    // The names are given in printf's octal escapes and the results in bytes. EF BF BD is U+FFFD,
    // the replacement character, put in place of a control character that HTML has no way to
    // write.
    QTest::newRow("ESC") << QByteArray(R"(covers\033[31m.cat)")
                         << QByteArray("covers\xEF\xBF\xBD[31m.cat");
    QTest::newRow("BEL and DEL") << QByteArray(R"(a\007b\177c.cat)")
                                 << QByteArray("a\xEF\xBF\xBD"
                                               "b\xEF\xBF\xBD"
                                               "c.cat");
    // The two bytes are one character, U+009B, and give one replacement, not two.
    QTest::newRow("C1") << QByteArray(R"(a\302\233b.cat)")
                        << QByteArray("a\xEF\xBF\xBD"
                                      "b.cat");
    // A byte that is no UTF-8 gets the same replacement, so the page itself stays valid UTF-8.
    QTest::newRow("not UTF-8") << QByteArray(R"(caf\351.cat)") << QByteArray("caf\xEF\xBF\xBD.cat");
    QTest::newRow("HTML's own characters")
        << QByteArray(R"(a&b <c> "d" 'e'.cat)")
        << QByteArray("a&amp;b &lt;c&gt; &quot;d&quot; &#39;e&#39;.cat");
    QTest::newRow("tab") << QByteArray(R"(a\tb.cat)") << QByteArray("a\tb.cat");
    // A character of four bytes takes two units in UTF-16. A rule that judged the units one by one
    // might replace the halves.
    QTest::newRow("beyond the basic plane")
        << QByteArray(R"(\360\237\216\265.cat)") << QByteArray("\xF0\x9F\x8E\xB5.cat");
}

void TestCli::htmlEscapesTheFileName()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, shown);
    // The name goes through the shell as bytes; QProcess would send it as UTF-8.
    writeAll(path(QStringLiteral("in.cat")),
             catalogueBytes({{"#00001", "text\x1b[2J\x7f", "", "", "", "", "", ""}}));
    QProcess make;
    // The shell makes the name from its escapes, keeps it in the file "list" for the later steps,
    // and copies the catalogue to it. The name is used as printf's format, so the names in the
    // table must not hold a percent sign.
    make.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                           QStringLiteral("cd \"$0\" && printf \"$1\" > list && "
                                                          "cat in.cat > \"$(printf \"$1\")\""),
                                           m_dir->path(), QString::fromLatin1(name)});
    QVERIFY(make.waitForFinished() && make.exitCode() == 0);
    // Both commands can write a page and must treat names alike. The text goes into the script
    // unquoted, so the shell splits it into words; the "#" stands inside a word and starts no
    // comment.
    for (const char *command : {"export", "find --where ID~#"}) {
        QProcess process;
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("cd \"$0\" && exec \"$1\" ") + QString::fromLatin1(command) +
                           QStringLiteral(" --codepage windows-1252 --format html \"$(cat list)\""),
                       m_dir->path(), QStringLiteral(TEMBROLIA_CLI)});
        QVERIFY(process.waitForFinished(60000));
        const QByteArray page = process.readAllStandardOutput();
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(page.contains("<title>" + shown + "</title>"), page);
        QVERIFY2(page.contains("<h1>" + shown + "</h1>"), page);
        // The texts by the same rule.
        QVERIFY2(page.contains("<td>text\xEF\xBF\xBD[2J\xEF\xBF\xBD</td>"), page);
        // Tabs pass this test, as they do in the name of one of the cases.
        QVERIFY2(!holdsControlCharacter(page), page);
    }
    // By its bytes, which the temporary folder could not remove.
    QProcess remove;
    remove.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && rm -- \"$(cat list)\""),
                  m_dir->path()});
    QVERIFY(remove.waitForFinished() && remove.exitCode() == 0);
}

void TestCli::linkLoopsAreRefusedAsOutput_data()
{
    QTest::addColumn<QStringList>("arguments"); // IN, a catalogue, and OUT stand for the files
    QTest::addColumn<QByteArray>("loop");       // the link OUT, then the link it names
    for (const char *loop : {"itself", "each other"}) {
        // For "itself" the link out.cat names out.cat. For "each other" it names other.cat, and
        // the test adds a second link that leads back.
        const QByteArray other = QByteArrayView(loop) == "itself" ? "out.cat" : "other.cat";
        QTest::addRow("import to links naming %s", loop)
            << QStringList{QStringLiteral("import"), QStringLiteral("--format"),
                           QStringLiteral("tsv"),    QStringLiteral("-"),
                           QStringLiteral("-o"),     QStringLiteral("OUT")}
            << other;
        QTest::addRow("sort to links naming %s", loop)
            << QStringList{QStringLiteral("sort"), QStringLiteral("--key"), QStringLiteral("ID"),
                           QStringLiteral("IN"),   QStringLiteral("-o"),    QStringLiteral("OUT")}
            << other;
        QTest::addRow("merge to links naming %s", loop)
            << QStringList{QStringLiteral("merge"), QStringLiteral("IN"), QStringLiteral("IN"),
                           QStringLiteral("-o"), QStringLiteral("OUT")}
            << other;
        QTest::addRow("find -o to links naming %s", loop)
            << QStringList{QStringLiteral("find"), QStringLiteral("--where"),
                           QStringLiteral("ID~#"), QStringLiteral("IN"),
                           QStringLiteral("-o"),   QStringLiteral("OUT")}
            << other;
    }
}

void TestCli::linkLoopsAreRefusedAsOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, loop);
    // In a folder apart from the links, so that the listings before and after speak of the links
    // alone.
    QTemporaryDir inputs;
    const QString in = inputs.filePath(QStringLiteral("in.cat"));
    writeAll(in, catalogueBytes({{"#00001", "a"}}));
    const QString out = path(QStringLiteral("out.cat"));
    const QByteArray outName = QFile::encodeName(out);
    // The link's target is a bare name, which the system looks up in the folder of the link.
    QCOMPARE(::symlink(loop.constData(), outName.constData()), 0);
    if (loop != "out.cat")
        QCOMPARE(::symlink("out.cat", QFile::encodeName(path(QString::fromLatin1(loop)))), 0);
    const QStringList before = savetargets::listing(m_dir->path());
    for (QString &argument : arguments) {
        if (argument == QLatin1String("IN"))
            argument = in;
        else if (argument == QLatin1String("OUT"))
            argument = out;
    }
    // Standard input is given in each case, but only import, called with "-", reads it.
    const Run run = cli(arguments, "ID\tHandle\n#00001\ta\n");
    QCOMPARE(run.err, "tembrolia-cli: " + outName +
                          ": symbolic links in a loop, which lead to no file; nothing written\n");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    // The links as they were, and nothing beside them.
    QCOMPARE(savetargets::listing(m_dir->path()), before);
    QCOMPARE(QFileInfo(out).isSymLink(), true);
    // Qt gives a link's target as a full path, so the bare name is completed before they are
    // compared. This shows that the link was not replaced by another one or by a file.
    QCOMPARE(QFile::encodeName(QFile::symLinkTarget(out)),
             QFile::encodeName(m_dir->filePath(QString::fromLatin1(loop))));
}

namespace {

// A catalogue of `count` alike rows of about 100 bytes each, built without a list of rows.
QByteArray manyRows(qint32 count)
{
    // The Title is 70 letters t, and no other text of the row holds one. The test that rewrites
    // the file in place builds on this.
    const QByteArray row = cataloguebytes::row(
        {"#00001", "handle", "", "", "Poland", QByteArray(70, 't'), "1997/05/--", ""});
    QByteArray bytes;
    cataloguebytes::appendInt32(bytes, static_cast<quint32>(count));
    return bytes + row.repeated(count);
}

// Whether the process may mount a small file system of its own (in a child, which ends).
bool privateTmpfsCanBeMounted(const QString &folder)
{
    // Made before the fork, so that the child has little more to do than mount. After a fork,
    // memory should not be allocated if the parent may have other threads.
    const PrivateTmpfs tmpfs(folder, "size=16k");
    const pid_t child = ::fork();
    // Ends the child at once, without the clean-up that belongs to the parent, such as flushing
    // its buffers or running its destructors.
    if (child == 0)
        ::_exit(tmpfs.mountHere() ? 0 : 1);
    int status = 0;
    // A fork that failed gives -1 and counts as no. So does a child that was ended by a signal, as
    // it has no exit code to go by.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

void TestCli::fullDisksAreSaidInPlainWords_data()
{
    // Two ways to run out of room, at two places. The words TEMPORARY in a message stand for the
    // folder, which is not known when the table is filled.
    QTest::addColumn<QString>("fault");    // "full": a small file system; "limit": a file size
    QTest::addColumn<QString>("where");    // "temporary": the temporary folder; "beside": -o's
    QTest::addColumn<QByteArray>("words"); // what the message says after the file's name
    for (const char *fault : {"full", "limit"}) {
        const QByteArray system =
            QByteArrayView(fault) == "full" ? "No space left on device" : "File too large";
        QTest::addRow("temporary folder, %s", fault)
            << QString::fromLatin1(fault) << QStringLiteral("temporary")
            << "cannot keep what it holds in a temporary file in TEMPORARY: " + system;
        QTest::addRow("beside the output, %s", fault)
            << QString::fromLatin1(fault) << QStringLiteral("beside") << "cannot write: " + system;
    }
}

void TestCli::fullDisksAreSaidInPlainWords()
{
    QFETCH(QString, fault);
    QFETCH(QString, where);
    QFETCH(QByteArray, words);
    const QString small = path(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    // Tried in a child of its own first: in the command's child a failed mount would go unnoticed,
    // and the test would fail for want of rights and not for a fault.
    if (fault == QLatin1String("full") && !privateTmpfsCanBeMounted(small))
        QSKIP("no private file system can be mounted here");
    // More than a stream keeps in memory (16 MiB), so that it goes to a temporary file.
    const QByteArray catalogue = manyRows(180000);
    QVERIFY(catalogue.size() > 16 * 1024 * 1024);
    const QString in = path(QStringLiteral("in.cat"));
    writeAll(in, catalogue);
    // Made here: the child may not allocate.
    const PrivateTmpfs tmpfs(small, "size=16k");
    // Both are captured by value, and only plain system calls are left for the child.
    const bool full = fault == QLatin1String("full");
    const std::function<void()> inChild = [full, tmpfs] {
        if (full) {
            tmpfs.mountHere();
        } else {
            // Going beyond the limit sends SIGXFSZ, which ends a process by default. Ignored, it
            // leaves the write to fail with "File too large", which the command can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // Files may grow to 64 KiB, far less than the catalogue of more than 16 MiB needs;
            // only the soft limit is set so low.
            const rlimit limit{64 * 1024, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    };
    // The child inherits the folder for temporary files from this process, so it is changed here
    // for a while. No check may stand between here and the restoring below: a failed one would
    // leave the function and keep the change for the tests that follow.
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(small));
    const QString out = small + QStringLiteral("/out.cat");
    // In the first case the catalogue comes by standard input and has to be kept somewhere to be
    // read again, which fills the temporary folder. In the second it is a file outside the small
    // folder, and the output's own folder is what fills up.
    const Run run = where == QLatin1String("temporary")
                        ? cli({QStringLiteral("export"), QStringLiteral("--format"),
                               QStringLiteral("csv"), QStringLiteral("-")},
                              catalogue, {}, inChild)
                        : cli({QStringLiteral("sort"), QStringLiteral("--key"),
                               QStringLiteral("Title"), in, QStringLiteral("-o"), out},
                              {}, {}, inChild);
    // A null value means that the variable was not set at all, which is not the same as set to
    // nothing, so it is removed again.
    if (oldTemporary.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemporary);
    const QByteArray file =
        where == QLatin1String("temporary") ? "standard input" : QFile::encodeName(out);
    QCOMPARE(run.err, "tembrolia-cli: " + file + ": " +
                          QByteArray(words).replace("TEMPORARY", QFile::encodeName(small)) + "\n");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    // What was written in part before the room ran out must be gone again.
    QCOMPARE(savetargets::listing(small), QStringList());
}

void TestCli::outputCutShortIsSaidIncomplete_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE and OTHER stand for the catalogues
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("sameLength"); // rewritten in place to the same length, else cut
    // Four of these write the catalogue's rows in some form and one compares two catalogues. All
    // send their result to standard output while they still read the file.
    const std::pair<const char *, QStringList> commands[] = {
        {"export", {QStringLiteral("export"), QStringLiteral("FILE")}},
        {"export to csv",
         {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
          QStringLiteral("FILE")}},
        {"find",
         {QStringLiteral("find"), QStringLiteral("--where"), QStringLiteral("ID~#"),
          QStringLiteral("FILE")}},
        {"find -o -",
         {QStringLiteral("find"), QStringLiteral("--where"), QStringLiteral("ID~#"),
          QStringLiteral("FILE"), QStringLiteral("-o"), QStringLiteral("-")}},
        {"diff", {QStringLiteral("diff"), QStringLiteral("FILE"), QStringLiteral("OTHER")}},
    };
    for (const bool sameLength : {false, true}) {
        for (const auto &[name, arguments] : commands) {
            // diff answers this fault with 2, the others with 1.
            QTest::addRow("%s, %s", name, sameLength ? "rewritten to the same length" : "cut")
                << arguments << (arguments.first() == QLatin1String("diff") ? 2 : 1) << sameLength;
        }
    }
}

// The file is cut, or rewritten with other texts in the same places, while the command is held
// in writing its output, after it read the file once whole: the second reading fails after
// part of the output has gone out.
void TestCli::outputCutShortIsSaidIncomplete()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, sameLength);
    const QString file = path(QStringLiteral("c.cat"));
    const QByteArray catalogue = manyRows(200000);
    writeAll(file, catalogue);
    // An empty catalogue to compare with: every row of the other is a difference, so diff has as
    // much to print as the other commands.
    writeAll(path(QStringLiteral("other.cat")), catalogueBytes({}));
    for (QString &argument : arguments) {
        if (argument == QLatin1String("FILE"))
            argument = file;
        else if (argument == QLatin1String("OTHER"))
            argument = path(QStringLiteral("other.cat"));
    }
    int output[2] = {-1, -1};
    QVERIFY(::pipe(output) == 0);
    // The size is asked for, not assumed, because the test has to know when the pipe is full.
    const int capacity = ::fcntl(output[0], F_GETPIPE_SZ);
    QVERIFY(capacity > 0);
    QProcess process;
    // Set up in the child just before the program starts: the pipe takes the place of the output
    // channel that QProcess made, and the reading end, which belongs to the test, is closed there.
    process.setChildProcessModifier([&output] {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
    });
    process.start(QStringLiteral(TEMBROLIA_CLI), arguments);
    QVERIFY(process.waitForStarted());
    ::close(output[1]);
    // A full pipe holds the command in its writing.
    int held = 0;
    // Looks every 10 ms, at most 3000 times or about 30 seconds, how many bytes wait in the pipe.
    // Nothing is read meanwhile, so the number only grows.
    for (int wait = 0; wait < 3000 && held < capacity; ++wait) {
        QThread::msleep(10);
        QVERIFY(::ioctl(output[0], FIONREAD, &held) == 0);
    }
    // From here the command is stuck in a write and cannot read on, so the change below falls
    // between two of its readings, whatever the speed of the machine.
    QCOMPARE(held, capacity);
    if (sameLength) {
        // Only the Titles hold a 't': the lengths and the count stay as they were.
        QByteArray changed = catalogue;
        // Written over the same file. Size and lengths agree with what was read the first time, so
        // only the texts can give the change away.
        writeAll(file, changed.replace('t', 'T'));
    } else {
        // The same file gets shorter under the command's hands: what it has open ends at half its
        // length.
        QVERIFY(QFile::resize(file, catalogue.size() / 2));
    }
    QByteArray written;
    char bytes[65536];
    // Emptying the pipe lets the command go on. A result of 0 means that no writing end is left
    // open, which needs the test's own to be closed, as it was after the start; a negative result
    // is an error and fails the check below.
    for (ssize_t got; (got = ::read(output[0], bytes, sizeof bytes)) != 0;) {
        QVERIFY(got > 0);
        written.append(bytes, got);
    }
    ::close(output[0]);
    // Waited for only after the pipe was read to its end; before that the command could be held in
    // its writing and would not finish.
    QVERIFY(process.waitForFinished(60000));
    const QByteArray error = process.readAllStandardError();
    QCOMPARE(process.exitCode(), exitCode);
    // At least the full pipe had gone out before the fault was found, so the output is in fact a
    // partial one and the second message is due.
    QVERIFY(written.size() >= capacity);
    const QByteArrayList lines = error.split('\n');
    // Two messages, and the empty piece after the last line end.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith("tembrolia-cli: " + QFile::encodeName(file) +
                                 ": Unexpected file format."),
             error);
    QCOMPARE(lines[1], "tembrolia-cli: what was written to standard output is incomplete");
}

// Runs the tests with a core application alone, so they need no display. The class is declared in
// a source file and not in a header, which is why moc's output has to be included at the end.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
