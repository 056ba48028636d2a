// find's conditions: how each one reads and what it holds for, in this process; then the real
// tembrolia-cli on a collector's query, and its answers beside Miller's and Python's on the
// same rows.

#include "core/codepage.h"
#include "readings/conditionparser.h"
#include "support/cataloguebytes.h"
#include "support/clirun.h"
#include "support/files.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Row = cataloguebytes::Row;
using readings::ConditionParser;

namespace {

// The same text goes into every column, so a case is free to name whichever column its condition
// needs: "Handle=jade" and "6>=1994" are both tried on the one text given.
formats::RowTexts everyColumn(const QByteArray &text)
{
    formats::RowTexts row;
    row.fill(QByteArrayView(text));
    return row;
}

// Rows shaped for the peers: titles of words that differ by case, accents and ß, the countries
// and dates the form gives, some of them open.
QList<Row> peerRows()
{
    // The bytes are windows-1252. Literals are split after an escape where the next letter is a
    // hexadecimal digit: written in one piece, the b and e of "ber" would be read as part of the
    // escape.
    const QList<QByteArray> words = {"\xDC"
                                     "ber",
                                     "\xFC"
                                     "ber",
                                     "Uber",
                                     "night",
                                     "Night",
                                     "demo",
                                     "DEMO",
                                     "the",
                                     "The",
                                     "Cracks",
                                     "Stra\xDF"
                                     "e",
                                     "caf\xE9",
                                     "CAF\xC9",
                                     "party",
                                     "s",
                                     "Nights",
                                     "a"};
    const QList<QByteArray> countries = {"", "Poland", "Czech Republic", "Sweden", "Germany"};
    const QList<QByteArray> handles = {"Jade", "jade", "Jaded", "Orka", "Zorro", "\xC9lan"};
    // A fixed seed gives the same rows on every run. The order and number of the draws below are
    // part of the data: adding or moving one changes all the rows after it.
    QRandomGenerator random(1994);
    QList<Row> rows;
    for (int i = 0; i < 3000; ++i) {
        QByteArrayList title;
        for (int w = 0, n = 1 + random.bounded(4); w < n; ++w)
            title << words.at(random.bounded(words.size()));
        // Zero stands for an open part. About one year in six is open, the others run from 1990 to
        // 1999.
        const int year = random.bounded(6) == 0 ? 0 : 1990 + random.bounded(10);
        // The month is drawn whether or not the year is known, so dates such as ----/05/-- occur
        // too.
        const int month = random.bounded(3) == 0 ? 0 : 1 + random.bounded(12);
        // A day is given only with a month, and then in about half the rows. It stops at 28, so it
        // exists in every month.
        const int day = month == 0 || random.bounded(2) == 0 ? 0 : 1 + random.bounded(28);
        // Year 1994, month 5 and day 0 give 1994/05/--: each part keeps its width whether known or
        // open, which lets the Miller expressions cut the date by position.
        const QByteArray date =
            (year ? QByteArray::number(year) : QByteArray("----")) + '/' +
            (month ? QByteArray::number(month).rightJustified(2, '0') : QByteArray("--")) + '/' +
            (day ? QByteArray::number(day).rightJustified(2, '0') : QByteArray("--"));
        // IDs run from #00001 to #03000 in row order. The fields are positional, with the title at
        // index 5 and the date at index 6, counted from 0.
        rows.append({"#" + QByteArray::number(i + 1).rightJustified(5, '0'),
                     handles.at(random.bounded(handles.size())), "", "",
                     countries.at(random.bounded(countries.size())), title.join(' '), date, ""});
    }
    return rows;
}

// The IDs a program prints, one a line.
QByteArrayList lines(const QByteArray &out)
{
    // Splitting an empty output still yields one empty entry, and a line may end in a carriage
    // return; trimming and then removing empty entries leaves only the IDs, in the order printed.
    // A header line, where there is one, stays in the list for the caller to drop.
    QByteArrayList ids = out.trimmed().split('\n');
    for (QByteArray &id : ids)
        id = id.trimmed();
    ids.removeAll(QByteArray());
    return ids;
}

} // namespace

