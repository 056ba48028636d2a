#pragma once

#include "core/columns.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace formats {

// The keys of a row's object in the JSON form, in column order.
inline constexpr std::array<const char *, core::columnCount> jsonKeys = {
    "id", "handle", "groups", "real_name", "country", "title", "date", "remarks"};

// The column whose title is `title`, as the cover table shows it.
std::optional<int> columnByTitle(QStringView title, Qt::CaseSensitivity cs = Qt::CaseSensitive);
// A column as a command line names it: a title in any case, or an index from 0 to 7.
std::optional<int> columnByName(QStringView name);
// The column whose JSON key is `key`.
std::optional<int> columnByJsonKey(QStringView key);

// Whether a spreadsheet could take the cell for a formula: after any apostrophes it begins with a
// tab or a carriage return, or its first character after spaces and tabs is "=", "+", "-" or "@"
// (a spreadsheet that trims blanks on import would see the formula). The spreadsheet CSV puts
// one more apostrophe in front of such a cell, and its import takes exactly that one off again.
inline bool looksLikeFormula(QByteArrayView cell)
{
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == '\'')
        ++i;
    if (i < cell.size() && (cell[i] == '\t' || cell[i] == '\r'))
        return true;
    while (i < cell.size() && (cell[i] == ' ' || cell[i] == '\t'))
        ++i;
    if (i == cell.size())
        return false;
    const char first = cell[i];
    return first == '=' || first == '+' || first == '-' || first == '@';
}

// What the user said to do with an input's fields whose names are not our columns' own: --map
// FIELD=COLUMN takes one into a column, --drop FIELD leaves one out. A field is named as the
// input names it (a header title, a JSON key, a Tellico field's name or title), case aside.
class FieldMap
{
public:
    void map(const QString &field, int column) { m_maps.append({field, column}); }
    void drop(const QString &field) { m_drops.append(field); }
    bool isEmpty() const { return m_maps.isEmpty() && m_drops.isEmpty(); }

    // What becomes of a field: a column, left out, or nothing said (std::nullopt).
    enum : int
    {
        dropped = -1
    };
    std::optional<int> find(QStringView name, QStringView title = {}) const;

private:
    QList<std::pair<QString, int>> m_maps;
    QList<QString> m_drops;
};

inline QString columnTitle(int column)
{
    return QString::fromLatin1(core::columnTitles[static_cast<size_t>(column)]);
}

} // namespace formats
