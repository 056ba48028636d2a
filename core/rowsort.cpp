#include "core/rowsort.h"

#include "core/rowmodel.h"
#include "core/sortdictionary.h"
#include "core/sortitem.h"
#include "core/sortparams.h"
#include "core/sortpartition.h"
#include "core/sortsweep.h"

#include "core/prefetch.h"
#include "core/textcompare.h"
#include "core/threadpool.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace core {

namespace {

// Orders the rows as a stable sort with CompareRows does, without calling it: CompareRows
// compares key by key, and each key's texts byte by byte as folded bytes up to the first
// difference, so ordering by eight folded bytes at a time, key after key, and going on only
// with the rows that tie so far, gives the same order. Every step keeps tied rows in their
// order, so rows that tie on all keys keep it to the end.
//
// Its parts: the sweep reads the next chunk of every tied row (sortsweep.h), the dictionary
// ranking stands in for it on keys of few distinct texts (sortdictionary.h), and each group of
// tied rows is ordered by its chunks, by comparisons or, when large, by the counting partition
// on their leading bytes (sortpartition.h). The sizes they share are SortSizes (sortitem.h).
class RowSorter
{
public:
    RowSorter(const RowModel &rows, const SortParams &params)
        : m_rows(rows), m_sweep(rows, m_keys, m_items), m_ranking(rows, m_keys, m_items)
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
        m_items.resize(static_cast<std::size_t>(n));
        orderItems();
        std::vector<qint32> result(static_cast<std::size_t>(n));
        const std::size_t parts =
            std::clamp<std::size_t>(threadCount(), 1, n / SortSizes::itemsForAThread + 1);
        parallelFor(parts, [&](std::size_t part) {
            for (std::size_t i = n * part / parts; i < n * (part + 1) / parts; ++i)
                result[i] = row(static_cast<qsizetype>(i));
        });
        return result;
    }

private:
    static constexpr qsizetype largeGroup = SortSizes::largeGroup;

    // The first groups: all the items, numbered by the dictionary, or placed by their first
    // chunk's leading bytes straight from the rows, which needs no room besides the items.
    SortGroups firstGroups()
    {
        const int n = static_cast<int>(m_items.size());
        SortGroups groups;
        if (n > largeGroup && m_ranking.fewTextsLikely()) {
            const std::size_t parts = threadCount();
            parallelFor(parts, [&](std::size_t part) {
                for (std::size_t r = n * part / parts; r < n * (part + 1) / parts; ++r)
                    m_items[r] = {0, nullptr, 0, m_rows.rowKey(static_cast<int>(r))};
            });
            groups.push_back({0, n, 0, 0, false});
            if (m_ranking.number(groups, sliceGroups(groups)))
                return groups;
            groups.clear();
        }
        if (n > largeGroup) {
            // Each row is read once, in its place, and the items are then placed by their
            // first chunk's leading bytes into room that becomes theirs: after an earlier sort
            // the rows' texts lie anywhere, and a second read of them costs more than the room.
            const std::size_t parts = threadCount();
            parallelFor(parts, [&](std::size_t part) {
                for (std::size_t r = n * part / parts; r < n * (part + 1) / parts; ++r)
                    m_items[r] = firstItem(static_cast<int>(r));
            });
            m_room.resize(static_cast<std::size_t>(n));
            CountingPartition::place(
                static_cast<std::size_t>(n), [&](std::size_t r) { return m_items[r]; },
                m_room.data());
            m_items.swap(m_room);
            split({0, n, 0, 0, true}, SortSizes::partitionBytes, groups, nullptr);
        } else if (n > 1) {
            for (int r = 0; r < n; ++r)
                m_items[static_cast<std::size_t>(r)] = {0, nullptr, 0, m_rows.rowKey(r)};
            groups.push_back({0, n, 0, 0, false});
        }
        return groups;
    }