// The first four pairs of tests call ConditionParser directly; the others start the program. The
// two peer tests share one catalogue and its CSV export, both made in initTestCase.
class TestQueries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void conditionHoldsForText_data();
    void conditionHoldsForText();
    void longTextFoldsAPieceAtATime_data();
    void longTextFoldsAPieceAtATime();
    void malformedConditionSaysWhere_data();
    void malformedConditionSaysWhere();
    void textNoCataloguePageHoldsIsWarnedOf_data();
    void textNoCataloguePageHoldsIsWarnedOf();

    void collectorsQueryInOneCommandLine();
    void errorShowsTheConditionWithACaret();
    void patternThatGivesUpFailsTheCommand();
    void agreesWithMiller_data();
    void agreesWithMiller();
    void agreesWithPython_data();
    void agreesWithPython();

private:
    QString catalogue(const QList<Row> &rows);
    QByteArrayList foundIds(const QStringList &wheres, const QStringList &options = {});

    // Holds every file the tests write; QTemporaryDir removes the directory when the test object
    // goes.
    QTemporaryDir m_dir;
    QString m_peerCatalogue;
    QString m_peerCsv;
};

// Qt Test calls this before the other tests and runs none of them if it fails. The peers read the
// program's own export of the catalogue that foundIds searches, so both sides start from the same
// rows.
void TestQueries::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_peerCatalogue = catalogue(peerRows());
    m_peerCsv = m_dir.filePath(QStringLiteral("peer.csv"));
    const Run exported =
        cli({QStringLiteral("export"), QStringLiteral("--codepage"), QStringLiteral("windows-1252"),
             QStringLiteral("--format"), QStringLiteral("csv"), m_peerCatalogue});
    // Checked before the output is written, so that a failed export stops here and does not leave
    // the peers with a broken CSV.
    QCOMPARE(exported.exitCode, 0);
    writeAll(m_peerCsv, exported.out);
}

QString TestQueries::catalogue(const QList<Row> &rows)
{
    // The counter gives each call its own file, so a catalogue made by one test never overwrites
    // the shared one, which is the first made.
    static int made = 0;
    const QString path = m_dir.filePath(QStringLiteral("c%1.cat").arg(++made));
    writeAll(path, cataloguebytes::file(rows));
    return path;
}

// Searches the shared catalogue with one --where for each condition and returns the IDs in the
// order printed. A failed run comes back as a single entry with the exit code and the error text,
// so the caller's comparison fails and shows the cause.
QByteArrayList TestQueries::foundIds(const QStringList &wheres, const QStringList &options)
{
    QStringList arguments{
        QStringLiteral("find"),     QStringLiteral("--codepage"), QStringLiteral("windows-1252"),
        QStringLiteral("--format"), QStringLiteral("csv"),        QStringLiteral("--columns"),
        QStringLiteral("ID")};
    arguments << options;
    for (const QString &where : wheres)
        arguments << QStringLiteral("--where") << where;
    const Run run = cli(arguments << m_peerCatalogue);
    if (run.exitCode != 0)
        return {"<exit " + QByteArray::number(run.exitCode) + ": " + run.err + '>'};
    QByteArrayList ids = lines(run.out);
    // Relies on the header being printed even when no row is found: removeFirst needs a list that
    // is not empty.
    ids.removeFirst(); // the header
    return ids;
}

// ---- conditions, in this process

