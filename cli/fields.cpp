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

std::optional<int> columnByJsonKey(QStringView key)
{
    return find(jsonKeys, key);
}

} // namespace cli
