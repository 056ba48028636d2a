#pragma once

#include "formats/rowtexts.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace readings {

// What find matches: the text of a row's column holds a text, ASCII letters compared without
// case as the sort compares them.
class RowCondition
{
public:
    // `text` as the user gave it, put into the code page.
    RowCondition(int column, const QString &text);

    unsigned column() const { return static_cast<unsigned>(m_column); }
    bool holds(const formats::RowTexts &row) const;

private:
    int m_column = 0;
    QByteArray m_text; // folded
    bool m_never = false;
};

// Conditions that must all hold.
class RowFilter
{
public:
    explicit RowFilter(std::vector<RowCondition> conditions);

    // The columns looked at (bit c for column c): only their texts need be cut at a zero byte.
    unsigned columns() const { return m_columns; }
    bool holds(const formats::RowTexts &row) const
    {
        for (const RowCondition &condition : m_conditions) {
            if (!condition.holds(row))
                return false;
        }
        return true;
    }

private:
    std::vector<RowCondition> m_conditions;
    unsigned m_columns = 0;
};

} // namespace readings