void TestQueries::conditionHoldsForText_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<bool>("accents");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("text"); // in the code page
    QTest::addColumn<bool>("holds");

    const QByteArray w1252("windows-1252");
    // The parameters are ordered for short calls, not as the columns are: the lambda puts them
    // back into the order of addColumn, which the stream must follow.
    const auto row = [&](const char *name, const QString &where, const QByteArray &text, bool holds,
                         bool accents = false, const QByteArray &page = "windows-1252") {
        QTest::newRow(name) << page << accents << where << text << holds;
    };
    // Texts: case in every letter of the page, accents on request.
    row("contains, ASCII case", u"Title~NIGHT"_qs, "Nightfall", true);
    row("contains, an umlaut's case", u"Title~über"_qs,
        "\xDC"
        "ber alles",
        true);
    row("sharp s as ss", u"Title~STRASSE"_qs,
        "Stra\xDF"
        "e",
        true);
    // The capital sharp s has no place in windows-1252, yet it folds to ss, as the text's ß does,
    // so the condition can still hold.
    row("capital sharp s the page lacks", u"Title~ẞ"_qs,
        "Stra\xDF"
        "e",
        true);
    row("accents kept without --accents", u"Title~uber"_qs,
        "\xDC"
        "ber",
        false);
    row("accents left out", u"Title~uber"_qs,
        "\xDC"
        "ber",
        true, true);
    // The bytes spell Łódź in windows-1250. Leaving out accents must also turn Ł into a plain l.
    row("Polish letters in windows-1250", u"Title~lodz"_qs,
        "\xA3\xF3"
        "d\x9F",
        true, true, "windows-1250");
    row("a ligature as its letters, accents left out", u"Title=ae"_qs, "\xC6", true, true);
    // With accents kept, Ł and L are different letters; the next case leaves accents out and they
    // meet.
    row("a letter the page lacks", u"Title~Ł"_qs, "L", false);
    row("a letter the page lacks, accents left out", u"Title~Ł"_qs, "L", true, true);
    row("whole text", u"Handle=jade"_qs, "Jade", true);
    row("whole text, not a part", u"Handle=jade"_qs, "Jaded", false);
    row("one of several", u"Country=Poland,Czech Republic"_qs, "Czech Republic", true);
    // Each alternative after "=" must be the whole text, so "Czech" is not found by "Czech
    // Republic".
    row("none of several", u"Country=Poland,Czech Republic"_qs, "Czech", false);
    row("an escaped comma", u"Title=Hello\\, World"_qs, "Hello, World", true);
    row("an escaped backslash", u"Title=a\\\\,b"_qs, "a\\", true);
    row("~ takes commas as they are", u"Title~o, W"_qs, "Hello, World", true);
    row("the empty text", u"Real name="_qs, "", true);
    row("begins with", u"Title^=the"_qs, "The Party", true);
    row("begins with, not within", u"Title^=the"_qs, "Not the", false);
    // The text is found through the first alternative, "a", in the other case.
    row("begins with one of", u"Title^=a,the"_qs, "An Apple", true);
    row("does not contain", u"Title!~demo"_qs, "Party DEMO", false);
    row("does not contain, holds", u"Title!~demo"_qs, "Party", true);
    row("is not", u"Country!=poland"_qs, "Poland", false);
    row("does not contain a letter the page lacks", u"Title!~Ł"_qs, "L", true);
    // Guards against a lossy conversion: if Ł were turned into "?" on its way to the code page,
    // this text would wrongly equal it, and the case after it would fail as well.
    row("is a text the page lacks", u"Title=Ł"_qs, "?", false);
    row("is not a text the page lacks", u"Title!=Ł"_qs, "?", true);
    // Regular expressions: any case unless (?-i), Unicode letters.
    row("pattern", u"Title=~^the .*s$"_qs, "The Cracks", true);
    row("pattern, (?-i)", u"Title=~(?-i)^the"_qs, "The", false);
    row("pattern, an umlaut's case", u"Title=~^über\\b"_qs,
        "\xDC"
        "ber",
        true);
    // The é is a word character only when \w goes by Unicode properties; by ASCII alone the match
    // would stop at "Caf".
    row("pattern, \\w is Unicode", u"Title=~^\\w+$"_qs, "Caf\xE9", true);
    row("pattern turned round", u"Title!=~^the"_qs, "The", false);
    row("pattern, accents left out", u"Title=~^uber"_qs,
        "\xDC"
        "ber",
        true, true);
    // The accent is taken from the pattern as well as from the text, so Ü in the pattern finds a
    // plain U.
    row("pattern's own accents left out", u"Title=~^Über"_qs, "Uber", true, true);
    // Dates: on a side of a bound only when every day they may be is.
    row("year before", u"Date<1995"_qs, "1994/--/--", true);
    // A bound that is a year begins on 1 January, and "<" leaves that day out.
    row("first day of the bound", u"Date<1995"_qs, "1995/01/01", false);
    // The date may be any day of 1995, some before June and some not. The condition fails here and
    // its opposite fails in the next case, so ">=" is not the negation of "<".
    row("year straddling a month", u"Date<1995-06"_qs, "1995/--/--", false);
    row("year straddling, other side", u"Date>=1995-06"_qs, "1995/--/--", false);
    // "<=" reaches to the end of the bound's month, so a date open within June 1995 lies wholly
    // inside it.
    row("month at most its month", u"Date<=1995-06"_qs, "1995/06/--", true);
    row("month not before itself", u"Date<1995-06"_qs, "1995/06/--", false);
    row("after a year", u"Date>1994"_qs, "1995/--/--", true);
    // ">" starts after the whole of the bound: for 1994 the first day that counts is 1 January
    // 1995.
    row("last day of a year not after it", u"Date>1994"_qs, "1994/12/31", false);
    row("at least a month", u"Date>=1994-03"_qs, "1994/03/--", true);
    row("day before the month", u"Date>=1994-03"_qs, "1994/02/28", false);
    row("slashes, a day", u"Date<=1997/05/12"_qs, "1997/05/12", true);
    // The open day may be the 13th or later, past the bound, so the condition does not hold.
    row("open day straddles a day", u"Date<=1997/05/12"_qs, "1997/05/--", false);
    // 2000 is divisible by 400 and so a leap year; the bound is accepted, whereas 1900-02-29 is
    // refused among the malformed conditions.
    row("29 February of a leap year", u"Date>=2000-02-29"_qs, "2000/03/--", true);
    row("open date before nothing", u"Date<2100"_qs, "----/--/--", false);
    row("open date after nothing", u"Date>1900"_qs, "----/--/--", false);
    // Without a year a month places the date nowhere, so no bound holds.
    row("open year, month given", u"Date<2100"_qs, "----/05/--", false);
    // The day is ignored when its month is open: the date counts as the whole of 1994, all of it
    // before 1995.
    row("day without its month: the year", u"Date<1995"_qs, "1994/--/05", true);
    row("a year the form lacks", u"Date<1990"_qs, "1989/01/01", true);
    row("no date", u"Date<2100"_qs, "someday", false);
    row("month 13 is no date", u"Date<2100"_qs, "1994/13/--", false);
    // Columns can be named by number, counted from 0: 6 is the date.
    row("date by its index", u"6>=1994"_qs, "1994/--/--", true);
}