    void orderItems()
    {
        SortGroups groups = firstGroups();
        std::vector<SortGroups> next;
        std::vector<SortGroups> small;
        while (!groups.empty()) {
            const std::vector<SortSlice> slices = sliceGroups(groups);
            m_ranking.number(groups, slices);
            parallelFor(slices.size(), [&](std::size_t s) {
                m_ranking.readRanks(groups, slices[s]);
                m_sweep.readChunks(groups, slices[s]);
            });
            // A group can span two slices of the sweep, so the groups are ordered once it is
            // done; each thread orders and splits whole groups, and the parts stay in order.
            // The parts keep their room from pass to pass.
            next.resize(std::max(next.size(), slices.size()));
            small.resize(next.size());
            if (m_room.size() != m_items.size() && anyPartitioned(groups))
                m_room.resize(m_items.size());
            parallelFor(slices.size(), [&](std::size_t s) {
                next[s].clear();
                small[s].clear();
                for (std::size_t g = slices[s].firstGroup; g < slices[s].endGroup; ++g) {
                    if (groups[g].begin >= slices[s].begin) // the group begins in this slice
                        orderAndSplit(groups[g], next[s], small[s]);
                }
                finishSmallRuns(small[s]);
            });
            groups.clear();
            for (std::size_t s = 0; s < slices.size(); ++s)
                groups.insert(groups.end(), next[s].begin(), next[s].end());
        }
    }

    static bool anyPartitioned(const SortGroups &groups)
    {
        return std::any_of(groups.begin(), groups.end(), [](const SortGroup &group) {
            return group.end - group.begin > SortSizes::partitionedGroup;
        });
    }

    int row(qsizetype item) const
    {
        return m_rows.findRowByKey(m_items[static_cast<std::size_t>(item)].key);
    }

    // Orders the group's items by their chunks, stably, and passes on the runs that still tie.
    void orderAndSplit(const SortGroup &group, SortGroups &next, SortGroups &small)
    {
        const qsizetype size = group.end - group.begin;
        const auto begin = m_items.begin() + group.begin;
        const auto end = m_items.begin() + group.end;
        int bytes = 8; // of the chunk that the order decides
        const auto byChunk = [](const SortItem &a, const SortItem &b) {
            return a.chunk != b.chunk ? a.chunk < b.chunk : a.key < b.key;
        };
        if (size <= 32) {
            for (auto it = begin + 1; it < end; ++it) {
                const SortItem item = *it;
                auto hole = it;
                for (; hole != begin && (hole - 1)->chunk > item.chunk; --hole)
                    *hole = *(hole - 1);
                *hole = item;
            }
        } else if (size <= SortSizes::partitionedGroup) {
            // A group's items stand in the order they had before the sort, the order of their
            // keys, so ordering by chunk and then key is the stable order, and needs no room.
            std::sort(begin, end, byChunk);
        } else {
            CountingPartition::partition(m_items, m_room, group);
            if (size <= largeGroup && !group.ranked) {
                // The runs of equal leading bytes are few items each, ordered by comparisons
                // here rather than read again in the next pass.
                for (auto run = begin; run != end;) {
                    const quint64 leading = run->chunk >> SortSizes::rankShift;
                    auto runEnd = run + 1;
                    while (runEnd != end && runEnd->chunk >> SortSizes::rankShift == leading)
                        ++runEnd;
                    std::sort(run, runEnd, byChunk);
                    run = runEnd;
                }
            } else {
                bytes = SortSizes::partitionBytes;
            }
        }
        split(group, bytes, next, &small);
    }

