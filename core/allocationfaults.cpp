/*
 * Counts the nested benign stretches of each thread and holds one process-wide function that
 * decides whether a large allocation fails.
 */
#include "core/allocationfaults.h"

#include <atomic>

namespace core {

namespace {

thread_local int benignDepth = 0;
std::atomic<LargeAllocationFault> largeAllocationFault{nullptr};

} // namespace

BenignAllocations::BenignAllocations() noexcept
{
    ++benignDepth;
}

BenignAllocations::~BenignAllocations()
{
    --benignDepth;
}

bool BenignAllocations::active() noexcept
{
    return benignDepth > 0;
}

void setLargeAllocationFault(LargeAllocationFault fault) noexcept
{
    largeAllocationFault.store(fault, std::memory_order_relaxed);
}

bool largeAllocationFails(std::size_t bytes) noexcept
{
    // Loaded once, so the pointer tested is the pointer called even if another thread unsets it in
    // between.
    const LargeAllocationFault fault = largeAllocationFault.load(std::memory_order_relaxed);
    return fault && fault(bytes);
}

} // namespace core
