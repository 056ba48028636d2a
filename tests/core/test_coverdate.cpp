/*
 * Checks the cover date texts of the form YYYY/MM/DD that are built from entries of the year,
 * month and day tables, and the ways back from text to entries. composeDate turns three entry
 * numbers into a text, splitDate cuts a text into parts by position alone, and dateEntries looks
 * the parts up in the tables again. One test runs through all combinations of entries; the others
 * take single dates, including texts that did not come from the tables.
 */
#include "core/coverdate.h"
#include "core/valuetables.h"

#include <QTest>

class TestCoverDate : public QObject
{
    Q_OBJECT

private slots:
    void composesFromTheTables_data();
    void composesFromTheTables();
    void splitsIntoTheFormsParts_data();
    void splitsIntoTheFormsParts();
    void everyComposedDateReadsBack();
    void daysOfEachMonth_data();
    void daysOfEachMonth();
    void textsThatAreNoFormDate_data();
    void textsThatAreNoFormDate();
};

void TestCoverDate::composesFromTheTables_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QByteArray>("date");
    QTest::newRow("nothing given") << 0 << 0 << 0 << QByteArray("----/--/--");
    // Entry 0 of each table is the one for nothing given, written as dashes, and year entry 1 is
    // 1990: entry 8 is 1989 + 8 = 1997.
    QTest::newRow("a year and a month") << 8 << 5 << 0 << QByteArray("1997/05/--");
    QTest::newRow("a whole date") << 10 << 3 << 7 << QByteArray("1999/03/07");
    QTest::newRow("the last entries") << 21 << 12 << 31 << QByteArray("2010/12/31");
    // The entries end at 21, 12 and 31, so each of these numbers lies outside its table and is
    // written as dashes, as entry 0 is.
    QTest::newRow("outside the tables") << 22 << -1 << 32 << QByteArray("----/--/--");
}

void TestCoverDate::composesFromTheTables()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QByteArray, date);
    QCOMPARE(core::composeDate(year, month, day), date);
}

void TestCoverDate::splitsIntoTheFormsParts_data()
{
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("year");
    QTest::addColumn<QByteArray>("month");
    QTest::addColumn<QByteArray>("day");
    // The year is the first four characters, the month the two from position 5 on, and the day the
    // last two, whatever the length.
    QTest::newRow("composed") << QByteArray("1997/05/--") << QByteArray("1997") << QByteArray("05")
                              << QByteArray("--");
    QTest::newRow("nothing given")
        << QByteArray("----/--/--") << QByteArray("----") << QByteArray("--") << QByteArray("--");
    // Texts made elsewhere give what their characters hold there.
    QTest::newRow("a year alone") << QByteArray("1997") << QByteArray("1997") << QByteArray()
                                  << QByteArray("97");
    // Position 5 holds the last character, so the month gets only 0, while the day takes /0 from
    // the end: the parts may overlap.
    QTest::newRow("six characters")
        << QByteArray("1997/0") << QByteArray("1997") << QByteArray("0") << QByteArray("/0");
    QTest::newRow("one character")
        << QByteArray("7") << QByteArray("7") << QByteArray() << QByteArray("7");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("longer") << QByteArray("1997-05-01 noon") << QByteArray("1997")
                            << QByteArray("05") << QByteArray("on");
}

void TestCoverDate::splitsIntoTheFormsParts()
{
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, year);
    QFETCH(QByteArray, month);
    QFETCH(QByteArray, day);
    const core::DateParts parts = core::splitDate(date);
    QCOMPARE(parts.year.toByteArray(), year);
    QCOMPARE(parts.month.toByteArray(), month);
    QCOMPARE(parts.day.toByteArray(), day);
}

// Every date the form can compose names its own entries again, and is a date of the form's
// exactly when its day is one the Day list offers for its month and year.
void TestCoverDate::everyComposedDateReadsBack()
{
    // 22 years, 13 months and 32 days, each with the entry for nothing given, make 9,152 dates.
    for (int y = 0; y < int(core::yearNames.size()); ++y) {
        for (int m = 0; m < int(core::monthNames.size()); ++m) {
            for (int d = 0; d < int(core::dayNames.size()); ++d) {
                const QByteArray date = core::composeDate(y, m, d);
                const std::optional<core::DateEntries> entries = core::dateEntries(date);
                // Must come before the entries are read: on failure it returns, so an empty
                // optional is not dereferenced.
                QVERIFY2(entries, date.constData());
                QCOMPARE(entries->year, y);
                QCOMPARE(entries->month, m);
                QCOMPARE(entries->day, d);
                // Entry numbers and days of the month agree, so d can be compared with the month's
                // length directly: April (m = 4) has 30 days, and only d = 31 is refused. d = 0,
                // no day given, fits every month.
                QCOMPARE(entries->isFormDate(), d <= core::daysInMonth(m, y));
                QCOMPARE(entries->dayPastMonthEnd(), !entries->isFormDate());
            }
        }
    }
}

