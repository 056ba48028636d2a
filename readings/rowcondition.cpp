#include "readings/rowcondition.h"

#include "core/codepage.h"
#include "core/textcompare.h"

namespace readings {

RowCondition::RowCondition(int column, const QString &text) : m_column(column)
{
    qsizetype replaced = 0;
    m_text = core::CodePage::ansi().fromUnicode(text, &replaced);
    // A character the code page cannot hold is in no text: its "?" must not match one.
    m_never = replaced != 0;
    for (char &c : m_text)
        c = static_cast<char>(core::foldByte(static_cast<unsigned char>(c)));
}

bool RowCondition::holds(const formats::RowTexts &row) const
{
    if (m_never)
        return false;
    const QByteArrayView text = row[static_cast<size_t>(m_column)];
    const qsizetype n = m_text.size();
    const auto *t = reinterpret_cast<const unsigned char *>(text.data());
    const auto *w = reinterpret_cast<const unsigned char *>(m_text.constData());
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        qsizetype j = 0;
        while (j < n && core::foldByte(t[i + j]) == w[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

RowFilter::RowFilter(std::vector<RowCondition> conditions) : m_conditions(std::move(conditions))
{
    for (const RowCondition &condition : m_conditions)
        m_columns |= 1u << condition.column();
}

} // namespace readings
