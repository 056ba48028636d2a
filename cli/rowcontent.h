#pragma once

#include "core/rowmodel.h"

#include <QtGlobal>

#include <array>
#include <vector>

namespace cli {

// Two catalogues' entries are the same cover when the seven texts other than the ID are equal:
// each catalogue numbers its own entries.

// A hash of a row's seven texts other than the ID, for every row, worked out by a few threads.
std::vector<quint64> contentHashes(const core::RowModel &rows);

bool sameContent(const core::RowModel &first, int firstRow, const core::RowModel &second,
                 int secondRow);

// Groups of rows of up to two catalogues with the same content, found by their hashes. Each group
// remembers the row it was found by first, and two counts for its caller.
class ContentGroups
{
public:
    struct Group
    {
        quint32 tag = 0; // 0: a free slot
        qint32 row = 0;  // a row of the first catalogue, or -1 - a row of the second
        qint32 first = 0;
        qint32 second = 0;
    };

    // Room for `groups` groups of rows from `first` and `second`, which stay as they are.
    ContentGroups(const core::RowModel &first, const core::RowModel &second, qsizetype groups);

    // The group of row `row` of catalogue `side` (0 or 1), whose hash is `hash`, as the index of
    // its slot; a new group when there is none, with `isNew` set.
    quint64 findOrAdd(int side, int row, quint64 hash, bool *isNew);
    // The group, or none.
    Group *find(int side, int row, quint64 hash);
    Group &at(quint64 slot) { return m_slots[slot]; }
    // Hints that `hash`, or a slot, will be looked for soon.
    void prefetch(quint64 hash) const { prefetchSlot(hash & m_mask); }
    void prefetchSlot(quint64 slot) const { core::prefetchAddress(&m_slots[slot]); }

private:
    quint64 probe(int side, int row, quint64 hash) const;

    std::array<const core::RowModel *, 2> m_sides;
    std::vector<Group, core::LargeAllocator<Group>> m_slots;
    quint64 m_mask = 0;
};

} // namespace cli
