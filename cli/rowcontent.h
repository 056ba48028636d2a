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
        quint64 hash = 0;
        qint32 row = -1; // -1: a free slot
        qint32 side = 0; // the catalogue of `row`
        qint32 first = 0;
        qint32 second = 0;
    };

    // Room for `groups` groups of rows from `first` and `second`, which stay as they are.
    ContentGroups(const core::RowModel &first, const core::RowModel &second, qsizetype groups);

    // The group of row `row` of catalogue `side` (0 or 1), whose hash is `hash`; a new group when
    // there is none, with `isNew` set.
    Group &findOrAdd(int side, int row, quint64 hash, bool *isNew);
    // Hints that `hash` will be looked for soon.
    void prefetch(quint64 hash) const { core::prefetchAddress(&m_slots[hash & m_mask]); }

private:
    std::array<const core::RowModel *, 2> m_sides;
    std::vector<Group> m_slots;
    quint64 m_mask = 0;
};

} // namespace cli
