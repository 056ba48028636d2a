#pragma once

#include "formats/rowtexts.h"
#include "readings/textfolding.h"

#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

namespace core {
class CodePage;
} // namespace core

namespace readings {

// What makes two rows the same cover for duplicates: the texts of the compared columns folded as
// find compares them (case, accents, spacing and punctuation), and a 64-bit hash of that key.
class DuplicateKey
{
public:
    using Hash = quint64 (*)(std::string_view key);
    // The hash kept for each row; tests hand in a tiny one to see collisions kept apart.
    static quint64 keyHash(std::string_view key);
    // Handle and Title.
    static std::vector<int> defaultColumns();

    DuplicateKey(const core::CodePage &codePage, std::vector<int> columns, Hash hash = &keyHash);

    // The compared columns, bit c for column c (see RowReader::next).
    unsigned columnBits() const { return m_bits; }
    // Appends the row's key to `into`: each compared text folded, then a zero byte, which no
    // text holds as the program keeps it. False when every compared text folds to nothing: such
    // a row is no one's duplicate.
    bool keyOf(const formats::RowTexts &row, std::string &into) const;
    quint64 hashOf(std::string_view key) const { return m_hash(key); }

private:
    TextFolding m_folding;
    std::vector<int> m_columns;
    unsigned m_bits = 0;
    Hash m_hash;
};

} // namespace readings
