#include "cli/rowcontent.h"

#include "core/columns.h"
#include "core/hugepages.h"
#include "core/parallel.h"

#include <QHashFunctions>

#include <bit>

namespace cli {

namespace {

quint64 hashOf(const core::RowModel &rows, int row)
{
    // Each text's length goes in as well: "ab", "c" is not "a", "bc".
    quint64 hash = 0x9e3779b97f4a7c15ull;
    for (int c = core::colHandle; c < core::columnCount; ++c) {
        const QByteArrayView text = rows.cellText(row, c);
        const quint64 part = qHashBits(text.data(), static_cast<size_t>(text.size()),
                                       static_cast<size_t>(text.size()) * 31 + 7);
        hash = (hash ^ part) * 0xff51afd7ed558ccdull;
        hash ^= hash >> 32;
    }
    return hash;
}

} // namespace

std::vector<quint64> contentHashes(const core::RowModel &rows)
{
    const int n = rows.count();
    std::vector<quint64> hashes(static_cast<size_t>(n));
    const size_t parts = n < 65536 ? 1 : core::workerThreads();
    core::runInParallel(parts, [&](size_t part) {
        const int begin = static_cast<int>(qint64(n) * qint64(part) / qint64(parts));
        const int end = static_cast<int>(qint64(n) * qint64(part + 1) / qint64(parts));
        for (int r = begin; r < end; ++r)
            hashes[static_cast<size_t>(r)] = hashOf(rows, r);
    });
    return hashes;
}

bool sameContent(const core::RowModel &first, int firstRow, const core::RowModel &second,
                 int secondRow)
{
    for (int c = core::colHandle; c < core::columnCount; ++c) {
        if (first.cellText(firstRow, c) != second.cellText(secondRow, c))
            return false;
    }
    return true;
}

ContentGroups::ContentGroups(const core::RowModel &first, const core::RowModel &second,
                             qsizetype groups)
    : m_sides{&first, &second}
{
    // At most half full, so that a look-up seldom takes more than a slot or two.
    const auto size = std::bit_ceil(static_cast<quint64>(std::max<qsizetype>(groups, 8)) * 2);
    m_slots.resize(size);
    m_mask = size - 1;
}

namespace {

quint32 tagOf(quint64 hash)
{
    return static_cast<quint32>(hash >> 32) | 1u;
}

} // namespace

quint64 ContentGroups::probe(int side, int row, quint64 hash) const
{
    const quint32 tag = tagOf(hash);
    for (quint64 i = hash & m_mask;; i = (i + 1) & m_mask) {
        const Group &group = m_slots[i];
        if (group.tag == 0)
            return i;
        if (group.tag != tag)
            continue;
        const int groupSide = group.row < 0 ? 1 : 0;
        const int groupRow = group.row < 0 ? -1 - group.row : group.row;
        if ((groupSide == side && groupRow == row) ||
            sameContent(*m_sides[static_cast<size_t>(groupSide)], groupRow,
                        *m_sides[static_cast<size_t>(side)], row))
            return i;
    }
}

quint64 ContentGroups::findOrAdd(int side, int row, quint64 hash, bool *isNew)
{
    const quint64 slot = probe(side, row, hash);
    Group &group = m_slots[slot];
    *isNew = group.tag == 0;
    if (*isNew) {
        group.tag = tagOf(hash);
        group.row = side == 0 ? row : -1 - row;
    }
    return slot;
}

ContentGroups::Group *ContentGroups::find(int side, int row, quint64 hash)
{
    Group &group = m_slots[probe(side, row, hash)];
    return group.tag == 0 ? nullptr : &group;
}

} // namespace cli
