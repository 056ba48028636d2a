/*
 * Finds a column's index by title, number or JSON key; one linear search serves the title and key
 * look-ups, and no match gives an empty optional.
 */
#include "cli/fields.h"

namespace cli {

namespace {

std::optional<int> find(const std::array<const char *, columnCount> &names, QStringView name,
                        Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    for (int c = 0; c < columnCount; ++c) {
        if (name.compare(QLatin1String(names[static_cast<size_t>(c)]), cs) == 0)
            return c;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> columnByTitle(QStringView title, Qt::CaseSensitivity cs)
{
    return find(columnTitles, title, cs);
}

std::optional<int> columnByName(QStringView name)
{
    // A name that reads as a number is an index and nothing else: "-1" gives no column and is not
    // tried as a title.
    bool isNumber = false;
    const int index = name.toInt(&isNumber);
    if (isNumber)
        return index >= 0 && index < columnCount ? std::optional<int>(index) : std::nullopt;
    return columnByTitle(name, Qt::CaseInsensitive);
}

std::optional<int> columnByJsonKey(QStringView key)
{
    return find(jsonKeys, key);
}

} // namespace cli
