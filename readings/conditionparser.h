#pragma once

#include "core/codepage.h"
#include "readings/rowcondition.h"
#include "readings/textfolding.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_set>

namespace readings {

// Reads find's conditions as a user types them: a column, a comparison and what it compares
// with, such as Title~night, Handle=Jade, Country=Poland,Czech Republic, Title=~^the, Date<1995.
// Texts fold case always and accents when asked, as the catalogue's texts are folded.
class ConditionParser
{
public:
    // A condition that does not read: what is wrong, and the character of the condition where.
    struct Error
    {
        QString message;
        qsizetype position = 0;
    };

    ConditionParser(const core::CodePage &codePage, bool foldAccents);

    // Raises Error.
    RowCondition parse(const QString &where);
    // What the conditions read so far ask that no text of the code page can give.
    const QStringList &warnings() const { return m_warnings; }

private:
    RowCondition parseText(const QString &where, int column, const QString &op, qsizetype at);
    RowCondition parsePattern(const QString &where, int column, bool negated, qsizetype at);
    RowCondition parseDate(const QString &where, int column, const QString &op, qsizetype at);
    // The first character of a folded text that no folded text of the code page holds.
    std::optional<char32_t> unheld(const std::string &folded) const;

    QByteArray m_codePage;
    std::shared_ptr<const TextFolding> m_folding;  // what texts are compared by
    std::shared_ptr<const TextFolding> m_decoding; // what patterns match
    // The characters folded texts of the code page can hold (a standard set: Qt's containers
    // end the program when room runs out).
    std::unordered_set<char32_t> m_held;
    QStringList m_warnings;
};

} // namespace readings
