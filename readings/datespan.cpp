/*
 * Turns a date with possibly open parts into the first and last day it can mean, as numbers that
 * compare in date order, and compares two such spans.
 */
#include "readings/datespan.h"

namespace readings {

namespace {

// The number two or four digits write, 0 for a part left open ("--"), -1 for anything else.
int partValue(QByteArrayView part)
{
    if (part == QByteArrayView("----").first(part.size()))
        return 0;
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    // Zeros written out are refused, so that 0 can only mean an open part.
    return value > 0 ? value : -1;
}

} // namespace

std::optional<DateSpan> spanOfDate(QByteArrayView date)
{
    if (date.size() != 10 || date[4] != '/' || date[7] != '/')
        return std::nullopt;
    const int year = partValue(date.first(4));
    const int month = partValue(date.sliced(5, 2));
    const int day = partValue(date.sliced(8, 2));
    // The year must be known, while month and day may be open.
    if (year <= 0 || month < 0 || month > 12 || day < 0 || day > 31)
        return std::nullopt;
    // A day without its month narrows nothing down.
    if (month == 0)
        return DateSpan{year * 10000 + 101, year * 10000 + 1231};
    const int start = year * 10000 + month * 100;
    // 1995/06/-- gives 19950601 to 19950631, whatever the month's length: the ends are only
    // compared.
    return day == 0 ? DateSpan{start + 1, start + 31} : DateSpan{start + day, start + day};
}

bool inOrder(const DateSpan &date, DateOrder order, const DateSpan &bound)
{
    // An order holds only if every day the date can mean fits it: 1995/--/-- is neither before
    // 1995/06/-- nor after it.
    switch (order) {
    case DateOrder::Before:
        return date.last < bound.first;
    case DateOrder::AtMost:
        return date.last <= bound.last;
    case DateOrder::After:
        return date.first > bound.last;
    case DateOrder::AtLeast:
        return date.first >= bound.first;
    }
    return false;
}

} // namespace readings