void TestQueries::conditionHoldsForText()
{
    QFETCH(QByteArray, codePage);
    QFETCH(bool, accents);
    QFETCH(QString, where);
    QFETCH(QByteArray, text);
    QFETCH(bool, holds);
    ConditionParser parser(core::CodePage(codePage), accents);
    try {
        // The comparison stays inside the try block so that a condition that does not parse is
        // reported with the parser's message, not as a stray exception.
        QCOMPARE(parser.parse(where).holds(everyColumn(text)), holds);
    } catch (const ConditionParser::Error &error) {
        QFAIL(qPrintable(error.message));
    }
}

// Texts are folded in pieces of 64 KiB: a text found across the seam between two, a whole text
// and a start compared past the first.
void TestQueries::longTextFoldsAPieceAtATime_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("holds");
    const qsizetype piece = 64 * 1024;
    // Each letter takes one byte in the code page. Ü falls at offset 65533 and the r of "über" at
    // 65536, the first byte of the second piece.
    const QByteArray before(piece - 3, 'x');
    QTest::newRow("across the seam") << u"Title~über alles"_qs
                                     << before +
                                            "\xDC"
                                            "ber ALLES" +
                                            QByteArray(piece, 'y')
                                     << true;
    // The letters S, t, r and a end the first piece and ß opens the second. The match has to go on
    // over the seam into a letter that folds to two.
    QTest::newRow("sharp s across the seam") << u"Title~STRASSE"_qs
                                             << QByteArray(piece - 4, 'x') + "Stra\xDF"
                                                                             "e"
                                             << true;
    // The word starts at offset 196608, exactly where the fourth piece begins.
    QTest::newRow("in a later piece")
        << u"Title~needle"_qs << QByteArray(3 * piece, 'x') + "NEEDLE" << true;
    QTest::newRow("nowhere") << u"Title~needle"_qs << QByteArray(3 * piece, 'x') << false;
    QTest::newRow("whole text, long")
        << u"Title=%1"_qs.arg(QString(2 * piece, u'a')) << QByteArray(2 * piece, 'A') << true;
    // Every byte of the condition's text matches; only the one byte left over in the row makes the
    // answer false.
    QTest::newRow("whole text, longer by a byte")
        << u"Title=%1"_qs.arg(QString(2 * piece, u'a')) << QByteArray(2 * piece + 1, 'A') << false;
    // The first 65536 letters fill a piece, so the last letter of the condition is compared with
    // the first byte of the next.
    QTest::newRow("begins with, past a piece")
        << u"Title^=%1b"_qs.arg(QString(piece, u'a')) << QByteArray(piece, 'A') + "Bcd" << true;
    QTest::newRow("pattern at the end of a long text")
        << u"Title=~x{3}end$"_qs << QByteArray(3 * piece, 'x') + "END" << true;
}

void TestQueries::longTextFoldsAPieceAtATime()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, text);
    QFETCH(bool, holds);
    ConditionParser parser(core::CodePage("windows-1252"), false);
    QCOMPARE(parser.parse(where).holds(everyColumn(text)), holds);
}

