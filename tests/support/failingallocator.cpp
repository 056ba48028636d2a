/*
 * Replaces the global operator new and delete so that one chosen allocation can be made to fail.
 * arm() starts a countdown, failsNow() takes one off for each allocation that counts, and the one
 * that ends it throws std::bad_alloc or, in the nothrow forms, returns null. failEachInTurn()
 * repeats an operation with the failure one allocation later each time, until a run ends without
 * it.
 */
#include "support/failingallocator.h"

#include "core/allocationfaults.h"

#include <QTest>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include <link.h>

namespace failingallocator {

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> fired{false};
std::atomic<long> left{0};
// The count armHere() arms with; while it is zero, armHere() does nothing.
long pending = 0;

// The code of this executable: the program's own, statically linked. Qt's libraries are not
// written to survive a failing allocation (some of their noexcept functions allocate), so
// their own calls of operator new never fail here; what they allocate through our code does.
bool isOurCode(const void *address) noexcept
{
    // Building the list allocates, so the first call must come while unarmed; otherwise operator
    // new would re-enter this initialisation through failsNow().
    static const std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges = [] {
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> found;
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                auto &into =
                    *static_cast<std::vector<std::pair<std::uintptr_t, std::uintptr_t>> *>(data);
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
                    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
                        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                        into.emplace_back(begin, begin + segment.p_memsz);
                    }
                }
                return 1; // the executable comes first
            },
            &found);
        return found;
    }();
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (const auto &[begin, end] : ranges) {
        if (begin <= at && at < end)
            return true;
    }
    return false;
}

// Without a caller, as from the large allocation hook, the test of whose code is asking is
// skipped.
bool failsNow(const void *caller = nullptr) noexcept
{
    if (!armed.load(std::memory_order_relaxed) || core::BenignAllocations::active())
        return false;
    if (caller && !isOurCode(caller))
        return false;
    // fetch_sub gives the value before the subtraction: armed with 3, the calls see 3, 2 and 1,
    // and the third fails. Just one thread can see the 1.
    if (left.fetch_sub(1, std::memory_order_relaxed) != 1)
        return false;
    // Disarmed at once, so that allocations made while the failure is being handled succeed.
    armed.store(false, std::memory_order_relaxed);
    fired.store(true, std::memory_order_relaxed);
    return true;
}

void *allocate(std::size_t size, const void *caller)
{
    if (failsNow(caller))
        throw std::bad_alloc();
    // malloc may return null for zero bytes, which would pass for a failure here, so one byte is
    // asked for.
    if (void *data = std::malloc(size != 0 ? size : 1))
        return data;
    throw std::bad_alloc();
}

void *allocateAligned(std::size_t size, std::align_val_t alignment, const void *caller)
{
    if (failsNow(caller))
        throw std::bad_alloc();
    const auto align = static_cast<std::size_t>(alignment);
    // Rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes aligned to 64
    // become 128.
    const std::size_t whole = (size + align - 1) / align * align;
    if (void *data = std::aligned_alloc(align, whole != 0 ? whole : align))
        return data;
    throw std::bad_alloc();
}

} // namespace

void arm(long n)
{
    fired = false;
    left = n;
    core::setLargeAllocationFault([](std::size_t) { return failsNow(); });
    isOurCode(nullptr); // the code's place found before the count starts
    armed = true;
}

bool disarm()
{
    armed = false;
    pending = 0;
    core::setLargeAllocationFault(nullptr);
    return fired;
}

void armHere()
{
    if (pending > 0)
        arm(pending);
}

// Returns how many allocations were failed in turn. An operation with three fails at n = 1, 2 and
// 3, runs through at n = 4 and gives 3. With armedByOperation the count starts where the operation
// calls armHere(), leaving out what it allocates before that.
long failEachInTurn(const std::function<void()> &prepare, const std::function<void()> &operation,
                    const std::function<void()> &check, bool armedByOperation)
{
    for (long n = 1;; ++n) {
        prepare();
        if (QTest::currentTestFailed())
            return n - 1;
        pending = n;
        if (!armedByOperation)
            arm(n);
        bool raised = false;
        try {
            operation();
        } catch (const std::bad_alloc &) {
            raised = true;
        }
        // Disarmed before check(), whose own allocations must not fail.
        const bool failed = disarm();
        if (!failed) {
            if (raised)
                QTest::qFail("bad_alloc without a failing allocation", __FILE__, __LINE__);
            return n - 1;
        }
        // Reached even when no exception came out, since the operation may have handled the
        // failure itself.
        check();
        if (QTest::currentTestFailed()) {
            qWarning("with allocation %ld failing", n);
            return n;
        }
    }
}

} // namespace failingallocator

// The replacements of the global allocation functions.
void *operator new(std::size_t size)
{
    // The return address is taken here, in the operator itself; inside allocate() it would lie in
    // this executable for every caller, and calls from Qt's libraries would count too.
    return failingallocator::allocate(size, __builtin_return_address(0));
}
void *operator new[](std::size_t size)
{
    return failingallocator::allocate(size, __builtin_return_address(0));
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return failingallocator::allocate(size, __builtin_return_address(0));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return failingallocator::allocate(size, __builtin_return_address(0));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new(std::size_t size, std::align_val_t alignment)
{
    return failingallocator::allocateAligned(size, alignment, __builtin_return_address(0));
}
void *operator new[](std::size_t size, std::align_val_t alignment)
{
    return failingallocator::allocateAligned(size, alignment, __builtin_return_address(0));
}
// Memory from malloc and aligned_alloc is both released by free, so the forms of delete need not
// tell them apart.
void operator delete(void *data) noexcept
{
    std::free(data);
}
void operator delete[](void *data) noexcept
{
    std::free(data);
}
void operator delete(void *data, std::size_t) noexcept
{
    std::free(data);
}
void operator delete[](void *data, std::size_t) noexcept
{
    std::free(data);
}
void operator delete(void *data, std::align_val_t) noexcept
{
    std::free(data);
}
void operator delete[](void *data, std::align_val_t) noexcept
{
    std::free(data);
}
void operator delete(void *data, std::size_t, std::align_val_t) noexcept
{
    std::free(data);
}
void operator delete[](void *data, std::size_t, std::align_val_t) noexcept
{
    std::free(data);
}