    // Finishes a pass's small runs by comparisons, one after the other, with what their rows'
    // texts take asked for a few runs ahead: the runs' rows lie anywhere.
    void finishSmallRuns(const SortGroups &runs)
    {
        const auto ask = [&](std::size_t r, auto &&askFor) {
            if (r < runs.size()) {
                for (qint32 i = runs[r].begin; i < runs[r].end; ++i)
                    askFor(row(i), m_keys[static_cast<std::size_t>(runs[r].keyIndex)].column);
            }
        };
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ask(r + SortSizes::recordRunsAhead, [&](int row, int) { m_rows.prefetchRecord(row); });
            ask(r + SortSizes::textRunsAhead, [&](int row, int) { m_rows.prefetchTexts(row); });
            ask(r + 1,
                [&](int row, int column) { prefetchAddress(m_rows.cellText(row, column).data()); });
            finishByComparisons(runs[r]);
        }
    }

    // Orders a small group whole, as CompareRows compares, from the group's key on: each of
    // its rows' texts is read once, where more passes would read them again and again, each
    // time from anywhere. Ties keep their order, the order of the items' keys.
    void finishByComparisons(const SortGroup &group)
    {
        struct Entry
        {
            SortItem item;
            std::array<QByteArrayView, 3> texts; // of the keys from the group's on
        };
        const auto firstKey = static_cast<std::size_t>(group.keyIndex);
        const std::size_t keys = m_keys.size() - firstKey;
        std::array<Entry, SortSizes::smallGroup> entries;
        const auto size = static_cast<std::size_t>(group.end - group.begin);
        for (std::size_t i = 0; i < size; ++i) {
            Entry &entry = entries[i];
            entry.item = m_items[static_cast<std::size_t>(group.begin) + i];
            const RowStore::Texts texts = m_rows.rowTexts(m_rows.findRowByKey(entry.item.key));
            for (std::size_t k = 0; k < keys; ++k)
                entry.texts[k] = texts[static_cast<std::size_t>(m_keys[firstKey + k].column)];
        }
        const auto before = [&](const Entry &a, const Entry &b) {
            for (std::size_t k = 0; k < keys; ++k) {
                const int c = compareNoCase(a.texts[k], b.texts[k]);
                if (c != 0)
                    return m_keys[firstKey + k].ascending ? c < 0 : c > 0;
            }
            return false;
        };
        for (std::size_t i = 1; i < size; ++i) {
            const Entry entry = entries[i];
            std::size_t hole = i;
            for (; hole > 0 && before(entry, entries[hole - 1]); --hole)
                entries[hole] = entries[hole - 1];
            entries[hole] = entry;
        }
        for (std::size_t i = 0; i < size; ++i)
            m_items[static_cast<std::size_t>(group.begin) + i] = entries[i].item;
    }

    // The first item of row `r`: its first key's first chunk. After an earlier sort the
    // rows' texts lie anywhere: the rows after it are asked for ahead, as in a sweep.
    SortItem firstItem(int r) const
    {
        const SortKey key = m_keys.front();
        askForTextsAhead(
            m_rows, [](qsizetype j) { return static_cast<int>(j); }, r, m_rows.count(), key.column);
        const QByteArrayView text = m_rows.cellText(r, key.column);
        const quint64 chunk = foldedChunk(text, 0);
        return {key.ascending ? chunk : ~chunk, text.data(), static_cast<quint32>(text.size()),
                m_rows.rowKey(r)};
    }

    // The runs of items whose first `bytes` chunk bytes tie go on: with the bytes after them
    // while their texts go on, else with the next key; ties on the last key are done. With
    // `small`, a small run that goes on goes there instead, to be finished by comparisons.
    void split(const SortGroup &group, int bytes, SortGroups &next, SortGroups *small)
    {
        const auto goOn = [&](const SortGroup &run) {
            if (small && run.end - run.begin <= SortSizes::smallGroup)
                small->push_back(run);
            else
                next.push_back(run);
        };
        const bool ascending = m_keys[static_cast<std::size_t>(group.keyIndex)].ascending;
        const int drop = 8 * (8 - bytes);
        for (qsizetype run = group.begin; run < group.end;) {
            const quint64 decided = m_items[static_cast<std::size_t>(run)].chunk >> drop;
            qsizetype runEnd = run + 1;
            while (runEnd < group.end &&
                   (m_items[static_cast<std::size_t>(runEnd)].chunk >> drop) == decided)
                ++runEnd;
            if (runEnd - run > 1 && group.ranked) {
                // Equal ranks are equal texts.
                if (group.keyIndex + 1 < static_cast<int>(m_keys.size()))
                    goOn({static_cast<qint32>(run), static_cast<qint32>(runEnd), 0,
                          group.keyIndex + 1, false});
            } else if (runEnd - run > 1) {
                // Zeros stand after a text's end, so a last byte that is not zero means the
                // texts go on.
                const quint64 bytesSeen = ascending ? decided : ~decided;
                if ((bytesSeen & 0xFF) != 0)
                    goOn({static_cast<qint32>(run), static_cast<qint32>(runEnd),
                          group.offset + bytes, group.keyIndex, true});
                else if (group.keyIndex + 1 < static_cast<int>(m_keys.size()))
                    goOn({static_cast<qint32>(run), static_cast<qint32>(runEnd), 0,
                          group.keyIndex + 1, false});
            }
            run = runEnd;
        }
    }

    const RowModel &m_rows;
    std::vector<SortKey> m_keys;
    // Written by the threads, each in its own part, between the passes.
    SortItems m_items;
    // The counting partition's room, as many items as m_items, made before the threads that
    // share it start: each uses the places of its own groups.
    SortItems m_room;
    SortSweep m_sweep;
    DictionaryRanking m_ranking;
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
