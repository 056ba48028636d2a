/*
 * Orders a group by its chunks' leading bytes, placing the items in `room` and copying them back
 * in parallel.
 */
#include "core/sortpartition.h"

namespace core {

void CountingPartition::partition(SortItems &items, SortItems &room, const SortGroup &group)
{
    const auto size = static_cast<std::size_t>(group.end - group.begin);
    SortItem *first = items.data() + group.begin;
    SortItem *sorted = room.data() + group.begin;
    place(
        size, [first](std::size_t i) { return first[i]; }, sorted);
    const std::size_t parts = partsFor(size);
    parallelFor(parts, [&](std::size_t part) {
        // Neighbouring parts share a bound, so rounding loses no item: 10 items in 3 parts split
        // at 3 and 6.
        std::copy(sorted + size * part / parts, sorted + size * (part + 1) / parts,
                  first + size * part / parts);
    });
}

} // namespace core
