#pragma once

#include <QByteArrayView>

#include <array>

namespace core {

// The texts of the item form's four lists and of the Country and Date cells. Entry i of a table
// stands for entry i of its list.

// Entry 0 is the empty text, shown in the Country list as "<unknown>".
inline constexpr std::array<const char *, 22> countryNames = {
    "",        "Australia",      "Austria",    "Belgium", "Czech Republic", "Denmark",
    "Finland", "France",         "Germany",    "Holland", "Hungary",        "Italy",
    "Norway",  "Poland",         "Slovakia",   "Spain",   "Sweden",         "Switzerland",
    "Turkey",  "United Kingdom", "Yugoslavia", "Other"};

inline constexpr const char *unknownCountryText = "<unknown>";

// "--", then "01" to "31".
inline constexpr std::array<const char *, 32> dayNames = {
    "--", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14", "15",
    "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};

// "--", then "01" to "12".
inline constexpr std::array<const char *, 13> monthNames = {
    "--", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"};

// "----", then the years 1990 to 2010; entry i is the year 1989 + i.
inline constexpr std::array<const char *, 22> yearNames = {
    "----", "1990", "1991", "1992", "1993", "1994", "1995", "1996", "1997", "1998", "1999",
    "2000", "2001", "2002", "2003", "2004", "2005", "2006", "2007", "2008", "2009", "2010"};

inline constexpr int firstYear = 1989; // the year of entry 0, for the leap-year rule

// Entry `index` of a value table; an index outside it reads as entry 0.
template <std::size_t N>
QByteArrayView tableText(const std::array<const char *, N> &table, int index)
{
    return QByteArrayView(index >= 0 && static_cast<std::size_t>(index) < N ? table[index]
                                                                            : table[0]);
}

} // namespace core
