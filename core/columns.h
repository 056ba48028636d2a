#pragma once

#include <array>

namespace core {

// The eight columns of the cover table, in the order the rows and the catalogue file use.
enum Column
{
    colId,
    colHandle,
    colGroups,
    colRealName,
    colCountry,
    colTitle,
    colDate,
    colRemarks
};

inline constexpr int columnCount = 8;

inline constexpr std::array<const char *, columnCount> columnTitles = {
    "ID", "Handle", "Group(s)", "Real name", "Country", "Title", "Date", "Additional remarks"};

// Starting widths in pixels at the platform's 8-point dialog font; the view scales all eight by
// one factor from its own font. The user may drag them and nothing records them.
inline constexpr std::array<int, columnCount> columnWidths = {50, 90, 120, 130, 90, 150, 80, 120};

} // namespace core
