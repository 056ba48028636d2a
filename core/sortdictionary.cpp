/*
 * Turns the texts of repetitive sort keys into integer ranks, so that items can be ordered by
 * number where they would otherwise be compared byte by byte. Threads first give each distinct
 * folded text a number in a dictionary of their own slice and leave it in the item's chunk. The
 * dictionaries are then merged into one order, which yields a rank for every slice and number. A
 * last pass replaces the numbers in the chunks by these ranks, so it must follow the numbering and
 * use the same slices. A key whose texts prove too varied is given up and not tried again by later
 * numbering.
 */
#include "core/sortdictionary.h"

#include "core/rowmodel.h"
#include "core/textcompare.h"
#include "core/threadpool.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace core {

// Numbers count up from 0 in the order texts are first met, and a text met before gets its old
// number. Once the limit is reached, known texts are still found and new ones yield full.
quint32 TextDictionary::find(QByteArrayView text)
{
    // The text is cut at its first zero byte and folded, so texts that differ only beyond that or
    // in folding share a number.
    m_folded.clear();
    for (const char c : untilZeroByte(text))
        m_folded.push_back(static_cast<char>(foldByte(static_cast<unsigned char>(c))));
    const std::size_t hash = std::hash<std::string_view>()(m_folded);
    // Growing comes before the mask is taken, since an empty table has no valid mask. Keeping at
    // least half the slots free also guarantees that the probing below ends at an empty one.
    if (2 * (m_entries.size() + 1) > m_slots.size())
        grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        // A slot holds the entry's number plus one, which leaves 0 to mean empty.
        const quint32 held = m_slots[slot];
        if (held == 0) {
            if (m_entries.size() >= SortSizes::rankLimit)
                return full;
            // The entry notes where its bytes will start, so it is made before they are appended.
            m_entries.push_back({static_cast<quint32>(m_bytes.size()),
                                 static_cast<quint32>(m_folded.size()), hash});
            m_bytes += m_folded;
            m_slots[slot] = static_cast<quint32>(m_entries.size());
            return static_cast<quint32>(m_entries.size()) - 1;
        }
        const Entry &entry = m_entries[held - 1];
        if (entry.hash == hash && textOf(entry) == m_folded)
            return held - 1;
    }
}

void TextDictionary::grow()
{
    // Doubling from 1024 keeps the size a power of two, as the mask needs. Entries are placed
    // again by their stored hashes, without reading the texts.
    std::vector<quint32> table(std::max<std::size_t>(1024, 2 * m_slots.size()));
    const std::size_t mask = table.size() - 1;
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        std::size_t slot = m_entries[e].hash & mask;
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = static_cast<quint32>(e + 1);
    }
    m_slots = std::move(table);
}

int DictionaryRanking::row(qsizetype item) const
{
    return m_rows.findRowByKey(m_items[static_cast<std::size_t>(item)].key);
}

bool DictionaryRanking::fewTextsLikely()
{
    const int n = m_rows.count();
    constexpr int sample = 4096;
    TextDictionary dictionary;
    for (int i = 0; i < sample; ++i) {
        // The sample is spread evenly: with 1,000,000 rows, i = 1 reads row 244. The product is
        // taken in 64 bits because it can outgrow an int.
        dictionary.find(
            m_rows.cellText(static_cast<int>(qint64(i) * n / sample), m_keys.front().column));
    }
    m_mayFit[0] = !tooVaried(sample, dictionary.size());
    return m_mayFit[0];
}

// A key whose texts are mostly distinct shows it early: most of the first few are new, and
// many of the first many.
bool DictionaryRanking::tooVaried(qsizetype seen, quint32 distinct)
{
    // The counts are tested for equality, so a caller must pass through them one by one or ask at
    // exactly one of them. Of 4096 texts, 3584 distinct ones still pass and 3585 do not.
    return (seen == 4096 && distinct > 3584) || (seen == 65536 && distinct > 16384);
}

bool DictionaryRanking::number(SortGroups &groups, const std::vector<SortSlice> &slices)
{
    std::array<qsizetype, 3> items{};
    std::array<qsizetype, 3> groupCount{};
    for (const SortGroup &group : groups) {
        if (!group.textKnown && m_mayFit[static_cast<std::size_t>(group.keyIndex)]) {
            items[static_cast<std::size_t>(group.keyIndex)] += group.end - group.begin;
            ++groupCount[static_cast<std::size_t>(group.keyIndex)];
        }
    }
    // Ranks save the passes that would order large groups by their texts' later bytes; groups
    // of a few items each are mostly settled by one chunk, and ranking them costs more.
    std::array<bool, 3> tried{};
    bool any = false;
    for (std::size_t k = 0; k < m_keys.size(); ++k) {
        tried[k] = items[k] >= SortSizes::largeGroup &&
                   items[k] >= SortSizes::rankedGroupMean * groupCount[k];
        any = any || tried[k];
    }
    if (!any)
        return false;

    // Each slice has its own dictionaries, so the threads fill them without locks.
    std::vector<std::array<TextDictionary, 3>> dictionaries(slices.size());
    std::array<std::atomic<bool>, 3> tooMany{};
    parallelFor(slices.size(), [&](std::size_t s) {
        std::array<qsizetype, 3> seen{};
        const SortSlice &slice = slices[s];
        for (std::size_t g = slice.firstGroup; g < slice.endGroup; ++g) {
            const SortGroup &group = groups[g];
            const auto k = static_cast<std::size_t>(group.keyIndex);
            if (group.textKnown || !tried[k])
                continue;
            TextDictionary &dictionary = dictionaries[s][k];
            const int column = m_keys[k].column;
            // A group may reach beyond the slice, and only the overlap is handled: a group of 100
            // to 900 in a slice of 0 to 500 gives items 100 to 499.
            const qsizetype end = std::min<qsizetype>(group.end, slice.end);
            for (qsizetype i = std::max<qsizetype>(group.begin, slice.begin); i < end; ++i) {
                // Relaxed order is enough, as seeing the flag late costs only some needless work.
                if (tooMany[k].load(std::memory_order_relaxed))
                    break;
                askForTextsAhead(
                    m_rows, [this](qsizetype j) { return row(j); }, i, slice.end, column);
                SortItem &item = m_items[static_cast<std::size_t>(i)];
                const QByteArrayView text = m_rows.cellText(row(i), column);
                item.text = text.data();
                item.length = static_cast<quint32>(text.size());
                const quint32 number = dictionary.find(text);
                // Both limits apply to what this slice has seen, yet one slice that exceeds them
                // ends the key for all.
                if (number == TextDictionary::full || tooVaried(++seen[k], dictionary.size())) {
                    tooMany[k] = true;
                    break;
                }
                item.chunk = number;
            }
        }
    });

    bool ranked = false;
    for (std::size_t k = 0; k < m_keys.size(); ++k) {
        if (!tried[k])
            continue;
        if (tooMany[k] || !rank(k, dictionaries)) {
            m_mayFit[k] = false;
            continue;
        }
        ranked = true;
        // Groups are marked only after the parallel pass, whose threads read textKnown, and only
        // once the whole key has its ranks.
        for (SortGroup &group : groups) {
            if (!group.textKnown && static_cast<std::size_t>(group.keyIndex) == k) {
                group.textKnown = true;
                group.ranked = true;
            }
        }
    }
    return ranked;
}

