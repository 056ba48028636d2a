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
#include <atomic>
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

// Compares rows as CompareRows does, by their indices, which are their keys: a key whose column
// an earlier key has decides nothing, so each column is compared once.
class RowComparison
{
public:
    RowComparison(const RowModel &rows, const SortParams &params) : m_rows(rows)
    {
        for (int i = 0; i < 3; ++i) {
            bool repeated = false;
            for (int j = 0; j < i; ++j)
                repeated = repeated || params.nColumn[j] == params.nColumn[i];
            if (!repeated)
                m_keys.push_back({params.nColumn[i], params.bAscending[i] != 0});
        }
    }

    int operator()(qint32 a, qint32 b) const
    {
        for (const SortKey &key : m_keys) {
            const int c =
                compareNoCase(m_rows.cellText(a, key.column), m_rows.cellText(b, key.column));
            if (c != 0)
                return key.ascending ? c : -c;
        }
        return 0;
    }

    const RowModel &rows() const { return m_rows; }
    int firstColumn() const { return m_keys.front().column; }

    // The stable order's: by the keys, then by where the rows stand.
    bool before(qint32 a, qint32 b) const
    {
        const int c = (*this)(a, b);
        return c != 0 ? c < 0 : a < b;
    }

private:
    const RowModel &m_rows;
    std::vector<SortKey> m_keys;
};

// Where the rows step down: every row that goes before the one above it, in order, up to
// `limit` of them for each part of the rows; more than that in any part and `tooMany` is set.
// The rows are read one after the other, on a few threads.
struct StepsDown
{
    std::vector<qint32> rows;
    bool tooMany = false;
};

StepsDown stepsDown(const RowComparison &compare, int n, std::size_t limit)
{
    StepsDown found;
    if (n < 2)
        return found;
    const std::size_t parts = std::clamp<std::size_t>(
        threadCount(), 1, static_cast<std::size_t>(n) / SortSizes::itemsForAPassThread + 1);
    std::vector<std::vector<qint32>> steps(parts);
    std::atomic<bool> tooMany = false;
    parallelFor(parts, [&](std::size_t part) {
        const auto begin = static_cast<qint32>(1 + (n - 1) * part / parts);
        const auto end = static_cast<qint32>(1 + (n - 1) * (part + 1) / parts);
        for (qint32 r = begin; r < end; ++r) {
            // Fresh rows lie in order, but rows placed since, or edited, lie anywhere.
            askForTextsAhead(
                compare.rows(), [](qsizetype j) { return static_cast<int>(j); }, r, end,
                compare.firstColumn());
            if (compare(r - 1, r) > 0) {
                if (steps[part].size() == limit || tooMany.load(std::memory_order_relaxed)) {
                    tooMany = true;
                    return;
                }
                steps[part].push_back(r);
            }
        }
    });
    found.tooMany = tooMany;
    for (const std::vector<qint32> &part : steps)
        found.rows.insert(found.rows.end(), part.begin(), part.end());
    return found;
}

// The order of rows that stand in order but for a few moved among them, from where they step
// down: the rows that stay in order are kept in runs, the others are taken out, ordered on
// their own, and each put where the stable order has it among the kept ones by binary search.
// Empty when more than `limit` rows would be taken out.
class FewOutOfPlace
{
public:
    FewOutOfPlace(const RowComparison &compare, int n) : m_compare(compare), m_n(n) {}

    std::vector<qint32> order(const std::vector<qint32> &steps, std::size_t limit)
    {
        if (!takeOut(steps, limit))
            return {};
        std::sort(m_out.begin(), m_out.end(),
                  [this](qint32 a, qint32 b) { return m_compare.before(a, b); });
        return merged();
    }

private:
    struct Run
    {
        qint32 begin;
        qint32 end;
    };

    // How far past a row below the last kept one to look for one that is not: a row that
    // belongs further up lies below the rows on both sides of it, so the few after it show
    // that it, not the kept row, is out of place; a row that belongs further down lies above
    // all the rows that follow it, and is the one taken out.
    static constexpr qint32 lookAhead = 8;

    // Keeps the rows in runs that stay in order, taking out the rows that break it.
    bool takeOut(const std::vector<qint32> &steps, std::size_t limit)
    {
        std::size_t step = 0;
        for (qint32 r = 0; r < m_n;) {
            while (step < steps.size() && steps[step] <= r)
                ++step;
            const qint32 runEnd = step < steps.size() ? steps[step] : m_n;
            if (m_kept.empty() || m_compare(m_kept.back().end - 1, r) <= 0) {
                m_kept.push_back({r, runEnd});
                r = runEnd;
                continue;
            }
            const qint32 last = m_kept.back().end - 1;
            qint32 next = r + 1;
            const qint32 lookEnd = std::min(m_n, r + lookAhead);
            while (next < lookEnd && m_compare(last, next) > 0)
                ++next;
            // The last few rows, all below it, are taken out rather than all the kept ones.
            if (next < lookEnd || lookEnd == m_n) {
                for (; r < next; ++r)
                    m_out.push_back(r);
            } else {
                m_out.push_back(last);
                if (--m_kept.back().end == m_kept.back().begin)
                    m_kept.pop_back();
            }
            if (m_out.size() > limit)
                return false;
        }
        return true;
    }

