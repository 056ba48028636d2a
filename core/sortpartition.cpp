#include "core/sortpartition.h"

namespace core {

void CountingPartition::partition(SortItems &items, const SortGroup &group)
{
    const auto size = static_cast<std::size_t>(group.end - group.begin);
    SortItem *first = items.data() + group.begin;
    SortItems sorted(size);
    place(
        size, [first](std::size_t i) { return first[i]; }, sorted.data());
    const std::size_t parts = partsFor(size);
    runInParallel(parts, [&](std::size_t part) {
        std::copy(sorted.begin() + static_cast<std::ptrdiff_t>(size * part / parts),
                  sorted.begin() + static_cast<std::ptrdiff_t>(size * (part + 1) / parts),
                  first + size * part / parts);
    });
}

} // namespace core
