#pragma once

#include <cstddef>

namespace core {

// Allocations whose failure is not ours to undo: those of Qt's views and models as they follow
// a change that has already been made. A test that makes allocations fail one after another, to
// show that every change either completes or leaves everything as it was, makes none of these
// fail; in use they fail like any other, and Qt reports them.
class BenignAllocations
{
public:
    BenignAllocations() noexcept;
    ~BenignAllocations();
    BenignAllocations(const BenignAllocations &) = delete;
    BenignAllocations &operator=(const BenignAllocations &) = delete;

    // Whether this thread is inside such a stretch.
    static bool active() noexcept;
};

// Asked before every large allocation (see hugepages.h): true makes it fail as if the system had
// no room. Unset in use; a test sets it to reach the failures of large allocations too.
using LargeAllocationFault = bool (*)(std::size_t bytes);
void setLargeAllocationFault(LargeAllocationFault fault) noexcept;
// What the fault says for an allocation of `bytes`: false when none is set.
bool largeAllocationFails(std::size_t bytes) noexcept;

} // namespace core