    std::vector<qint32> merged() const
    {
        // keptBefore[k]: how many kept rows stand in the runs before run k.
        std::vector<qint32> keptBefore(m_kept.size() + 1, 0);
        for (std::size_t k = 0; k < m_kept.size(); ++k)
            keptBefore[k + 1] = keptBefore[k] + (m_kept[k].end - m_kept[k].begin);
        const qint32 kept = keptBefore.back();
        const auto runOf = [&](qint32 place) {
            return static_cast<std::size_t>(
                std::upper_bound(keptBefore.begin(), keptBefore.end(), place) - keptBefore.begin() -
                1);
        };
        const auto keptAt = [&](qint32 place) {
            const std::size_t k = runOf(place);
            return m_kept[k].begin + (place - keptBefore[k]);
        };
        // places[t]: how many kept rows go before the t-th row taken out.
        std::vector<qint32> places(m_out.size());
        const std::size_t searchParts =
            std::clamp<std::size_t>(threadCount(), 1, m_out.size() / 64 + 1);
        parallelFor(searchParts, [&](std::size_t part) {
            for (std::size_t t = m_out.size() * part / searchParts;
                 t < m_out.size() * (part + 1) / searchParts; ++t) {
                qint32 low = 0;
                qint32 high = kept;
                while (low < high) {
                    const qint32 middle = low + (high - low) / 2;
                    if (m_compare.before(keptAt(middle), m_out[t]))
                        low = middle + 1;
                    else
                        high = middle;
                }
                places[t] = low;
            }
        });

        std::vector<qint32> result(static_cast<std::size_t>(m_n));
        for (std::size_t t = 0; t < m_out.size(); ++t)
            result[static_cast<std::size_t>(places[t]) + t] = m_out[t];
        // Kept row `place` goes after the rows taken out that go before it.
        const std::size_t parts = std::clamp<std::size_t>(
            threadCount(), 1, static_cast<std::size_t>(kept) / SortSizes::itemsForAThread + 1);
        parallelFor(parts, [&](std::size_t part) {
            const auto begin = static_cast<qint32>(kept * part / parts);
            const auto end = static_cast<qint32>(kept * (part + 1) / parts);
            if (begin == end)
                return;
            std::size_t t = static_cast<std::size_t>(
                std::upper_bound(places.begin(), places.end(), begin) - places.begin());
            std::size_t k = runOf(begin);
            qint32 row = m_kept[k].begin + (begin - keptBefore[k]);
            for (qint32 place = begin; place < end; ++place) {
                while (t < places.size() && places[t] <= place)
                    ++t;
                if (row == m_kept[k].end) {
                    ++k;
                    row = m_kept[k].begin;
                }
                result[static_cast<std::size_t>(place) + t] = row++;
            }
        });
        return result;
    }

    const RowComparison &m_compare;
    const int m_n;
    std::vector<Run> m_kept;
    std::vector<qint32> m_out;
};

// The order, or empty when the rows already stand in it.
std::vector<qint32> orderOf(const SortParams &bound)
{
    const RowModel &rows = *bound.pView;
    const int n = rows.count();
    const RowComparison compare(rows, bound);
    // Rows out of place beyond these many are left to the full sort, which then costs little
    // more than it would without the look.
    const std::size_t limit = static_cast<std::size_t>(n) / 1024 + fewRows;
    const StepsDown steps = stepsDown(compare, n, limit);
    // With too many, the steps found are only some: the full sort it is.
    if (steps.tooMany)
        return RowSorter(rows, bound).order();
    if (steps.rows.empty())
        return {};
    const int inOrder = steps.rows.front();
    if (n - inOrder <= fewRows)
        return orderWithTailPlaced(n, inOrder, bound);
    std::vector<qint32> order = FewOutOfPlace(compare, n).order(steps.rows, limit);
    if (order.empty())
        order = RowSorter(rows, bound).order();
    return order;
}

} // namespace

std::vector<qint32> sortedOrder(const core::RowModel &rows, const SortParams &params)
{
    SortParams bound = params;
    bound.pView = &rows;
    std::vector<qint32> order = orderOf(bound);
    if (order.empty() && rows.count() > 0) {
        order.resize(static_cast<size_t>(rows.count()));
        std::iota(order.begin(), order.end(), 0);
    }
    return order;
}

void sortRows(core::RowModel &rows, const SortParams &params)
{
    SortParams bound = params;
    bound.pView = &rows;
    // The sort's working room is given back before the rows move.
    const std::vector<qint32> order = orderOf(bound);
    if (order.empty())
        return; // nothing would move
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
