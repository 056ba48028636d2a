/*
 * Builds the key by which rows count as duplicates: keyOf folds the texts of the columns given to
 * the constructor into one string, and keyHash reduces such a string to 64 bits.
 */
#include "readings/duplicatekeys.h"

#include "core/columns.h"

#include <QHashFunctions>

#include <utility>

namespace readings {

quint64 DuplicateKey::keyHash(std::string_view key)
{
    return qHashBits(key.data(), key.size(), 0x452821e638d01377ull);
}

std::vector<int> DuplicateKey::defaultColumns()
{
    return {core::colHandle, core::colTitle};
}

DuplicateKey::DuplicateKey(const core::CodePage &codePage, std::vector<int> columns, Hash hash)
    : m_folding(codePage, TextFolding::Case | TextFolding::Accents | TextFolding::Spacing),
      m_columns(std::move(columns)), m_hash(hash)
{
    for (const int c : m_columns)
        m_bits |= 1u << c;
}

bool DuplicateKey::keyOf(const formats::RowTexts &row, std::string &into) const
{
    const size_t start = into.size();
    for (const int c : m_columns) {
        m_folding.fold(row[static_cast<size_t>(c)], into);
        into.push_back('\0');
    }
    // Each column adds one zero byte, so two columns that fold to nothing grow `into` by 2, which
    // is not more than 2: false.
    return into.size() - start > m_columns.size();
}

} // namespace readings
