#pragma once

#include "core/sortitem.h"
#include "core/threadpool.h"

#include <algorithm>
#include <vector>

namespace core {

// The counting partition: a stable counting sort of many items by their chunks' first
// SortSizes::partitionBytes bytes only, for a group too large to order by comparisons; the
// runs it leaves go on with the bytes after them. The items are counted and placed by a few
// threads, each for a part of them, the parts in order, so the order stays stable.
class CountingPartition
{
public:
    // item(i) gives the items in their order, which is kept among items of the same leading
    // bytes; they are placed in `into`. item(i) is called twice for every i.
    template <typename ItemAt>
    static void place(std::size_t size, const ItemAt &item, SortItem *into);

    // Orders the group's items in place, through the same places of `room` (as many items as
    // `items`), which groups that do not overlap can share.
    static void partition(SortItems &items, SortItems &room, const SortGroup &group);

private:
    static std::size_t partsFor(std::size_t size)
    {
        return std::clamp<std::size_t>(threadCount(), 1, size / SortSizes::itemsForAThread + 1);
    }
};

template <typename ItemAt>
void CountingPartition::place(std::size_t size, const ItemAt &item, SortItem *into)
{
    constexpr std::size_t digits = SortSizes::partitionDigits;
    const std::size_t parts = partsFor(size);
    const auto partBegin = [&](std::size_t part) { return size * part / parts; };
    const auto digit = [](const SortItem &it) { return it.chunk >> SortSizes::rankShift; };

    std::vector<std::vector<quint32>> places(parts, std::vector<quint32>(digits));
    parallelFor(parts, [&](std::size_t part) {
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i)
            ++places[part][digit(item(i))];
    });
    quint32 place = 0;
    for (std::size_t d = 0; d < digits; ++d) {
        for (std::size_t part = 0; part < parts; ++part) {
            const quint32 here = places[part][d];
            places[part][d] = place;
            place += here;
        }
    }
    parallelFor(parts, [&](std::size_t part) {
        std::vector<quint32> &next = places[part];
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i) {
            const SortItem it = item(i);
            into[next[digit(it)]++] = it;
        }
    });
}

} // namespace core
