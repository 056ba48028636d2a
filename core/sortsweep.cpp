#include "core/sortsweep.h"

#include "core/prefetch.h"
#include "core/rowmodel.h"
#include "core/threadpool.h"

#include <algorithm>

namespace core {

std::vector<SortSlice> sliceGroups(const SortGroups &groups)
{
    qsizetype items = 0;
    for (const SortGroup &group : groups)
        items += group.end - group.begin;
    const qsizetype threads =
        std::clamp<qsizetype>(static_cast<qsizetype>(threadCount()), 1,
                              std::max<qsizetype>(items / SortSizes::itemsForAPassThread, 1));
    const qsizetype share = (items + threads - 1) / threads;

    std::vector<SortSlice> slices;
    qsizetype taken = share; // items in the last slice
    for (std::size_t g = 0; g < groups.size(); ++g) {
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

int SortSweep::row(qsizetype item) const
{
    return m_rows.findRowByKey(m_items[static_cast<std::size_t>(item)].key);
}

// The texts lie anywhere, so what the items ahead will read is asked for ahead; those items
// may belong to the next group, or to none, which does no harm, but never to another thread's
// slice.
void SortSweep::readChunks(const SortGroups &groups, const SortSlice &slice) const
{
    constexpr qsizetype textsAhead = SortSizes::textsAhead;
    for (std::size_t g = slice.firstGroup; g < slice.endGroup; ++g) {
        const SortGroup &group = groups[g];
        if (group.ranked)
            continue;
        const SortKey key = m_keys[static_cast<std::size_t>(group.keyIndex)];
        const qsizetype end = std::min<qsizetype>(group.end, slice.end);
        for (qsizetype i = std::max<qsizetype>(group.begin, slice.begin); i < end; ++i) {
            SortItem &item = m_items[static_cast<std::size_t>(i)];
            if (!group.textKnown) {
                // A key's first look at its texts goes through the rows' records.
                askForTextsAhead(
                    m_rows, [this](qsizetype j) { return row(j); }, i, slice.end, key.column);
                const QByteArrayView text = m_rows.cellText(row(i), key.column);
                item.text = text.data();
                item.length = static_cast<quint32>(text.size());
            } else if (i + textsAhead < slice.end) {
                const SortItem &ahead = m_items[static_cast<std::size_t>(i + textsAhead)];
                if (ahead.text && group.offset < ahead.length)
                    prefetchAddress(ahead.text + group.offset);
            }
            const quint64 chunk = foldedChunk(QByteArrayView(item.text, item.length), group.offset);
            item.chunk = key.ascending ? chunk : ~chunk;
        }
    }
}

} // namespace core
