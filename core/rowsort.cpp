#include "core/rowsort.h"

#include "core/rowmodel.h"
#include "core/sortparams.h"

#include "core/hugepages.h"
#include "core/parallel.h"
#include "core/prefetch.h"
#include "core/textcompare.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace {

// Eight bytes of a text as the comparison sees them, from byte `offset` on, folded and read as
// one big-endian number: the text ends at its end or at its first zero byte and reads as zeros
// after it. Texts that are equal before `offset` and whose numbers differ compare as the
// numbers do; equal numbers ending in a zero byte mean equal texts.
quint64 foldedChunk(QByteArrayView text, qsizetype offset)
{
    quint64 chunk = 0;
    qsizetype i = 0;
    if (offset < text.size()) {
        // No zero byte lies before `offset`: offsets move on only past chunks without one.
        const qsizetype n = std::min<qsizetype>(text.size() - offset, 8);
        for (; i < n && text[offset + i] != 0; ++i)
            chunk = (chunk << 8) | core::foldByte(static_cast<unsigned char>(text[offset + i]));
    }
    return i == 0 ? 0 : chunk << (8 * (8 - i));
}

// The distinct texts of a key as the comparison sees them, folded and up to a first zero byte,
// numbered as they are met: for a key of few distinct texts, whose rows are then ordered by the
// rank of their text among them in one pass instead of eight bytes at a time.
class TextDictionary
{
public:
    static constexpr quint32 full = ~quint32(0);
    // Texts beyond these many make the dictionary full.
    static constexpr quint32 limit = 65536;

