#pragma once

#include "formats/rowtexts.h"
#include "readings/datespan.h"
#include "readings/regularexpression.h"
#include "readings/textfolding.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace readings {

// One condition of find on one column of a row: its text, folded, holds, equals or begins with
// one of a few texts; a regular expression matches it; or its date stands before or after a
// bound. Any of them may be turned round ("does not contain"). Safe on any thread.
class RowCondition
{
public:
    enum class TextTest
    {
        Contains,
        Equals,
        BeginsWith,
    };

    // `texts` are folded by `folding` (see TextFolding::foldTyped), as the row's text will be.
    static RowCondition onText(int column, TextTest test, std::vector<std::string> texts,
                               std::shared_ptr<const TextFolding> folding, bool negated = false);
    // The pattern is matched against the row's text in UTF-8 as `decoding` gives it (the
    // accents left out, or none of the folds).
    static RowCondition onPattern(int column, RegularExpression pattern,
                                  std::shared_ptr<const TextFolding> decoding,
                                  bool negated = false);
    // A text that is not a date, or one whose year is open, is on no side of any bound.
    static RowCondition onDate(int column, DateOrder order, DateSpan bound);

    unsigned column() const { return static_cast<unsigned>(m_column); }
    bool holds(const formats::RowTexts &row) const
    {
        return testRow(row[static_cast<size_t>(m_column)]) != m_negated;
    }

private:
    enum class Kind
    {
        Text,
        Pattern,
        Date,
    };

    RowCondition(Kind kind, int column, bool negated);
    bool testRow(QByteArrayView text) const;

    Kind m_kind;
    int m_column = 0;
    bool m_negated = false;
    TextTest m_test = TextTest::Contains;
    std::vector<std::string> m_texts;
    std::size_t m_longest = 0; // of m_texts
    std::shared_ptr<const TextFolding> m_folding;
    std::optional<RegularExpression> m_pattern;
    DateOrder m_order = DateOrder::Before;
    DateSpan m_bound;
};

// Conditions that must all hold, or of which any one must.
class RowFilter
{
public:
    enum class Joined
    {
        All,
        Any,
    };

    explicit RowFilter(std::vector<RowCondition> conditions, Joined joined = Joined::All);

    // The columns looked at (bit c for column c): only their texts need be cut at a zero byte.
    unsigned columns() const { return m_columns; }
    bool holds(const formats::RowTexts &row) const
    {
        const bool any = m_joined == Joined::Any;
        for (const RowCondition &condition : m_conditions) {
            if (condition.holds(row) == any)
                return any;
        }
        return !any;
    }

private:
    std::vector<RowCondition> m_conditions;
    Joined m_joined;
    unsigned m_columns = 0;
};

} // namespace readings