// Positions count characters of the whole condition from 0, not of the date or pattern alone. One
// that equals the length, as for "Title" with 5, points just behind the text.
void TestQueries::malformedConditionSaysWhere_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("position");
    QTest::newRow("no comparison") << u"Title"_qs << u"no comparison"_qs << 5;
    QTest::newRow("no column") << u"~night"_qs << u"a column is missing"_qs << 0;
    QTest::newRow("unknown column") << u"Titel~x"_qs << u"no column \"Titel\""_qs << 0;
    QTest::newRow("a space before the comparison")
        << u"Title ~ night"_qs << u"a space before \"~\""_qs << 5;
    QTest::newRow("unknown comparison") << u"Title^x"_qs << u"unknown comparison \"^\""_qs << 5;
    QTest::newRow("order on a text") << u"Title<1995"_qs << u"compares dates"_qs << 5;
    QTest::newRow("no date") << u"Date<"_qs << u"a date is missing"_qs << 5;
    QTest::newRow("short year") << u"Date<95"_qs << u"is not a date"_qs << 5;
    // The position is that of the month: "Date<" takes 0 to 4, the year 5 to 8 and the dash 9, so
    // 13 starts at 10.
    QTest::newRow("month 13") << u"Date<1995-13"_qs << u"no month 13"_qs << 10;
    // 1900 is divisible by 100 but not by 400, so its February has 28 days.
    QTest::newRow("no 29 February") << u"Date>=1900-02-29"_qs << u"no day 29 in 1900-02"_qs << 14;
    QTest::newRow("one-digit day") << u"Date<1995-06-1"_qs << u"is not a date"_qs << 13;
    QTest::newRow("text after the date") << u"Date<1995-06x"_qs << u"is not a date"_qs << 12;
    QTest::newRow("a dot between") << u"Date<1995.06"_qs << u"is not a date"_qs << 9;
    // The pattern starts at 7 and is five characters long; the parenthesis is found missing at its
    // end, 7 + 5 = 12.
    QTest::newRow("open parenthesis")
        << u"Title=~^(the"_qs << u"missing closing parenthesis"_qs << 12;
    QTest::newRow("open class") << u"Title=~[ab"_qs << u"missing terminating ]"_qs << 10;
    QTest::newRow("quantifier out of order")
        << u"Title=~a{2,1}"_qs << u"numbers out of order"_qs << 12;
    // The ü takes two bytes in UTF-8. An offset counted in bytes would give 13 here instead of 12.
    QTest::newRow("after a letter the pattern's offset counts characters")
        << u"Title=~über("_qs << u"missing closing parenthesis"_qs << 12;
}

void TestQueries::malformedConditionSaysWhere()
{
    QFETCH(QString, where);
    QFETCH(QString, message);
    QFETCH(int, position);
    ConditionParser parser(core::CodePage("windows-1252"), false);
    try {
        parser.parse(where);
        // Reached only when parse returns without throwing.
        QFAIL("the condition read");
    } catch (const ConditionParser::Error &error) {
        QVERIFY2(error.message.contains(message), qPrintable(error.message));
        QCOMPARE(error.position, position);
    }
}

void TestQueries::textNoCataloguePageHoldsIsWarnedOf_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("accents");
    QTest::addColumn<QString>("warning");
    // The warning names the letter in its folded form, the small ł, though the condition has the
    // capital.
    QTest::newRow("a letter the page lacks")
        << u"Title~Łódź"_qs << false << u"windows-1252 holds \"ł\""_qs;
    // No text can contain the letter, so the negated condition leaves out nothing, and the warning
    // has to say that instead.
    QTest::newRow("turned round: every row")
        << u"Title!~Ł"_qs << false << u"holds for every row"_qs;
    // "Poland" can still be found; the warning must name the one alternative that cannot.
    QTest::newRow("one of several") << u"Title=Poland,Łódź"_qs << false << u"\"Łódź\""_qs;
    // Without accents the text is lodz, which the page holds. An empty string in this column means
    // that no warning is expected.
    QTest::newRow("accents left out: L") << u"Title~Łódź"_qs << true << QString();
    QTest::newRow("folds to letters the page holds") << u"Title~ẞ"_qs << false << QString();
    QTest::newRow("a pattern is not judged") << u"Title=~Ł"_qs << false << QString();
}

