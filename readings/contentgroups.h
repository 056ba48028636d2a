#pragma once

#include "core/hugepages.h"
#include "core/prefetch.h"
#include "core/threadpool.h"
#include "readings/contenthashes.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace readings {

// Groups of rows of up to two catalogues with the same content, found by their hashes. Each group
// remembers the row it was found by first, and two counts for its caller. The table is cut into
// parts by the hashes, a few threads working a part each: a group lies in one part, and a part's
// rows are visited in file order, so the result is that of one pass, however many parts. The
// rows are sorted into their parts once, so that no part looks at every row.
class ContentGroups
{
public:
    struct Group
    {
        quint32 tag; // 0: a free slot
        qint32 row;  // a row of the first catalogue, or -1 - a row of the second
        qint32 first;
        qint32 second;
    };

    // The parts for `groups` groups: a part a thread, for tables worth sharing out.
    static size_t partsFor(qsizetype groups);

    // Room for `groups` groups in `parts` parts (a power of two), for the rows that setRows
    // gives.
    explicit ContentGroups(qsizetype groups) : ContentGroups(groups, partsFor(groups)) {}
    ContentGroups(qsizetype groups, size_t parts);
    // The same, its slots not yet cleared: a large table's fresh pages take a while to set up,
    // which the pool's threads can do while the rows are read. The work handed back must
    // finish before the table is used.
    struct ClearedLater
    {};
    ContentGroups(qsizetype groups, ClearedLater);
    core::BackgroundWork clearInBackground();
    // The rows whose hashes `first` and `second` hold, which stay as they are; sorted into
    // their parts on a few threads.
    void setRows(std::span<const ContentHash> first, std::span<const ContentHash> second);

    // The parts, each for one thread.
    size_t parts() const { return m_parts; }
    // Calls visit(row) for the rows of catalogue `side` whose groups lie in `part`, in file
    // order.
    template <typename Visit> void forEachRow(int side, size_t part, const Visit &visit) const;

    // The group of row `row` of catalogue `side` (0 or 1), as the index of its slot; a new group
    // when there is none, with `isNew` set.
    quint64 findOrAdd(int side, int row, bool *isNew);
    // The group, or none.
    Group *find(int side, int row);
    Group &at(quint64 slot) { return m_slots[slot]; }

private:
    ContentGroups(qsizetype groups, size_t parts, bool clear);

    const ContentHash &hashOf(int side, size_t row) const
    {
        return m_sides[static_cast<size_t>(side)][row];
    }
    size_t partOf(const ContentHash &hash) const
    {
        return static_cast<size_t>(hash.high >> m_partShift >> 1);
    }
    quint64 homeOf(const ContentHash &hash) const
    {
        return partOf(hash) * (m_mask + 1) + (hash.low & m_mask);
    }
    quint64 probe(int side, int row) const;
    void sortIntoParts(int side);

    std::array<std::span<const ContentHash>, 2> m_sides;
    // A side's rows part by part, each part's in file order, from m_starts[side][part].
    std::array<std::vector<quint32>, 2> m_order;
    std::array<std::vector<size_t>, 2> m_starts;
    std::vector<Group, core::LargeAllocator<Group>> m_slots;
    // Slots taken, a part; a cache line each, as each is another thread's.
    struct alignas(64) Used
    {
        quint64 count = 0;
    };
    std::vector<Used> m_used;
    size_t m_parts = 1;
    int m_partShift = 63; // partOf takes the hash's top bits, none for one part
    quint64 m_mask = 0;   // of a slot within its part
};

template <typename Visit>
void ContentGroups::forEachRow(int side, size_t part, const Visit &visit) const
{
    // The slots of the rows a few ahead asked for before they are visited.
    constexpr size_t ahead = 8;
    const std::vector<quint32> &order = m_order[static_cast<size_t>(side)];
    const size_t begin = m_starts[static_cast<size_t>(side)][part];
    const size_t end = m_starts[static_cast<size_t>(side)][part + 1];
    for (size_t i = begin; i < std::min(end, begin + ahead); ++i)
        core::prefetchAddress(&m_slots[homeOf(hashOf(side, order[i]))]);
    for (size_t i = begin; i < end; ++i) {
        if (i + ahead < end)
            core::prefetchAddress(&m_slots[homeOf(hashOf(side, order[i + ahead]))]);
        visit(static_cast<int>(order[i]));
    }
}

} // namespace readings
