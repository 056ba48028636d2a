#pragma once

#include "core/valuetables.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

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
inline int daysInMonth(int month, int year)
{
    if (month == 2)
        return (year + firstYear) % 4 == 0 ? 29 : 28;
    if (month == 4 || month == 6 || month == 9 || month == 11)
        return 30;
    return 31;
}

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

namespace detail {

// The number that `text` writes in decimal digits; -1 when it holds another character.
constexpr int digitsValue(std::string_view text)
{
    int value = 0;
    for (const char c : text) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
        if (digit > 9)
            return -1;
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

// The entry of a value table that `text` is, or -1; this runs for every date `check` reads.
// Entry 0 is the part not given; the entries after it are consecutive numbers of one width, so a
// text of digits of that width is the entry its number names.
template <const auto &table> constexpr int entryOf(QByteArrayView text)
{
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(table)>>;
    constexpr std::string_view none = table[0];
    constexpr std::string_view first = table[1];
    static_assert(none.size() == first.size());
    if (text.size() != qsizetype(first.size()))
        return -1;
    const std::string_view part(text.data(), first.size());
    if (part == none)
        return 0;
    const int value = digitsValue(part);
    constexpr int firstNumber = digitsValue(first);
    const int index = value < 0 ? -1 : value - firstNumber + 1;
    return index >= 1 && static_cast<std::size_t>(index) < count ? index : -1;
}

} // namespace detail

// The entries of a Date text of ten characters with "/" at 4 and 7; nothing for another text.
// Inline, since `check` reads every date with it.
inline std::optional<DateEntries> dateEntries(QByteArrayView date)
{
    if (date.size() != 10 || date[4] != '/' || date[7] != '/')
        return std::nullopt;
    return DateEntries{detail::entryOf<yearNames>(date.first(4)),
                       detail::entryOf<monthNames>(date.sliced(5, 2)),
                       detail::entryOf<dayNames>(date.sliced(8, 2))};
}

} // namespace core
