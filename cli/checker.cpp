#include "cli/checker.h"

#include "cli/cataloguescanner.h"
#include "cli/fields.h"
#include "cli/output.h"
#include "core/codepage.h"
#include "core/valuetables.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <type_traits>

namespace cli {

namespace {

// Entry numbers up to this many beyond the row count are tracked in a dense table.
constexpr qint64 denseMargin = 100000;

// The first eight bytes of a text as one number, zeros after its end.
template <typename Word> quint64 load(const char *from)
{
    Word word;
    std::memcpy(&word, from, sizeof word);
    return word;
}

// The first eight bytes of a text as one number, zeros after its end; read in fixed-size words
// that may overlap, since this runs several times for every entry.
quint64 head(QByteArrayView text)
{
    const char *p = text.data();
    const qsizetype n = text.size();
    if (n >= 8)
        return load<quint64>(p);
    if (n >= 4)
        return load<quint32>(p) | (load<quint32>(p + n - 4) << (8 * (n - 4)));
    if (n >= 2)
        return load<quint16>(p) | (load<quint16>(p + n - 2) << (8 * (n - 2)));
    return n == 1 ? static_cast<unsigned char>(p[0]) : 0;
}

// A value table as the checker looks texts up in it, several times an entry: a small hash of
// each entry's length and first eight bytes; the rest is compared once those agree.
template <size_t N> class Lookup
{
public:
    explicit Lookup(const std::array<const char *, N> &table)
    {
        m_slots.fill(-1);
        for (size_t i = 0; i < N; ++i) {
            m_texts[i] = QByteArrayView(table[i]);
            m_heads[i] = head(m_texts[i]);
            size_t slot = hash(m_heads[i], m_texts[i].size());
            while (m_slots[slot] >= 0)
                slot = (slot + 1) % slotCount;
            m_slots[slot] = static_cast<qint8>(i);
        }
    }

    int indexOf(QByteArrayView text) const
    {
        const quint64 bytes = head(text);
        for (size_t slot = hash(bytes, text.size()); m_slots[slot] >= 0;
             slot = (slot + 1) % slotCount) {
            const auto i = static_cast<size_t>(m_slots[slot]);
            if (m_heads[i] == bytes && m_texts[i].size() == text.size() &&
                (text.size() <= 8 || m_texts[i] == text))
                return static_cast<int>(i);
        }
        return -1;
    }

private:
    static constexpr size_t slotCount = 128; // a quarter full at most
    static_assert(N <= slotCount / 4);

    static size_t hash(quint64 bytes, qsizetype size)
    {
        return static_cast<size_t>(((bytes ^ quint64(size)) * 0x9E3779B97F4A7C15ull) >> 57);
    }

    std::array<QByteArrayView, N> m_texts;
    std::array<quint64, N> m_heads;
    std::array<qint8, slotCount> m_slots;
};

// The lookup of one of the value tables, made once.
template <const auto &table> const auto &lookupOf()
{
    static const Lookup<std::tuple_size_v<std::remove_cvref_t<decltype(table)>>> lookup(table);
    return lookup;
}

// The number an ID carries when the numbering could have made it: "#", then five digits with
// zeros in front, or more digits without, as a positive 32-bit number.
// -1 when it could not have.
qint64 entryNumberValue(QByteArrayView id)
{
    if (id.size() < 6 || id.size() > 11 || id[0] != '#' || (id.size() > 6 && id[1] == '0'))
        return -1;
    qint64 value = 0;
    for (qsizetype i = 1; i < id.size(); ++i) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(id[i]) - '0');
        if (digit > 9)
            return -1;
        value = value * 10 + digit;
    }
    return value <= std::numeric_limits<qint32>::max() ? value : -1;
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

// What keeps a Date text from being a date the item form composes; nothing when it is one.
QStringList dateProblems(QByteArrayView date)
{
    if (date.size() != 10 || date[4] != '/' || date[7] != '/')
        return {QStringLiteral("not a date of the form YYYY/MM/DD")};
    const QByteArrayView yearText = date.first(4);
    const QByteArrayView monthText = date.sliced(5, 2);
    const QByteArrayView dayText = date.sliced(8, 2);
    const int y = lookupOf<yearNames>().indexOf(yearText);
    const int m = lookupOf<monthNames>().indexOf(monthText);
    const int d = lookupOf<dayNames>().indexOf(dayText);
    if (y >= 0 && m >= 0 && d >= 0 && (m == 0 || d <= daysIn(m, y)))
        return {};
    QStringList problems;
    if (y < 0)
        problems << QStringLiteral("the year is not in the year list");
    if (m < 0)
        problems << QStringLiteral("the month is not in the month list");
    if (d < 0)
        problems << QStringLiteral("the day is not in the day list");
    if (y >= 0 && m > 0 && d > daysIn(m, y))
        problems << QStringLiteral("day %1 does not exist in month %2 of year %3")
                        .arg(QLatin1String(dayText), QLatin1String(monthText),
                             QLatin1String(yearText));
    return problems;
}

} // namespace

