#pragma once

#include "core/columns.h"

#include <QString>

#include <array>
#include <optional>

namespace cli {

// The keys of a row's object in the JSON form, in column order.
inline constexpr std::array<const char *, columnCount> jsonKeys = {
    "id", "handle", "groups", "real_name", "country", "title", "date", "remarks"};

// The column whose title is `title`, as the cover table shows it.
std::optional<int> columnByTitle(QStringView title, Qt::CaseSensitivity cs = Qt::CaseSensitive);
// The column whose JSON key is `key`.
std::optional<int> columnByJsonKey(QStringView key);

inline QString columnTitle(int column)
{
    return QString::fromLatin1(columnTitles[static_cast<size_t>(column)]);
}

} // namespace cli
