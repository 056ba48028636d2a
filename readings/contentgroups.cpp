#include "readings/contentgroups.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace readings {

void ContentGroups::setRows(std::span<const ContentHash> first, std::span<const ContentHash> second)
{
    m_sides = {first, second};
    sortIntoParts(0);
    sortIntoParts(1);
}

void ContentGroups::sortIntoParts(int side)
{
    // A counting sort in pieces of rows: each piece counts its rows a part, then places them
    // after those of the pieces before it, so each part keeps file order.
    constexpr size_t piece = 64 * 1024;
    const std::span<const ContentHash> hashes = m_sides[size_t(side)];
    const size_t pieces = (hashes.size() + piece - 1) / piece;
    std::vector<size_t> places(pieces * m_parts); // a piece's first place in each part
    core::parallelFor(pieces, [&](size_t p) {
        size_t *const counts = places.data() + p * m_parts;
        for (size_t r = p * piece; r < std::min(hashes.size(), (p + 1) * piece); ++r)
            ++counts[partOf(hashes[r])];
    });
    std::vector<size_t> &starts = m_starts[size_t(side)];
    starts.assign(m_parts + 1, 0);
    size_t place = 0;
    for (size_t part = 0; part < m_parts; ++part) {
        starts[part] = place;
        for (size_t p = 0; p < pieces; ++p)
            place += std::exchange(places[p * m_parts + part], place);
    }
    starts[m_parts] = place;
    std::vector<quint32> &order = m_order[size_t(side)];
    order.resize(hashes.size());
    core::parallelFor(pieces, [&](size_t p) {
        size_t *const next = places.data() + p * m_parts;
        for (size_t r = p * piece; r < std::min(hashes.size(), (p + 1) * piece); ++r)
            order[next[partOf(hashes[r])]++] = static_cast<quint32>(r);
    });
}

size_t ContentGroups::partsFor(qsizetype groups)
{
    // A part a thread, for tables worth sharing out: then each part's share of the groups
    // stays well within its room (a third more than the even share).
    return groups >= 65536 ? std::bit_floor(core::threadCount()) : 1;
}

ContentGroups::ContentGroups(qsizetype groups, size_t parts) : ContentGroups(groups, parts, true) {}

ContentGroups::ContentGroups(qsizetype groups, ClearedLater)
    : ContentGroups(groups, partsFor(groups), false)
{}

ContentGroups::ContentGroups(qsizetype groups, size_t parts, bool clear) : m_parts(parts)
{
    m_partShift = 63 - std::countr_zero(m_parts);
    // At most three quarters full: with linear probing a look-up still takes a cache line or
    // two, and the table stays within a few bytes a row.
    const quint64 size = std::bit_ceil(std::max<quint64>(
        static_cast<quint64>(std::max<qsizetype>(groups, 8)) * 4 / 3 / m_parts, 8));
    // Fresh pages are set up on a few threads: for a large table that takes longer than the
    // passes over it.
    m_slots.reserve(size * m_parts);
    if (clear)
        core::prepareLarge(m_slots.data(), size * m_parts * sizeof(Group));
    m_slots.resize(size * m_parts); // the slots made without a value
    if (clear)
        std::fill(m_slots.begin(), m_slots.end(), Group{});
    m_used.resize(m_parts);
    m_mask = size - 1;
}

core::BackgroundWork ContentGroups::clearInBackground()
{
    // Pieces of a few huge pages, each cleared by whichever thread takes it.
    constexpr size_t piece = 4 * core::hugePageSize / sizeof(Group);
    Group *const begin = m_slots.data();
    const size_t count = m_slots.size();
    return core::BackgroundWork((count + piece - 1) / piece, [begin, count](size_t p) {
        std::fill(begin + p * piece, begin + std::min(count, (p + 1) * piece), Group{});
    });
}

namespace {

// The hash's bits that neither the part nor the slot within it take.
quint32 tagOf(const ContentHash &hash)
{
    return static_cast<quint32>(hash.high) | 1u;
}

} // namespace

quint64 ContentGroups::probe(int side, int row) const
{
    const ContentHash &hash = hashOf(side, size_t(row));
    const quint32 tag = tagOf(hash);
    const quint64 home = homeOf(hash);
    const quint64 base = home - (home & m_mask);
    for (quint64 i = home;; i = base + ((i + 1) & m_mask)) {
        const Group &group = m_slots[i];
        if (group.tag == 0)
            return i;
        if (group.tag != tag)
            continue;
        const int groupSide = group.row < 0 ? 1 : 0;
        const int groupRow = group.row < 0 ? -1 - group.row : group.row;
        if (hashOf(groupSide, size_t(groupRow)) == hash)
            return i;
    }
}

quint64 ContentGroups::findOrAdd(int side, int row, bool *isNew)
{
    const quint64 slot = probe(side, row);
    Group &group = m_slots[slot];
    *isNew = group.tag == 0;
    if (*isNew) {
        // One free slot a part at least, where a look-up ends.
        if (++m_used[slot / (m_mask + 1)].count > m_mask)
            throw std::bad_alloc();
        group.tag = tagOf(hashOf(side, size_t(row)));
        group.row = side == 0 ? row : -1 - row;
    }
    return slot;
}

ContentGroups::Group *ContentGroups::find(int side, int row)
{
    Group &group = m_slots[probe(side, row)];
    return group.tag == 0 ? nullptr : &group;
}

} // namespace readings