void TestQueries::textNoCataloguePageHoldsIsWarnedOf()
{
    QFETCH(QString, where);
    QFETCH(bool, accents);
    QFETCH(QString, warning);
    ConditionParser parser(core::CodePage("windows-1252"), accents);
    parser.parse(where);
    if (warning.isEmpty()) {
        QCOMPARE(parser.warnings(), QStringList());
    } else {
        // Checked before first() is called, which needs a list that is not empty.
        QCOMPARE(parser.warnings().size(), 1);
        QVERIFY2(parser.warnings().first().contains(warning),
                 qPrintable(parser.warnings().first()));
    }
}

// ---- the real tembrolia-cli

void TestQueries::collectorsQueryInOneCommandLine()
{
    const QString path = catalogue({
        {"#00001", "Jade", "", "", "Poland", "Night Demo", "1994/--/--", ""},
        {"#00002", "Jade", "", "", "Czech Republic", "Tidewater", "1993/05/--", ""},
        {"#00003", "Orka", "", "", "Poland", "Comet", "1995/--/--", ""},
        {"#00004", "Orka", "", "", "Sweden", "Amber", "1990/--/--", ""},
        {"#00005", "Ka", "", "", "Poland", "Glass", "----/--/--", ""},
        {"#00006", "Ka", "", "", "poland",
         "\xDC"
         "ber",
         "1990/01/01", ""},
    });
    // Any text on standard error, even a warning with exit code 0, replaces the IDs and so fails
    // the comparison. Otherwise mid(1) leaves out the header.
    const auto found = [&](const QStringList &options) {
        const Run run = cli(QStringList{QStringLiteral("find"), QStringLiteral("--codepage"),
                                        QStringLiteral("windows-1252"), QStringLiteral("--format"),
                                        QStringLiteral("tsv"), QStringLiteral("--columns"),
                                        QStringLiteral("ID")} +
                            options + QStringList{path});
        return run.exitCode == 0 && run.err.isEmpty() ? lines(run.out).mid(1)
                                                      : QByteArrayList{run.err};
    };
    // All three conditions must hold. #00001 is a demo, #00003 may be any day of 1995, #00004 is
    // from Sweden and #00005 has no year. #00006 passes although its country is written in small
    // letters.
    QCOMPARE(found({QStringLiteral("--where"), QStringLiteral("Country=Poland,Czech Republic"),
                    QStringLiteral("--where"), QStringLiteral("Date<1995"),
                    QStringLiteral("--where"), QStringLiteral("Title!~demo")}),
             (QByteArrayList{"#00002", "#00006"}));
    // With --any one condition is enough: #00004 comes in by its country and #00006 by its title.
    QCOMPARE(
        found({QStringLiteral("--any"), QStringLiteral("--where"), QStringLiteral("Country=Sweden"),
               QStringLiteral("--where"), QStringLiteral("Title~über")}),
        (QByteArrayList{"#00004", "#00006"}));
    // Written as a catalogue, the rows are the same.
    const QString out = m_dir.filePath(QStringLiteral("found.cat"));
    const Run written = cli({QStringLiteral("find"), QStringLiteral("--codepage"),
                             QStringLiteral("windows-1252"), QStringLiteral("--where"),
                             QStringLiteral("Handle=ka"), path, QStringLiteral("-o"), out});
    QCOMPARE(written.exitCode, 0);
    const std::optional<QList<Row>> rows = cataloguebytes::rows(readAll(out));
    // The optional must hold a value before the lines below dereference it.
    QVERIFY(rows);
    QCOMPARE(rows->size(), 2);
    // Two rows belong to "Ka", #00005 and #00006; the second one's ID shows that their order is
    // kept.
    QCOMPARE(rows->at(1).at(0), QByteArray("#00006"));
}

void TestQueries::errorShowsTheConditionWithACaret()
{
    // The first condition is sound, so the message has to quote the second. The test makes no
    // x.cat: the complaint expected is about the condition, not about the file.
    const Run bad =
        cli({QStringLiteral("find"), QStringLiteral("--where"), QStringLiteral("Title~x"),
             QStringLiteral("--where"), QStringLiteral("Title=~(?<n>x"), QStringLiteral("x.cat")});
    QCOMPARE(bad.exitCode, 2);
    QVERIFY2(bad.err.contains("tembrolia-cli: find: --where \"Title=~(?<n>x\": the regular "
                              "expression does not compile: "),
             bad.err);
    // The caret stands behind the last character: two spaces of indent and the 13 characters of
    // the condition put 15 spaces before it.
    QVERIFY2(bad.err.contains("\n  Title=~(?<n>x\n               ^\n"), bad.err);
    QVERIFY2(bad.err.endsWith("Try 'tembrolia-cli find --help'.\n"), bad.err);
    // A warning, and no row, for a text the code page cannot hold.
    const Run none =
        cli({QStringLiteral("find"), QStringLiteral("--codepage"), QStringLiteral("windows-1252"),
             QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--where"),
             QString::fromUtf8("Title~Ł"), m_peerCatalogue});
    // A condition that cannot hold is no failure: the command ends with 0 and only warns.
    QCOMPARE(none.exitCode, 0);
    QVERIFY2(none.err.startsWith("tembrolia-cli: find: warning: --where \"Title~\xC5\x81\": no "
                                 "text in windows-1252 holds"),
             none.err);
    QCOMPARE(lines(none.out).size(), 1); // the header alone
}

