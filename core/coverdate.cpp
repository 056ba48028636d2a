#include "core/coverdate.h"

#include "core/valuetables.h"

namespace core {

namespace {

// The entry of `table` that `text` is, or -1. Entry 0 is the part not given; the entries after
// it are consecutive numbers of one width, so the digits name the one entry to compare whole.
template <std::size_t N> int entryOf(const std::array<const char *, N> &table, QByteArrayView text)
{
    if (text == QByteArrayView(table[0]))
        return 0;
    const auto number = [](QByteArrayView digits) {
        int value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const int value = number(text);
    if (value < 0)
        return -1;
    const int index = value - number(QByteArrayView(table[1])) + 1;
    if (index < 1 || static_cast<std::size_t>(index) >= N)
        return -1;
    return text == QByteArrayView(table[static_cast<std::size_t>(index)]) ? index : -1;
}

} // namespace

QByteArray composeDate(qint32 year, qint32 month, qint32 day)
{
    QByteArray date;
    date.reserve(10);
    date.append(tableText(yearNames, year));
    date.append('/');
    date.append(tableText(monthNames, month));
    date.append('/');
    date.append(tableText(dayNames, day));
    return date;
}

DateParts splitDate(QByteArrayView date)
{
    const qsizetype size = date.size();
    return {date.first(std::min<qsizetype>(size, 4)),
            size > 5 ? date.sliced(5, std::min<qsizetype>(size - 5, 2)) : QByteArrayView(),
            date.last(std::min<qsizetype>(size, 2))};
}

int daysInMonth(int month, int year)
{
    if (month == 2)
        return (year + firstYear) % 4 == 0 ? 29 : 28;
    if (month == 4 || month == 6 || month == 9 || month == 11)
        return 30;
    return 31;
}

std::optional<DateEntries> dateEntries(QByteArrayView date)
{
    if (date.size() != 10 || date[4] != '/' || date[7] != '/')
        return std::nullopt;
    const DateParts parts = splitDate(date);
    return DateEntries{entryOf(yearNames, parts.year), entryOf(monthNames, parts.month),
                       entryOf(dayNames, parts.day)};
}

} // namespace core
