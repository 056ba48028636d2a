#include "cli/checker.h"

#include "cli/fields.h"
#include "cli/output.h"
#include "form/valuetables.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace cli {

namespace {

// Entry numbers up to this many beyond the row count are tracked in a dense table.
constexpr qint64 denseMargin = 100000;

template <size_t N> int indexIn(const std::array<const char *, N> &table, QByteArrayView text)
{
    for (size_t i = 0; i < N; ++i) {
        if (text == QByteArrayView(table[i]))
            return static_cast<int>(i);
    }
    return -1;
}

// The number an ID carries when the numbering could have made it: "#", then five digits with
// zeros in front, or more digits without, as a positive 32-bit number.
std::optional<qint64> entryNumberValue(QByteArrayView id)
{
    if (id.size() < 6 || id.size() > 11 || id[0] != '#')
        return std::nullopt;
    const QByteArrayView digits = id.sliced(1);
    if (digits.size() > 5 && digits[0] == '0')
        return std::nullopt;
    qint64 value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return value;
}

// Days of month index m (1 to 12) in year index y, as the item form's day list offers them;
// the year not given counts as 1989.
int daysIn(int m, int y)
{
    if (m == 2)
        return (y + firstYear) % 4 == 0 ? 29 : 28;
    if (m == 4 || m == 6 || m == 9 || m == 11)
        return 30;
    return 31;
}

} // namespace

CatalogueChecker::CatalogueChecker(Output &out, const platform::CodePage &codePage)
    : m_out(out), m_codePage(codePage)
{}

void CatalogueChecker::begin(qint32 count)
{
    m_firstByNumber.assign(static_cast<size_t>(std::max<qint64>(count, 0) + denseMargin), 0);
}

void CatalogueChecker::report(qint64 entry, const QString &what)
{
    ++m_findings;
    QString line;
    if (entry >= 0)
        line = QStringLiteral("entry %1 (%2): ").arg(entry + 1).arg(quoted(m_id));
    line += what;
    line += QLatin1Char('\n');
    m_out.write(line.toUtf8());
}

QString CatalogueChecker::quoted(QByteArrayView text) const
{
    QString shown = m_codePage.toUnicode(text);
    shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    shown.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

void CatalogueChecker::text(qint64 entry, int column, QByteArrayView text)
{
    const void *zero =
        text.isEmpty() ? nullptr : std::memchr(text.data(), 0, static_cast<size_t>(text.size()));
    // The program's load step ends a cell at a zero byte; judge what it keeps.
    if (zero)
        text = text.first(static_cast<const char *>(zero) - text.data());
    if (column == colId)
        m_id.assign(text.data(), static_cast<size_t>(text.size()));
    if (zero) {
        report(entry, QStringLiteral("%1 holds a zero byte; the program keeps only %2")
                          .arg(columnTitle(column), quoted(text)));
    }
    switch (column) {
    case colId:
        checkEntryNumber(entry, text);
        break;
    case colCountry:
        checkCountry(entry, text);
        break;
    case colDate:
        checkDate(entry, text);
        break;
    default:
        break;
    }
}

void CatalogueChecker::checkEntryNumber(qint64 entry, QByteArrayView id)
{
    const std::optional<qint64> value = entryNumberValue(id);
    if (!value)
        report(entry,
               QStringLiteral("ID %1 is not an entry number of the form #NNNNN").arg(quoted(id)));
    if (id.isEmpty())
        return;

    qint64 first = -1;
    if (value && *value < qint64(m_firstByNumber.size())) {
        qint32 &seen = m_firstByNumber[static_cast<size_t>(*value)];
        if (seen != 0)
            first = seen - 1;
        else
            seen = static_cast<qint32>(std::min<qint64>(entry + 1, INT32_MAX));
    } else {
        const auto [where, inserted] = m_firstByText.try_emplace(
            std::string(id.data(), static_cast<size_t>(id.size())), entry);
        if (!inserted)
            first = where->second;
    }
    if (first >= 0)
        report(entry, QStringLiteral("the entry number repeats that of entry %1").arg(first + 1));
}

void CatalogueChecker::checkCountry(qint64 entry, QByteArrayView country)
{
    if (indexIn(countryNames, country) < 0)
        report(entry, QStringLiteral("Country %1 is not in the country list").arg(quoted(country)));
}

void CatalogueChecker::checkDate(qint64 entry, QByteArrayView date)
{
    if (date.size() != 10 || date[4] != '/' || date[7] != '/') {
        report(entry,
               QStringLiteral("Date %1 is not a date of the form YYYY/MM/DD").arg(quoted(date)));
        return;
    }
    const QByteArrayView yearText = date.first(4);
    const QByteArrayView monthText = date.sliced(5, 2);
    const QByteArrayView dayText = date.sliced(8, 2);
    const int y = indexIn(yearNames, yearText);
    const int m = indexIn(monthNames, monthText);
    const int d = indexIn(dayNames, dayText);
    QStringList problems;
    if (y < 0)
        problems << QStringLiteral("year %1 is not in the year list").arg(quoted(yearText));
    if (m < 0)
        problems << QStringLiteral("month %1 is not in the month list").arg(quoted(monthText));
    if (d < 0)
        problems << QStringLiteral("day %1 is not in the day list").arg(quoted(dayText));
    if (y >= 0 && m > 0 && d > daysIn(m, y)) {
        problems << QStringLiteral("day %1 does not exist in month %2 of year %3")
                        .arg(QLatin1String(dayText), QLatin1String(monthText),
                             QLatin1String(yearText));
    }
    if (!problems.isEmpty())
        report(
            entry,
            QStringLiteral("Date %1: %2").arg(quoted(date), problems.join(QStringLiteral(", "))));
}

} // namespace cli
