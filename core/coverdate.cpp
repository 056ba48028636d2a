/*
 * Joins and cuts Date texts by fixed character positions, without checking that the parts make a
 * date.
 */
#include "core/coverdate.h"

namespace core {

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
    // The parts are views into the caller's bytes. "1997/5" gives "1997", "5" and "/5".
    return {date.first(std::min<qsizetype>(size, 4)),
            size > 5 ? date.sliced(5, std::min<qsizetype>(size - 5, 2)) : QByteArrayView(),
            date.last(std::min<qsizetype>(size, 2))};
}

} // namespace core