CatalogueChecker::CatalogueChecker(Output &out, const core::CodePage &codePage)
    : m_out(out), m_codePage(codePage)
{}

void CatalogueChecker::begin(qint32 count, qint64 room)
{
    const qint64 numbers = std::clamp<qint64>(count, 0, std::max<qint64>(room, 0)) + denseMargin;
    m_numberBound = numbers;
    m_seen.assign(static_cast<size_t>((numbers + 63) / 64), 0);
    m_firstSeen.reserve(static_cast<size_t>(std::min<qint64>(numbers, std::max(count, 0))));
}

void CatalogueChecker::checkAll(CatalogueScanner &scanner)
{
    // Column by column, the columns known here: this runs for a million entries a file.
    while (scanner.nextEntry()) {
        const qint64 entry = scanner.entry();
        const QByteArrayView id = scanner.read(colId);
        m_id.assign(id.data(), static_cast<size_t>(id.size()));
        checkEntryNumber(entry, id);
        scanner.read(colHandle);
        scanner.read(colGroups);
        scanner.read(colRealName);
        checkCountry(entry, scanner.read(colCountry));
        scanner.read(colTitle);
        checkDate(entry, scanner.read(colDate));
        scanner.read(colRemarks);
    }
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
    shown.replace(QChar(0), QLatin1String("\\0"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QByteArrayView CatalogueChecker::keptPart(qint64 entry, int column, QByteArrayView text)
{
    const void *zero =
        text.isEmpty() ? nullptr : std::memchr(text.data(), 0, static_cast<size_t>(text.size()));
    if (!zero)
        return text;
    report(entry, QStringLiteral("%1 %2 holds a zero byte; the program keeps the text before it")
                      .arg(columnTitle(column), quoted(text)));
    return text.first(static_cast<const char *>(zero) - text.data());
}

void CatalogueChecker::checkEntryNumber(qint64 entry, QByteArrayView id)
{
    qint64 value = entryNumberValue(id);
    if (value < 0) {
        id = keptPart(entry, colId, id);
        m_id.assign(id.data(), static_cast<size_t>(id.size()));
        value = entryNumberValue(id);
        if (value < 0)
            report(
                entry,
                QStringLiteral("ID %1 is not an entry number of the form #NNNNN").arg(quoted(id)));
    }
    if (id.isEmpty())
        return;

    qint64 first = -1;
    if (value >= 0 && value < m_numberBound) {
        const auto number = static_cast<size_t>(value);
        quint64 &word = m_seen[number / 64];
        const quint64 bit = quint64(1) << (number % 64);
        const auto at = static_cast<qint32>(entry); // entries are fewer than 2^31
        if (!(word & bit)) {
            word |= bit;
            if (m_firstByNumber.empty())
                m_firstSeen.push_back({static_cast<qint32>(number), at});
            else
                m_firstByNumber[number] = at;
        } else {
            if (m_firstByNumber.empty()) {
                // The first repeat: the first entries are looked up by number from now on.
                m_firstByNumber.resize(static_cast<size_t>(m_numberBound));
                for (const FirstSeen &seen : m_firstSeen)
                    m_firstByNumber[static_cast<size_t>(seen.number)] = seen.entry;
                m_firstSeen = {};
            }
            first = m_firstByNumber[number];
        }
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
    if (lookupOf<countryNames>().indexOf(country) >= 0)
        return;
    country = keptPart(entry, colCountry, country);
    if (lookupOf<countryNames>().indexOf(country) < 0)
        report(entry, QStringLiteral("Country %1 is not in the country list").arg(quoted(country)));
}

void CatalogueChecker::checkDate(qint64 entry, QByteArrayView date)
{
    QStringList problems = dateProblems(date);
    if (problems.isEmpty())
        return;
    const QByteArrayView kept = keptPart(entry, colDate, date);
    if (kept.size() != date.size())
        problems = dateProblems(kept);
    if (!problems.isEmpty())
        report(
            entry,
            QStringLiteral("Date %1: %2").arg(quoted(kept), problems.join(QStringLiteral(", "))));
}

} // namespace cli
