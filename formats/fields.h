#pragma once

#include "core/columns.h"

#include <QByteArrayView>
#include <QHash>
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
// input names it (a header title, a JSON key, a Tellico field's name or title), case aside, and
// looked up by hash: a Tellico file may define hundreds of thousands of fields.
class FieldMap
{
public:
    // What becomes of a field: a column, or left out.
    enum : int
    {
        dropped = -1
    };
    // `said` is how the command line said it (`--map Artist=Handle`), for messages. A field
    // given another fate before is not changed: the two sayings are returned, joined ("--map
    // A=Handle and --drop A"), for the caller to refuse.
    std::optional<QString> map(const QString &field, int column, const QString &said = {});
    std::optional<QString> drop(const QString &field, const QString &said = {});
    bool isEmpty() const { return m_fates.isEmpty(); }

    // A column, dropped, or nothing said (std::nullopt).
    std::optional<int> find(QStringView name) const;
    // A field known by its name and its title (Tellico): when each is given a different fate,
    // `conflict` receives the two sayings.
    std::optional<int> find(QStringView name, QStringView title, QString *conflict) const;
    // How the command line named the field, or empty.
    QString said(QStringView name) const;

private:
    struct Fate
    {
        int column;
        QString said;
    };
    std::optional<QString> add(const QString &field, int column, const QString &said);
    const Fate *fate(QStringView name) const;

    QHash<QString, Fate> m_fates; // by the field's name, case folded
};

inline QString columnTitle(int column)
{
    return QString::fromLatin1(core::columnTitles[static_cast<size_t>(column)]);
}

} // namespace formats
