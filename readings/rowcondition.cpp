#include "readings/rowcondition.h"

#include <algorithm>

namespace readings {

namespace {

// Texts are folded a piece at a time, so that a text of gigabytes is not held twice.
constexpr qsizetype foldPiece = 64 * 1024;

// What each thread folds a row's text into, so that a row costs no allocation; a text that
// grew it much is let go of.
class FoldBuffer
{
public:
    std::string &text() { return m_text; }
    void release()
    {
        if (m_text.capacity() > std::size_t(4 * foldPiece))
            std::string().swap(m_text);
    }

private:
    std::string m_text;
};

FoldBuffer &threadBuffer()
{
    thread_local FoldBuffer buffer;
    return buffer;
}

// Whether the folded text holds one of `wanted`: a piece at a time, the end of the last kept
// before the next so that a text across the seam is found.
bool holdsFolded(const TextFolding &folding, QByteArrayView text,
                 const std::vector<std::string> &wanted, std::size_t longestWanted)
{
    if (wanted.empty())
        return false;
    std::string &folded = threadBuffer().text();
    folded.clear();
    for (qsizetype at = 0;;) {
        const qsizetype piece = std::min(foldPiece, text.size() - at);
        folding.fold(text.sliced(at, piece), folded);
        at += piece;
        for (const std::string &w : wanted) {
            if (std::string_view(folded).find(w) != std::string_view::npos)
                return true;
        }
        if (at == text.size())
            return false;
        const std::size_t kept = std::min(folded.size(), longestWanted - 1);
        folded.erase(0, folded.size() - kept);
    }
}

// The fold of the text's start, at least `size` bytes of it where the text has them.
std::string_view foldedStart(const TextFolding &folding, QByteArrayView text, std::size_t size)
{
    std::string &folded = threadBuffer().text();
    folded.clear();
    for (qsizetype at = 0; at < text.size() && folded.size() < size;) {
        const qsizetype piece = std::min(foldPiece, text.size() - at);
        folding.fold(text.sliced(at, piece), folded);
        at += piece;
    }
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
    for (const std::string &text : condition.m_texts)
        condition.m_longest = std::max(condition.m_longest, text.size());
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
        if (m_test == TextTest::Contains)
            return holdsFolded(*m_folding, text, m_texts, m_longest);
        // One byte past the longest text tells a text longer than all of them.
        const std::string_view folded = foldedStart(*m_folding, text, m_longest + 1);
        return std::any_of(m_texts.begin(), m_texts.end(), [&](const std::string &wanted) {
            return m_test == TextTest::Equals ? folded == wanted : folded.starts_with(wanted);
        });
    }
    case Kind::Pattern: {
        // A pattern needs the whole text at once.
        FoldBuffer &buffer = threadBuffer();
        buffer.text().clear();
        m_folding->fold(text, buffer.text());
        const bool matched = m_pattern->matches(buffer.text());
        buffer.release();
        return matched;
    }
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
