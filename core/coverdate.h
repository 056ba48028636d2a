#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace core {

// The Date text of a row: the year, month and day parts joined by "/", such as 1997/05/-- or
// ----/--/--, each part a text of its value table (yearNames, monthNames, dayNames). The item
// form composes it, Edit splits it again, and the companion reads it by the same rules.

// The Date text of entries `year`, `month` and `day` of the value tables; an index outside its
// table stands for entry 0.
QByteArray composeDate(qint32 year, qint32 month, qint32 day);

// A Date text's parts as Edit hands them to the form: the first four characters, the two at 5
// and 6, and the last two; a shorter text gives what it holds there.
struct DateParts
{
    QByteArrayView year;
    QByteArrayView month;
    QByteArrayView day;
};
DateParts splitDate(QByteArrayView date);

// The days that month entry `month` has in year entry `year`, as the form's Day list offers
// them: February 29 in a year divisible by 4 and 28 otherwise (the year not given counts as
// 1989), April, June, September and November 30, the other months and the month not given 31.
int daysInMonth(int month, int year);

// The entries of the value tables that a Date text's parts are; -1 for a part that is none of
// its table's texts.
struct DateEntries
{
    int year = -1;
    int month = -1;
    int day = -1;

    // A day of the day list that its month does not have in its year (both in their lists).
    bool dayPastMonthEnd() const
    {
        return year >= 0 && month >= 0 && day > daysInMonth(month, year);
    }
    // Every part is in its list and the day is one its month has: a date the form composes.
    bool isFormDate() const { return year >= 0 && month >= 0 && day >= 0 && !dayPastMonthEnd(); }
};

// The entries of a Date text of ten characters with "/" at 4 and 7; nothing for another text.
std::optional<DateEntries> dateEntries(QByteArrayView date);

} // namespace core