    // The number of the text, or `full`.
    quint32 find(QByteArrayView text)
    {
        m_folded.clear();
        for (const char c : core::untilZeroByte(text))
            m_folded.push_back(static_cast<char>(core::foldByte(static_cast<unsigned char>(c))));
        const size_t hash = std::hash<std::string_view>()(m_folded);
        if (2 * (m_entries.size() + 1) > m_slots.size())
            grow();
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const quint32 held = m_slots[slot];
            if (held == 0) {
                if (m_entries.size() >= limit)
                    return full;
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
    quint32 size() const { return static_cast<quint32>(m_entries.size()); }
    std::string_view folded(quint32 index) const { return textOf(m_entries[index]); }

private:
    struct Entry
    {
        quint32 begin;
        quint32 length;
        size_t hash;
    };
    std::string_view textOf(const Entry &entry) const
    {
        return std::string_view(m_bytes).substr(entry.begin, entry.length);
    }
    void grow()
    {
        std::vector<quint32> table(std::max<size_t>(1024, 2 * m_slots.size()));
        const size_t mask = table.size() - 1;
        for (size_t e = 0; e < m_entries.size(); ++e) {
            size_t slot = m_entries[e].hash & mask;
            while (table[slot] != 0)
                slot = (slot + 1) & mask;
            table[slot] = static_cast<quint32>(e + 1);
        }
        m_slots = std::move(table);
    }

    std::vector<quint32> m_slots; // an entry's index + 1; 0 for none
    std::vector<Entry> m_entries;
    std::string m_bytes;
    std::string m_folded;
};

struct SortItem
{
    quint64 chunk;    // of the text being looked at, inverted for a descending key
    const char *text; // the text of the key being looked at, once the group's `textKnown`
    quint32 length;
    qint32 key;
};

// Items [begin, end) tie on the keys before `keyIndex` and on that key's first `offset` bytes.
struct Group
{
    qint32 begin;
    qint32 end;
    qsizetype offset;
    qint32 keyIndex;
    bool textKnown; // the items hold that key's texts
    // The items' chunks are to hold the rank of their texts among the key's distinct texts.
    bool ranked = false;
};
using Groups = std::vector<Group>;

// Orders the rows as a stable sort with CompareRows does, without calling it: CompareRows
// compares key by key, and each key's texts byte by byte as folded bytes up to the first
// difference, so ordering by eight folded bytes at a time (two, for a very large group), key
// after key, and going on only with the rows that tie so far, gives the same order. Every
// step keeps tied rows in their order, so rows that tie on all keys keep it to the end.
//
// Each pass reads the next bytes of every row still tied in one sweep, with the rows asked for
// ahead, rather than reading two rows at random for every comparison; the sweep, and the
// ordering of the groups of tied rows, are shared out among a few threads, which only read
// the rows.
class RowSorter
{
public:
    RowSorter(const core::RowModel &rows, const SortParams &params) : m_rows(rows)
    {
        // A key whose column an earlier key already has decides nothing: equal texts stay
        // equal whichever way they are compared.
        for (int i = 0; i < 3; ++i) {
            bool repeated = false;
            for (int j = 0; j < i; ++j)
                repeated = repeated || params.nColumn[j] == params.nColumn[i];
            if (!repeated)
                m_keys.push_back({params.nColumn[i], params.bAscending[i] != 0});
        }
    }

    // order[i]: the row that goes to place i.
    std::vector<qint32> order()
    {
        const int n = m_rows.count();
        m_items.resize(static_cast<size_t>(n));
        orderItems();
        std::vector<qint32> result(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            result[static_cast<size_t>(i)] = row(i);
        return result;
    }

private:
    void orderItems()
    {
        const int n = static_cast<int>(m_items.size());
        Groups groups;
        if (n > largeGroup && fewTextsLikely(m_keys.front().column)) {
            core::runInParallel(core::workerThreads(), [&](size_t part) {
                const size_t parts = core::workerThreads();
                for (size_t r = n * part / parts; r < n * (part + 1) / parts; ++r)
                    m_items[r] = {0, nullptr, 0, m_rows.rowKey(static_cast<int>(r))};
            });
            groups.push_back({0, n, 0, 0, false});
            if (!rankByDictionary(groups, slice(groups)))
                groups.clear();
        }
        if (n > largeGroup && groups.empty()) {
            // The first pass places the items straight from the rows, which needs no room
            // besides the items.
            placeByTopBytes(
                static_cast<size_t>(n), [&](size_t r) { return firstItem(static_cast<int>(r)); },
                m_items.data());
            split({0, n, 0, 0, true}, 2, groups);
        } else if (n > 1 && groups.empty()) {
            for (int r = 0; r < n; ++r)
                m_items[static_cast<size_t>(r)] = {0, nullptr, 0, m_rows.rowKey(r)};
            groups.push_back({0, n, 0, 0, false});
        }
        std::vector<Groups> next;
        while (!groups.empty()) {
            const std::vector<Slice> slices = slice(groups);
            rankByDictionary(groups, slices);
            core::runInParallel(slices.size(), [&](size_t s) { readChunks(groups, slices[s]); });
            // A group can span two slices of the sweep, so the groups are ordered once it is
            // done; each thread orders and splits whole groups, and the parts stay in order.
            // The parts keep their room from pass to pass.
            next.resize(std::max(next.size(), slices.size()));
            core::runInParallel(slices.size(), [&](size_t s) {
                next[s].clear();
                for (size_t g = slices[s].firstGroup; g < slices[s].endGroup; ++g) {
                    if (groups[g].begin >= slices[s].begin) // the group begins in this slice
                        orderAndSplit(groups[g], next[s]);
                }
            });
            groups.clear();
            for (size_t s = 0; s < slices.size(); ++s)
                groups.insert(groups.end(), next[s].begin(), next[s].end());
        }
    }

    struct Key
    {
        int column;
        bool ascending;
    };

    // About equal shares of the items: groups [firstGroup, endGroup) have items in the share
    // [begin, end), the first and the last maybe only some of theirs. The sweep reads the
    // share; the groups that begin in it are ordered with it.
    struct Slice
    {
        size_t firstGroup;
        size_t endGroup;
        qsizetype begin;
        qsizetype end;
        size_t index; // among the pass's slices
    };

    std::vector<Slice> slice(const Groups &groups) const
    {
        qsizetype items = 0;
        for (const Group &group : groups)
            items += group.end - group.begin;
        // Threads pay off only for many rows.
        constexpr qsizetype itemsForAThread = 1 << 16;
        const qsizetype threads =
            std::clamp<qsizetype>(static_cast<qsizetype>(core::workerThreads()), 1,
                                  std::max<qsizetype>(items / itemsForAThread, 1));
        const qsizetype share = (items + threads - 1) / threads;

        std::vector<Slice> slices;
        qsizetype taken = share; // items in the last slice
        for (size_t g = 0; g < groups.size(); ++g) {
            // A group of more than a share is cut among slices for the sweep.
            for (qsizetype from = groups[g].begin; from < groups[g].end;) {
                if (taken == share) {
                    slices.push_back({g, g + 1, from, from, slices.size()});
                    taken = 0;
                }
                const qsizetype step = std::min(groups[g].end - from, share - taken);
                slices.back().endGroup = g + 1;
                slices.back().end = from + step;
                taken += step;
                from += step;
            }
        }
        return slices;
    }

    // The next chunk of every item in the slice. The texts lie anywhere, so what the items
    // ahead will read is asked for ahead; those items may belong to the next group, or to
    // none, which does no harm, but never to another thread's slice.
    void readChunks(const Groups &groups, const Slice &slice)
    {
        constexpr qsizetype recordsAhead = 32;
        constexpr qsizetype textsAhead = 16;
        for (size_t g = slice.firstGroup; g < slice.endGroup; ++g) {
            const Group &group = groups[g];
            const Key key = m_keys[static_cast<size_t>(group.keyIndex)];
            const qsizetype end = std::min<qsizetype>(group.end, slice.end);
            if (group.ranked) {
                const std::vector<quint32> &ranks =
                    m_ranks[static_cast<size_t>(group.keyIndex)][slice.index];
                for (qsizetype i = std::max<qsizetype>(group.begin, slice.begin); i < end; ++i) {
                    SortItem &item = m_items[static_cast<size_t>(i)];
                    item.chunk = quint64(ranks[static_cast<size_t>(item.chunk)]) << 48;
                }
                continue;
            }
            for (qsizetype i = std::max<qsizetype>(group.begin, slice.begin); i < end; ++i) {
                SortItem &item = m_items[static_cast<size_t>(i)];
                if (!group.textKnown) {
                    // A key's first look at its texts goes through the rows' records.
                    if (i + recordsAhead < slice.end)
                        m_rows.prefetchRecord(row(i + recordsAhead));
                    if (i + textsAhead < slice.end)
                        m_rows.prefetchTexts(row(i + textsAhead));
                    const QByteArrayView text = m_rows.cellText(row(i), key.column);
                    item.text = text.data();
                    item.length = static_cast<quint32>(text.size());
                } else if (i + textsAhead < slice.end) {
                    const SortItem &ahead = m_items[static_cast<size_t>(i + textsAhead)];
                    if (ahead.text && group.offset < ahead.length)
                        core::prefetchAddress(ahead.text + group.offset);
                }
                const quint64 chunk =
                    foldedChunk(QByteArrayView(item.text, item.length), group.offset);
                item.chunk = key.ascending ? chunk : ~chunk;
            }
        }
    }

    // Whether a column's texts look few enough for rankByDictionary, from rows spread over
    // the list; a key that fails this is not tried.
    bool fewTextsLikely(int column)
    {
        const int n = m_rows.count();
        constexpr int sample = 4096;
        TextDictionary dictionary;
        for (int i = 0; i < sample; ++i)
            dictionary.find(m_rows.cellText(static_cast<int>(qint64(i) * n / sample), column));
        m_dictionaryMayFit[0] = !tooVaried(sample, dictionary.size());
        return m_dictionaryMayFit[0];
    }

    // A key whose texts are mostly distinct shows it early: most of the first few are new,
    // and many of the first many.
    static bool tooVaried(qsizetype seen, quint32 distinct)
    {
        return (seen == 4096 && distinct > 3584) || (seen == 65536 && distinct > 16384);
    }

    // For the keys whose texts the groups begin to look at, with many items among them: when a
    // key has few distinct texts, the items get their texts and, in their chunks, the number of
    // their text in their slice's dictionary, which readChunks turns into its rank; those groups
    // are marked ranked. A key found to have many is not tried again. Whether any was ranked.
    bool rankByDictionary(Groups &groups, const std::vector<Slice> &slices)
    {
        constexpr qsizetype itemsWorthIt = largeGroup;
        std::array<qsizetype, 3> items{};
        for (const Group &group : groups) {
            if (!group.textKnown && m_dictionaryMayFit[static_cast<size_t>(group.keyIndex)])
                items[static_cast<size_t>(group.keyIndex)] += group.end - group.begin;
        }
        std::array<bool, 3> tried{};
        bool any = false;
        for (size_t k = 0; k < m_keys.size(); ++k) {
            tried[k] = items[k] >= itemsWorthIt;
            any = any || tried[k];
        }
        if (!any)
            return false;

        std::vector<std::array<TextDictionary, 3>> dictionaries(slices.size());
        std::array<std::atomic<bool>, 3> tooMany{};
        core::runInParallel(slices.size(), [&](size_t s) {
            constexpr qsizetype recordsAhead = 32;
            constexpr qsizetype textsAhead = 16;
            std::array<qsizetype, 3> seen{};
            const Slice &slice = slices[s];
            for (size_t g = slice.firstGroup; g < slice.endGroup; ++g) {
                const Group &group = groups[g];
                const auto k = static_cast<size_t>(group.keyIndex);
                if (group.textKnown || !tried[k])
                    continue;
                TextDictionary &dictionary = dictionaries[s][k];
                const int column = m_keys[k].column;
                const qsizetype end = std::min<qsizetype>(group.end, slice.end);
                for (qsizetype i = std::max<qsizetype>(group.begin, slice.begin); i < end; ++i) {
                    if (tooMany[k].load(std::memory_order_relaxed))
                        break;
                    if (i + recordsAhead < slice.end)
                        m_rows.prefetchRecord(row(i + recordsAhead));
                    if (i + textsAhead < slice.end)
                        m_rows.prefetchTexts(row(i + textsAhead));
                    SortItem &item = m_items[static_cast<size_t>(i)];
                    const QByteArrayView text = m_rows.cellText(row(i), column);
                    item.text = text.data();
                    item.length = static_cast<quint32>(text.size());
                    const quint32 number = dictionary.find(text);
                    if (number == TextDictionary::full || tooVaried(++seen[k], dictionary.size())) {
                        tooMany[k] = true;
                        break;
                    }
                    item.chunk = number;
                }
            }
        });

        bool ranked = false;
        for (size_t k = 0; k < m_keys.size(); ++k) {
            if (!tried[k])
                continue;
            if (tooMany[k] || !rank(k, dictionaries)) {
                m_dictionaryMayFit[k] = false;
                continue;
            }
            ranked = true;
            for (Group &group : groups) {
                if (!group.textKnown && static_cast<size_t>(group.keyIndex) == k) {
                    group.textKnown = true;
                    group.ranked = true;
                }
            }
        }
        return ranked;
    }

    // The rank of every slice's texts among all of the key's, in the key's direction, into
    // m_ranks; false when there are too many for the chunks' first two bytes.
    bool rank(size_t k, const std::vector<std::array<TextDictionary, 3>> &dictionaries)
    {
        struct Text
        {
            std::string_view folded;
            quint32 slice;
            quint32 number;
        };
        std::vector<Text> texts;
        for (size_t s = 0; s < dictionaries.size(); ++s) {
            const TextDictionary &dictionary = dictionaries[s][k];
            for (quint32 i = 0; i < dictionary.size(); ++i)
                texts.push_back({dictionary.folded(i), static_cast<quint32>(s), i});
        }
        // Folded bytes compare unsigned, and a text before its longer ones: as CompareRows.
        std::sort(texts.begin(), texts.end(),
                  [](const Text &a, const Text &b) { return a.folded < b.folded; });
        std::vector<std::vector<quint32>> &ranks = m_ranks[k];
        ranks.assign(dictionaries.size(), {});
        for (size_t s = 0; s < dictionaries.size(); ++s)
            ranks[s].resize(dictionaries[s][k].size());
        quint32 distinct = 0;
        for (size_t t = 0; t < texts.size(); ++t) {
            if (t > 0 && texts[t].folded != texts[t - 1].folded)
                ++distinct;
            ranks[texts[t].slice][texts[t].number] = distinct;
        }
        if (distinct >= TextDictionary::limit)
            return false;
        if (!m_keys[k].ascending) {
            for (std::vector<quint32> &slice : ranks) {
                for (quint32 &r : slice)
                    r = distinct - r;
            }
        }
        return true;
    }

    int row(qsizetype item) const
    {
        return m_rows.findRowByKey(m_items[static_cast<size_t>(item)].key);
    }

    // Orders the group's items by their chunks, stably, and passes on the runs that still tie.
    void orderAndSplit(const Group &group, Groups &next) const
    {
        const qsizetype size = group.end - group.begin;
        const auto begin = m_items.begin() + group.begin;
        const auto end = m_items.begin() + group.end;
        int bytes = 8; // of the chunk that the order decides
        if (size <= 32) {
            for (auto it = begin + 1; it < end; ++it) {
                const SortItem item = *it;
                auto hole = it;
                for (; hole != begin && (hole - 1)->chunk > item.chunk; --hole)
                    *hole = *(hole - 1);
                *hole = item;
            }
        } else if (size <= largeGroup) {
            // A group's items stand in the order they had before the sort, the order of their
            // keys, so ordering by chunk and then key is the stable order, and needs no room.
            std::sort(begin, end, [](const SortItem &a, const SortItem &b) {
                return a.chunk != b.chunk ? a.chunk < b.chunk : a.key < b.key;
            });
        } else {
            partitionByTopBytes(group);
            bytes = 2;
        }
        split(group, bytes, next);
    }

    // A group larger than this is ordered by its chunks' first two bytes first.
    static constexpr qsizetype largeGroup = 65536;

    // The first item of row `r`: its first key's first chunk. After an earlier sort the
    // rows' texts lie anywhere: the rows after it are asked for ahead, as in a sweep.
    SortItem firstItem(int r) const
    {
        constexpr int recordsAhead = 32;
        constexpr int textsAhead = 16;
        const Key key = m_keys.front();
        m_rows.prefetchRecord(r + recordsAhead);
        m_rows.prefetchTexts(r + textsAhead);
        const QByteArrayView text = m_rows.cellText(r, key.column);
        const quint64 chunk = foldedChunk(text, 0);
        return {key.ascending ? chunk : ~chunk, text.data(), static_cast<quint32>(text.size()),
                m_rows.rowKey(r)};
    }

    // For a large group: a stable counting sort by the chunks' first two bytes only; the runs
    // go on with the bytes after them. The items are counted and placed by a few threads, each
    // for a part of them, the parts in order, so the order stays stable.
    void partitionByTopBytes(const Group &group) const
    {
        const auto size = static_cast<size_t>(group.end - group.begin);
        SortItem *items = m_items.data() + group.begin;
        std::vector<SortItem, core::LargeAllocator<SortItem>> sorted(size);
        placeByTopBytes(
            size, [items](size_t i) { return items[i]; }, sorted.data());
        const size_t parts = std::clamp<size_t>(core::workerThreads(), 1, size / (1 << 16) + 1);
        core::runInParallel(parts, [&](size_t part) {
            std::copy(sorted.begin() + static_cast<std::ptrdiff_t>(size * part / parts),
                      sorted.begin() + static_cast<std::ptrdiff_t>(size * (part + 1) / parts),
                      items + size * part / parts);
        });
    }

    // The counting sort itself: item(i) gives the items in their order, which is kept among
    // items of the same two bytes; they are placed in `into`. item(i) is called twice for
    // every i.
    template <typename ItemAt>
    void placeByTopBytes(size_t size, const ItemAt &item, SortItem *into) const
    {
        constexpr size_t digits = 65536;
        const size_t parts = std::clamp<size_t>(core::workerThreads(), 1, size / (1 << 16) + 1);
        const auto partBegin = [&](size_t part) { return size * part / parts; };
        const auto digit = [](const SortItem &it) { return it.chunk >> 48; };

        std::vector<std::vector<quint32>> places(parts, std::vector<quint32>(digits));
        core::runInParallel(parts, [&](size_t part) {
            for (size_t i = partBegin(part); i < partBegin(part + 1); ++i)
                ++places[part][digit(item(i))];
        });
        quint32 place = 0;
        for (size_t d = 0; d < digits; ++d) {
            for (size_t part = 0; part < parts; ++part) {
                const quint32 here = places[part][d];
                places[part][d] = place;
                place += here;
            }
        }
        core::runInParallel(parts, [&](size_t part) {
            std::vector<quint32> &next = places[part];
            for (size_t i = partBegin(part); i < partBegin(part + 1); ++i) {
                const SortItem it = item(i);
                into[next[digit(it)]++] = it;
            }
        });
    }

    // The runs of items whose first `bytes` chunk bytes tie go on: with the bytes after them
    // while their texts go on, else with the next key; ties on the last key are done.
    void split(const Group &group, int bytes, Groups &next) const
    {
        const bool ascending = m_keys[static_cast<size_t>(group.keyIndex)].ascending;
        const int drop = 8 * (8 - bytes);
        for (qsizetype run = group.begin; run < group.end;) {
            const quint64 decided = m_items[static_cast<size_t>(run)].chunk >> drop;
            qsizetype runEnd = run + 1;
            while (runEnd < group.end &&
                   (m_items[static_cast<size_t>(runEnd)].chunk >> drop) == decided)
                ++runEnd;
            if (runEnd - run > 1 && group.ranked) {
                // Equal ranks are equal texts.
                if (group.keyIndex + 1 < static_cast<int>(m_keys.size()))
                    next.push_back({static_cast<qint32>(run), static_cast<qint32>(runEnd), 0,
                                    group.keyIndex + 1, false});
            } else if (runEnd - run > 1) {
                // Zeros stand after a text's end, so a last byte that is not zero means the
                // texts go on.
                const quint64 bytesSeen = ascending ? decided : ~decided;
                if ((bytesSeen & 0xFF) != 0)
                    next.push_back({static_cast<qint32>(run), static_cast<qint32>(runEnd),
                                    group.offset + bytes, group.keyIndex, true});
                else if (group.keyIndex + 1 < static_cast<int>(m_keys.size()))
                    next.push_back({static_cast<qint32>(run), static_cast<qint32>(runEnd), 0,
                                    group.keyIndex + 1, false});
            }
            run = runEnd;
        }
    }

    const core::RowModel &m_rows;
    std::vector<Key> m_keys;
    std::array<bool, 3> m_dictionaryMayFit = {true, true, true};
    // For each key, for each slice of the pass that ranked it: the ranks of its numbers.
    std::array<std::vector<std::vector<quint32>>, 3> m_ranks;
    // Written by the threads, each in its own part, between the passes.
    mutable std::vector<SortItem, core::LargeAllocator<SortItem>> m_items;
};

} // namespace

namespace {

// An Insert or an Edit of the last row leaves the list in order but for its last rows.
constexpr int fewRows = 16;

// The order a stable sort gives when only the rows from `inOrder` on may be out of place:
// each goes after the rows before it that it ties with.
std::vector<qint32> orderWithTailPlaced(int count, int inOrder, const SortParams &params)
{
    std::vector<qint32> order(static_cast<size_t>(inOrder));
    std::iota(order.begin(), order.end(), 0);
    for (qint32 row = inOrder; row < count; ++row) {
        const auto place =
            std::upper_bound(order.begin(), order.end(), row, [&params](qint32 a, qint32 b) {
                return CompareRows(a, b, &params) < 0;
            });
        order.insert(place, row);
    }
    return order;
}

} // namespace

namespace {

// How many rows from the first on stand in order already.
int rowsInOrder(const SortParams &bound)
{
    const int n = bound.pView->count();
    int inOrder = std::min(n, 1);
    while (inOrder < n && CompareRows(inOrder - 1, inOrder, &bound) <= 0)
        ++inOrder;
    return inOrder;
}

std::vector<qint32> orderOf(const SortParams &bound, int inOrder)
{
    const int n = bound.pView->count();
    if (n - inOrder <= fewRows)
        return orderWithTailPlaced(n, inOrder, bound);
    return RowSorter(*bound.pView, bound).order();
}

} // namespace

std::vector<qint32> sortedOrder(const core::RowModel &rows, const SortParams &params)
{
    SortParams bound = params;
    bound.pView = &rows;
    const int inOrder = rowsInOrder(bound);
    if (inOrder == rows.count()) {
        std::vector<qint32> order(static_cast<size_t>(rows.count()));
        std::iota(order.begin(), order.end(), 0);
        return order;
    }
    return orderOf(bound, inOrder);
}

void sortRows(core::RowModel &rows, const SortParams &params)
{
    SortParams bound = params;
    bound.pView = &rows;
    const int inOrder = rowsInOrder(bound);
    if (inOrder == rows.count())
        return; // nothing would move
    // The sort's working room is given back before the rows move.
    const std::vector<qint32> order = orderOf(bound, inOrder);
    rows.reorderRows(order);
}

int placeRow(core::RowModel &rows, const SortParams &params, int changed)
{
    SortParams bound = params;
    bound.pView = &rows;
    const int n = rows.count();
    if (changed < 0 || changed >= n)
        return changed;
    // The rows but the changed one, in their order: a stable sort puts the changed row after
    // those before it that it ties with and before those after it, so it lands at its own
    // index, kept within the run of rows equal to it.
    const auto other = [changed](int j) { return j < changed ? j : j + 1; };
    const auto firstWhere = [n](auto before) {
        int low = 0;
        int high = n - 1;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (before(middle))
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    };
    const int low = firstWhere([&](int j) { return CompareRows(other(j), changed, &bound) < 0; });
    const int high = firstWhere([&](int j) { return CompareRows(changed, other(j), &bound) >= 0; });
    const int place = std::clamp(changed, low, std::max(low, high));
    rows.moveRow(changed, place);
    return place;
}

void KnownOrder::sort(core::RowModel &rows, const SortParams &params)
{
    if (!holds(rows, params))
        sortRows(rows, params);
    note(rows, params);
}

void KnownOrder::note(const core::RowModel &rows, const SortParams &params)
{
    m_rows = &rows;
    m_revision = rows.revision();
    for (int i = 0; i < 3; ++i) {
        m_ascending[i] = params.bAscending[i] != 0;
        m_column[i] = params.nColumn[i];
    }
}

bool KnownOrder::holds(const core::RowModel &rows, const SortParams &params) const
{
    if (m_rows != &rows || m_revision != rows.revision())
        return false;
    for (int i = 0; i < 3; ++i) {
        if (m_ascending[i] != (params.bAscending[i] != 0) || m_column[i] != params.nColumn[i])
            return false;
    }
    return true;
}

} // namespace core
