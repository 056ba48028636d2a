#include "readings/rowcondition.h"

#include <algorithm>

namespace readings {

namespace {

// The folded text of a row, kept by each thread so that a row costs no allocation.
std::string &foldedText(const TextFolding &folding, QByteArrayView text)
{
    thread_local std::string folded;
    folded.clear();
    folding.fold(text, folded);
    return folded;
}

} // namespace

RowCondition::RowCondition(Kind kind, int column, bool negated)
    : m_kind(kind), m_column(column), m_negated(negated)
{}

RowCondition RowCondition::onText(int column, TextTest test, std::vector<std::string> texts,
                                  std::shared_ptr<const TextFolding> folding, bool negated)
{
    RowCondition condition(Kind::Text, column, negated);
    condition.m_test = test;
    condition.m_texts = std::move(texts);
    condition.m_folding = std::move(folding);
    return condition;
}

RowCondition RowCondition::onPattern(int column, RegularExpression pattern,
                                     std::shared_ptr<const TextFolding> decoding, bool negated)
{
    RowCondition condition(Kind::Pattern, column, negated);
    condition.m_pattern.emplace(std::move(pattern));
    condition.m_folding = std::move(decoding);
    return condition;
}

RowCondition RowCondition::onDate(int column, DateOrder order, DateSpan bound)
{
    RowCondition condition(Kind::Date, column, false);
    condition.m_order = order;
    condition.m_bound = bound;
    return condition;
}

bool RowCondition::testRow(QByteArrayView text) const
{
    switch (m_kind) {
    case Kind::Text: {
        const std::string_view folded = foldedText(*m_folding, text);
        return std::any_of(m_texts.begin(), m_texts.end(), [&](const std::string &wanted) {
            switch (m_test) {
            case TextTest::Contains:
                return folded.find(wanted) != std::string_view::npos;
            case TextTest::Equals:
                return folded == wanted;
            case TextTest::BeginsWith:
                return folded.starts_with(wanted);
            }
            return false;
        });
    }
    case Kind::Pattern:
        return m_pattern->matches(foldedText(*m_folding, text));
    case Kind::Date: {
        const std::optional<DateSpan> date = spanOfDate(text);
        return date && inOrder(*date, m_order, m_bound);
    }
    }
    return false;
}

RowFilter::RowFilter(std::vector<RowCondition> conditions, Joined joined)
    : m_conditions(std::move(conditions)), m_joined(joined)
{
    for (const RowCondition &condition : m_conditions)
        m_columns |= 1u << condition.column();
}

} // namespace readings
