/*
 * Finds columns by title, index or JSON key, and keeps what the user said about an input's fields.
 * FieldMap's map() and drop() both store through add(), which folds the name's case, and the
 * lookups fold it the same way in fate(), so Artist and ARTIST are one field.
 */
#include "formats/fields.h"

#include <algorithm>

namespace formats {

namespace {

std::optional<int> find(const std::array<const char *, core::columnCount> &names, QStringView name,
                        Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    for (int c = 0; c < core::columnCount; ++c) {
        if (name.compare(QLatin1String(names[static_cast<size_t>(c)]), cs) == 0)
            return c;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> columnByTitle(QStringView title, Qt::CaseSensitivity cs)
{
    return find(core::columnTitles, title, cs);
}

std::optional<int> columnByName(QStringView name)
{
    // An index is digits alone: no sign, no spaces.
    const bool isNumber = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!isNumber)
        return columnByTitle(name, Qt::CaseInsensitive);
    // More than two digits are refused before the conversion, so its result cannot overflow. 7 and
    // 07 both give column 7, 007 gives none, and 12 is read but fails the range test below.
    const int index = name.size() <= 2 ? name.toInt() : -1;
    return index >= 0 && index < core::columnCount ? std::optional<int>(index) : std::nullopt;
}

std::optional<QString> FieldMap::add(const QString &field, int column, const QString &said)
{
    const QString key = field.toCaseFolded();
    const auto known = m_fates.constFind(key);
    if (known == m_fates.constEnd()) {
        m_fates.insert(key, {column, said});
        return std::nullopt;
    }
    // Only the column is compared, so a repeat in other words is accepted and the first saying is
    // kept.
    if (known->column == column)
        return std::nullopt; // said twice alike
    return known->said + QStringLiteral(" and ") + said;
}

std::optional<QString> FieldMap::map(const QString &field, int column, const QString &said)
{
    return add(field, column,
               said.isEmpty() ? QStringLiteral("--map %1=%2").arg(field, columnTitle(column))
                              : said);
}

std::optional<QString> FieldMap::drop(const QString &field, const QString &said)
{
    return add(field, dropped, said.isEmpty() ? QStringLiteral("--drop %1").arg(field) : said);
}

// The pointer leads into m_fates and is good only until the next map() or drop() changes it.
const FieldMap::Fate *FieldMap::fate(QStringView name) const
{
    if (m_fates.isEmpty() || name.isEmpty())
        return nullptr;
    const auto found = m_fates.constFind(name.toString().toCaseFolded());
    return found == m_fates.constEnd() ? nullptr : &*found;
}

std::optional<int> FieldMap::find(QStringView name) const
{
    const Fate *found = fate(name);
    return found ? std::optional<int>(found->column) : std::nullopt;
}

std::optional<int> FieldMap::find(QStringView name, QStringView title, QString *conflict) const
{
    const Fate *byName = fate(name);
    const Fate *byTitle = fate(title);
    // Name and title may lead to one and the same entry, when they differ in case alone, and that
    // is no conflict. On a conflict the name's fate is still returned, so the caller has to look
    // at `conflict` to notice it.
    if (byName && byTitle && byName != byTitle && byName->column != byTitle->column && conflict)
        *conflict = byName->said + QStringLiteral(" and ") + byTitle->said;
    const Fate *found = byName ? byName : byTitle;
    return found ? std::optional<int>(found->column) : std::nullopt;
}

QString FieldMap::said(QStringView name) const
{
    const Fate *found = fate(name);
    return found ? found->said : QString();
}

std::optional<int> columnByJsonKey(QStringView key)
{
    return find(jsonKeys, key);
}

} // namespace formats