// A pattern whose backtracking goes past PCRE2's limit says so, rather than "no match".
void TestQueries::patternThatGivesUpFailsTheCommand()
{
    // The X keeps "$" from matching, so the matcher tries the ways to split the run into ones and
    // twos. Four letters have 5 ways, forty have more than 165 million.
    const QString path = catalogue({{"#00001", "", "", "", "", QByteArray(40, 'a') + 'X', "", ""}});
    const Run run = cli({QStringLiteral("find"), QStringLiteral("--where"),
                         QStringLiteral("Title=~^(a|aa)+$"), path});
    // A pattern that gives up on a text ends with 1, unlike a condition that does not compile,
    // which ends with 2.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(": the regular expression gave up on a text (match limit "
                              "exceeded); nothing written\n"),
             run.err);
}

// Where both say the same thing: Miller's "..."i is Go's regular expressions in any case,
// which fold letter by letter, so ß and ss, where we agree with full case folding, are left out.
void TestQueries::agreesWithMiller_data()
{
    QTest::addColumn<QStringList>("wheres");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("miller");
    QTest::newRow("contains, umlaut")
        << QStringList{u"Title~über"_qs} << QStringList() << u"$Title =~ \"über\"i"_qs;
    QTest::newRow("begins with") << QStringList{u"Title^=the"_qs} << QStringList()
                                 << u"$Title =~ \"^the\"i"_qs;
    QTest::newRow("does not contain")
        << QStringList{u"Title!~demo"_qs} << QStringList() << u"!($Title =~ \"demo\"i)"_qs;
    QTest::newRow("whole text") << QStringList{u"Handle=jade"_qs} << QStringList()
                                << u"tolower($Handle) == \"jade\""_qs;
    QTest::newRow("whole text, accent's case")
        << QStringList{u"Handle=élan"_qs} << QStringList() << u"tolower($Handle) == \"élan\""_qs;
    QTest::newRow("pattern") << QStringList{u"Title=~^the .*s$"_qs} << QStringList()
                             << u"$Title =~ \"^the .*s$\"i"_qs;
    // The year alone decides, since the bound is a whole year. Open years are ruled out first
    // because a dash sorts before the digits, and "----" would count as less than "1995".
    QTest::newRow("the collector's query")
        << QStringList{u"Country=Poland,Czech Republic"_qs, u"Date<1995"_qs, u"Title!~demo"_qs}
        << QStringList()
        << u"($Country == \"Poland\" || $Country == \"Czech Republic\") && "
           "substr0($Date, 0, 3) != \"----\" && substr0($Date, 0, 3) < \"1995\" && "
           "!($Title =~ \"demo\"i)"_qs;
    // A later year is enough by itself; within 1998 the month must be known and at least 06. So
    // 1998/06/-- is in, while 1998/--/-- is out because it may be January.
    QTest::newRow("any of")
        << QStringList{u"Country=Sweden"_qs, u"Date>=1998-06"_qs} << QStringList{u"--any"_qs}
        << u"$Country == \"Sweden\" || (substr0($Date, 0, 3) != \"----\" && "
           "(substr0($Date, 0, 3) > \"1998\" || (substr0($Date, 0, 3) == \"1998\" && "
           "substr0($Date, 5, 6) != \"--\" && substr0($Date, 5, 6) >= \"06\")))"_qs;
}

