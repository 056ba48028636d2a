/*
 * Names become column indexes here: exact titles and JSON keys, looser command line names, and the
 * user's own field mappings. The fixed names share one linear search over a table in column order,
 * so a position in the table is the column number. An empty std::optional means that nothing
 * matched, which a field map keeps apart from a field to be left out.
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
    // The length is checked before the conversion, so a long run of digits never reaches toInt():
    // "07" gives 7, while "007" is refused.
    const int index = name.size() <= 2 ? name.toInt() : -1;
    return index >= 0 && index < core::columnCount ? std::optional<int>(index) : std::nullopt;
}

std::optional<int> FieldMap::find(QStringView name, QStringView title) const
{
    const auto names = [&](const QString &field) {
        return name.compare(field, Qt::CaseInsensitive) == 0 ||
               (!title.isEmpty() && title.compare(field, Qt::CaseInsensitive) == 0);
    };
    // Mappings are searched before drops and in the order they were added, so a field named in
    // both goes to its column, and the first of two mappings wins.
    for (const auto &[field, column] : m_maps) {
        if (names(field))
            return column;
    }
    for (const QString &field : m_drops) {
        if (names(field))
            return dropped;
    }
    return std::nullopt;
}

std::optional<int> columnByJsonKey(QStringView key)
{
    return find(jsonKeys, key);
}

} // namespace formats
