#pragma once

#include "core/sortitem.h"
#include "core/sortsweep.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The distinct texts of a key as the comparison sees them, folded and up to a first zero byte,
// numbered as they are met.
class TextDictionary
{
public:
    static constexpr quint32 full = ~quint32(0);

    // The number of the text, or `full` once it would be one more than SortSizes::rankLimit.
    quint32 find(QByteArrayView text);
    quint32 size() const { return static_cast<quint32>(m_entries.size()); }
    std::string_view folded(quint32 index) const { return textOf(m_entries[index]); }

private:
    struct Entry
    {
        quint32 begin;
        quint32 length;
        std::size_t hash;
    };
    std::string_view textOf(const Entry &entry) const
    {
        return std::string_view(m_bytes).substr(entry.begin, entry.length);
    }
    void grow();

    std::vector<quint32> m_slots; // an entry's index + 1; 0 for none
    std::vector<Entry> m_entries;
    std::string m_bytes;
    std::string m_folded;
};

// The dictionary ranking: for a key of few distinct texts (a country, a date, a handle among a
// few thousand), the rows are ordered by the rank of their text among them in one pass, instead
// of eight bytes at a time. Each slice's thread numbers the texts it meets in a dictionary of
// its own; the numbers are then turned into ranks among all the key's texts, and a rank written
// into a chunk's leading bytes orders the items by one counting partition.
class DictionaryRanking
{
public:
    DictionaryRanking(const RowModel &rows, const std::vector<SortKey> &keys, SortItems &items)
        : m_rows(rows), m_keys(keys), m_items(items)
    {}

    // Whether the first key's texts look few enough, from rows spread over the list; a key
    // that fails this is not tried.
    bool fewTextsLikely();
    // For the keys whose texts the groups begin to look at, with many items among them: when
    // a key has few distinct texts, the items get their texts and, in their chunks, the number
    // of their text in their slice's dictionary, and those groups are marked ranked. A key
    // found to have many is not tried again. Whether any was ranked.
    bool number(SortGroups &groups, const std::vector<SortSlice> &slices);
    // The chunks of the ranked groups' items in the slice: their texts' ranks.
    void readRanks(const SortGroups &groups, const SortSlice &slice) const;

private:
    static bool tooVaried(qsizetype seen, quint32 distinct);
    bool rank(std::size_t k, const std::vector<std::array<TextDictionary, 3>> &dictionaries);
    int row(qsizetype item) const;

    const RowModel &m_rows;
    const std::vector<SortKey> &m_keys;
    SortItems &m_items;
    std::array<bool, 3> m_mayFit = {true, true, true};
    // For each key, for each slice of the pass that ranked it: the ranks of its numbers.
    std::array<std::vector<std::vector<quint32>>, 3> m_ranks;
};

} // namespace core
