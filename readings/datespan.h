#pragma once

#include <QByteArrayView>

#include <optional>

namespace readings {

// The days a Date text may stand for, from its first to its last, each as the number
// year * 10000 + month * 100 + day: "1994/--/--" is 19940101 to 19941231, "1994/03/--" is
// 19940301 to 19940331. Every month ends on day 31 here, which orders the same.
struct DateSpan
{
    int first = 0;
    int last = 0;
};

// The span of a catalogue's Date text "YYYY/MM/DD", any part of which may be open ("--");
// nothing when the year is open (any day may be meant) or the text is no date.
std::optional<DateSpan> spanOfDate(QByteArrayView date);

// How a row's date stands to a bound: a date is before, after or at a bound only when every day
// it may stand for is, so a date that straddles the bound is on neither side.
enum class DateOrder
{
    Before,  // <
    AtMost,  // <=
    After,   // >
    AtLeast, // >=
};
bool inOrder(const DateSpan &date, DateOrder order, const DateSpan &bound);

} // namespace readings