void TestQueries::agreesWithMiller()
{
    QFETCH(QStringList, wheres);
    QFETCH(QStringList, options);
    QFETCH(QString, miller);
    const QString mlr = QStandardPaths::findExecutable(QStringLiteral("mlr"));
    if (mlr.isEmpty())
        QSKIP("Miller (mlr) is not installed");
    QProcess peer;
    // The onidx output has no header line, so every line is an ID; foundIds drops the header on
    // its own side.
    peer.start(mlr, {QStringLiteral("--icsv"), QStringLiteral("--onidx"), QStringLiteral("filter"),
                     miller, QStringLiteral("then"), QStringLiteral("cut"), QStringLiteral("-f"),
                     QStringLiteral("ID"), m_peerCsv});
    // False after a minute, and also when the program did not start.
    QVERIFY(peer.waitForFinished(60000));
    QCOMPARE(peer.exitCode(), 0);
    const QByteArrayList theirs = lines(peer.readAllStandardOutput());
    // Two empty lists would agree and prove nothing, so each expression must find at least one
    // row.
    QVERIFY(!theirs.isEmpty());
    // Compares the order as well as the IDs: both programs are expected to keep the order of the
    // rows.
    QCOMPARE(foundIds(wheres, options), theirs);
}

// Python's re in any case on the same texts, and its own reading of the date rule.
void TestQueries::agreesWithPython_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("python"); // an expression of t (the Title) and d (the Date)
    QTest::newRow("pattern, word bounds")
        << u"Title=~\\bnights?\\b"_qs << u"re.search(r'\\bnights?\\b', t, re.I)"_qs;
    QTest::newRow("pattern, umlaut") << u"Title=~^ü"_qs << u"re.search('^ü', t, re.I)"_qs;
    QTest::newRow("pattern turned round")
        << u"Title!=~(s|é)$"_qs << u"not re.search('(s|é)$', t, re.I)"_qs;
    // Python's casefold turns ß into ss, so this case covers what the comparison with Miller
    // leaves out.
    QTest::newRow("contains, full case folding")
        << u"Title~STRASSE"_qs << u"'strasse' in t.casefold()"_qs;
    // The last day the date may be must lie before the first day of the bound. For an open year
    // span gives None, which counts as false, so the row is left out.
    QTest::newRow("before a month")
        << u"Date<1994-06"_qs << u"span(d) and span(d)[1] < (1994, 6, 1)"_qs;
    // June has no 31st, but span ends every open month on 31, so the same number in the bound
    // makes 1994/06/-- equal to it and lets it in.
    QTest::newRow("at most a month")
        << u"Date<=1994-06"_qs << u"span(d) and span(d)[1] <= (1994, 6, 31)"_qs;
    // Here the first possible day decides: 1996/02/-- may be 1 February and is left out.
    QTest::newRow("after a day") << u"Date>1996-02-10"_qs
                                 << u"span(d) and span(d)[0] > (1996, 2, 10)"_qs;
    QTest::newRow("at least a year")
        << u"Date>=1997"_qs << u"span(d) and span(d)[0] >= (1997, 1, 1)"_qs;
}

void TestQueries::agreesWithPython()
{
    QFETCH(QString, where);
    QFETCH(QString, python);
    const QString python3 = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python3.isEmpty())
        QSKIP("python3 is not installed");
    // The case's expression takes the place of %1 and is tried on each row. For 1994/05/-- span
    // gives (1994, 5, 1) and (1994, 5, 31), for a known day the same day twice; tuples compare
    // year, then month, then day.
    const QString script =
        QStringLiteral("import csv, re, sys\n"
                       "def span(d):\n"
                       "    y, m, a = d.split('/')\n"
                       "    if y == '----': return None\n"
                       "    y = int(y)\n"
                       "    if m == '--': return ((y, 1, 1), (y, 12, 31))\n"
                       "    m = int(m)\n"
                       "    if a == '--': return ((y, m, 1), (y, m, 31))\n"
                       "    return ((y, m, int(a)), (y, m, int(a)))\n"
                       "for r in csv.DictReader(open(sys.argv[1], encoding='utf-8', newline='')):\n"
                       "    t, d = r['Title'], r['Date']\n"
                       "    if %1: print(r['ID'])\n")
            .arg(python);
    QProcess peer;
    // With -c the script's own arguments start at sys.argv[1], which is where it looks for the
    // CSV.
    peer.start(python3, {QStringLiteral("-c"), script, m_peerCsv});
    QVERIFY(peer.waitForFinished(60000));
    // Shows Python's own traceback when the expression or the script fails.
    QVERIFY2(peer.exitCode() == 0, peer.readAllStandardError().constData());
    const QByteArrayList theirs = lines(peer.readAllStandardOutput());
    QVERIFY(!theirs.isEmpty());
    QCOMPARE(foundIds({where}), theirs);
}

// Runs the tests under a QCoreApplication, so no display is needed. The include after it brings in
// moc's output, required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestQueries)
#include "test_queries.moc"