void TestCoverDate::daysOfEachMonth_data()
{
    QTest::addColumn<QByteArray>("month");
    QTest::addColumn<QByteArray>("year");
    QTest::addColumn<int>("days");
    QTest::newRow("month not given") << QByteArray("--") << QByteArray("1995") << 31;
    QTest::newRow("January") << QByteArray("01") << QByteArray("1995") << 31;
    QTest::newRow("April") << QByteArray("04") << QByteArray("1995") << 30;
    QTest::newRow("November") << QByteArray("11") << QByteArray("2010") << 30;
    QTest::newRow("December") << QByteArray("12") << QByteArray("----") << 31;
    QTest::newRow("February 1995") << QByteArray("02") << QByteArray("1995") << 28;
    QTest::newRow("February 1996") << QByteArray("02") << QByteArray("1996") << 29;
    // Divisible by 100 but also by 400, so a leap year.
    QTest::newRow("February 2000") << QByteArray("02") << QByteArray("2000") << 29;
    QTest::newRow("February 2008") << QByteArray("02") << QByteArray("2008") << 29;
    QTest::newRow("February 2010") << QByteArray("02") << QByteArray("2010") << 28;
    // The year not given counts as 1989.
    QTest::newRow("February, no year") << QByteArray("02") << QByteArray("----") << 28;
}

void TestCoverDate::daysOfEachMonth()
{
    QFETCH(QByteArray, month);
    QFETCH(QByteArray, year);
    QFETCH(int, days);
    // daysInMonth takes entry numbers, not texts, so the month and year go through dateEntries
    // first, in a date whose day is not given.
    const std::optional<core::DateEntries> entries = core::dateEntries(year + '/' + month + "/--");
    QVERIFY(entries);
    QCOMPARE(core::daysInMonth(entries->month, entries->year), days);
}

void TestCoverDate::textsThatAreNoFormDate_data()
{
    QTest::addColumn<QByteArray>("date");
    // Whether dateEntries gives a result at all. It asks for ten characters with slashes at
    // positions 4 and 7; a part that is in no table then gives -1 and leaves the other two as they
    // are.
    QTest::addColumn<bool>("shaped");
    QTest::addColumn<int>("year"); // the entries, -1 for none
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("a year alone") << QByteArray("1997") << false << -1 << -1 << -1;
    QTest::newRow("other separators") << QByteArray("1997-05-01") << false << -1 << -1 << -1;
    QTest::newRow("eleven characters") << QByteArray("1997/05/011") << false << -1 << -1 << -1;
    QTest::newRow("before the years") << QByteArray("1989/05/01") << true << -1 << 5 << 1;
    QTest::newRow("after the years") << QByteArray("2011/05/01") << true << -1 << 5 << 1;
    QTest::newRow("month 13") << QByteArray("1997/13/01") << true << 8 << -1 << 1;
    // 00 is not the text of entry 0, which is --, so it gives -1 and not 0.
    QTest::newRow("month 00") << QByteArray("1997/00/01") << true << 8 << -1 << 1;
    QTest::newRow("day 32") << QByteArray("1997/01/32") << true << 8 << 1 << -1;
    QTest::newRow("day 00") << QByteArray("1997/01/00") << true << 8 << 1 << -1;
    QTest::newRow("one digit and a space") << QByteArray("1997/ 5/-1") << true << 8 << -1 << -1;
    QTest::newRow("nothing given") << QByteArray("----/--/--") << true << 0 << 0 << 0;
    // The parts are matched as texts, not read as numbers: -5 and +1 name no entry.
    QTest::newRow("signs") << QByteArray("+997/-5/+1") << true << -1 << -1 << -1;
}

void TestCoverDate::textsThatAreNoFormDate()
{
    QFETCH(QByteArray, date);
    QFETCH(bool, shaped);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    const std::optional<core::DateEntries> entries = core::dateEntries(date);
    QCOMPARE(entries.has_value(), shaped);
    if (!entries)
        return;
    QCOMPARE(entries->year, year);
    QCOMPARE(entries->month, month);
    QCOMPARE(entries->day, day);
}

QTEST_GUILESS_MAIN(TestCoverDate)
#include "test_coverdate.moc"