// The rank of every slice's texts among all of the key's, in the key's direction, into
// m_ranks; false when there are too many for the chunks' leading bytes.
bool DictionaryRanking::rank(std::size_t k,
                             const std::vector<std::array<TextDictionary, 3>> &dictionaries)
{
    struct Text
    {
        std::string_view folded;
        quint32 slice;
        quint32 number;
    };
    // Folded bytes compare unsigned, and a text before its longer ones: as CompareRows.
    const auto before = [](const Text &a, const Text &b) { return a.folded < b.folded; };
    // Each slice's texts are sorted as a part of their own, then merged two by two, the merges
    // of a round in parallel too: for a second key that is up to half a million texts.
    std::vector<std::vector<Text>> sorted(dictionaries.size());
    parallelFor(sorted.size(), [&](std::size_t s) {
        const TextDictionary &dictionary = dictionaries[s][k];
        sorted[s].reserve(dictionary.size());
        for (quint32 i = 0; i < dictionary.size(); ++i)
            sorted[s].push_back({dictionary.folded(i), static_cast<quint32>(s), i});
        std::sort(sorted[s].begin(), sorted[s].end(), before);
    });
    // With five slices, the first round merges 0 with 1 and 2 with 3, the next 0 with 2, the last
    // 0 with 4. A run without a partner waits for a later round.
    for (std::size_t step = 1; step < sorted.size(); step *= 2) {
        parallelFor((sorted.size() + 2 * step - 1) / (2 * step), [&](std::size_t m) {
            std::vector<Text> &first = sorted[2 * step * m];
            if (2 * step * m + step >= sorted.size())
                return;
            std::vector<Text> &second = sorted[2 * step * m + step];
            std::vector<Text> merged(first.size() + second.size());
            std::merge(first.begin(), first.end(), second.begin(), second.end(), merged.begin(),
                       before);
            first = std::move(merged);
            second = std::vector<Text>();
        });
    }
    const std::vector<Text> texts = sorted.empty() ? std::vector<Text>() : std::move(sorted[0]);
    std::vector<std::vector<quint32>> &ranks = m_ranks[k];
    ranks.assign(dictionaries.size(), {});
    for (std::size_t s = 0; s < dictionaries.size(); ++s)
        ranks[s].resize(dictionaries[s][k].size());
    quint32 distinct = 0;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        // Equal texts from different slices are now neighbours and share a rank: a, a, b become 0,
        // 0, 1. The count ends as the highest rank, one less than the number of distinct texts.
        if (t > 0 && texts[t].folded != texts[t - 1].folded)
            ++distinct;
        ranks[texts[t].slice][texts[t].number] = distinct;
    }
    if (distinct >= SortSizes::rankLimit)
        return false;
    if (!m_keys[k].ascending) {
        for (std::vector<quint32> &slice : ranks) {
            // Mirroring reverses the order and keeps ties: with a highest rank of 2, 0 becomes 2
            // and 1 stays.
            for (quint32 &r : slice)
                r = distinct - r;
        }
    }
    return true;
}

// Each chunk is read as a number and overwritten with its rank, so a second pass over the same
// items would misread ranks as numbers.
void DictionaryRanking::readRanks(const SortGroups &groups, const SortSlice &slice) const
{
    for (std::size_t g = slice.firstGroup; g < slice.endGroup; ++g) {
        const SortGroup &group = groups[g];
        if (!group.ranked)
            continue;
        const std::vector<quint32> &ranks =
            m_ranks[static_cast<std::size_t>(group.keyIndex)][slice.index];
        const qsizetype end = std::min<qsizetype>(group.end, slice.end);
        for (qsizetype i = std::max<qsizetype>(group.begin, slice.begin); i < end; ++i) {
            SortItem &item = m_items[static_cast<std::size_t>(i)];
            // The rank is widened before the shift, so that its upper bits are not lost.
            item.chunk = quint64(ranks[static_cast<std::size_t>(item.chunk)])
                         << SortSizes::rankShift;
        }
    }
}

} // namespace core
