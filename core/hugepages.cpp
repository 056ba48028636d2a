#include "core/hugepages.h"

#include "core/allocationfaults.h"
#include "core/parallel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace core {

void *allocateLarge(std::size_t bytes)
{
    if (largeAllocationFails(bytes))
        throw std::bad_alloc();
    void *data = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= hugePageSize) {
        const std::size_t whole = (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
        if (whole >= bytes)
            data = std::aligned_alloc(hugePageSize, whole);
        if (data)
            madvise(data, whole, MADV_HUGEPAGE); // only advice: small pages do as well
    } else {
        data = std::malloc(bytes != 0 ? bytes : 1);
    }
#else
    data = std::malloc(bytes != 0 ? bytes : 1);
#endif
    if (!data)
        throw std::bad_alloc();
    return data;
}

void freeLarge(void *data) noexcept
{
    std::free(data);
}

namespace {

// The pages of [begin, end) set up, where the system can do it without writing; else each
// page's first byte written back as it is, which nothing else reads or writes yet.
void preparePages(char *begin, char *end)
{
    if (begin >= end)
        return;
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::size_t page = 4096;
    char *const first = reinterpret_cast<char *>(
        (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page);
    if (first < end &&
        madvise(first, static_cast<std::size_t>(end - first), MADV_POPULATE_WRITE) == 0) {
        return;
    }
#endif
    volatile char *const bytes = begin;
    for (std::size_t i = 0; i < static_cast<std::size_t>(end - begin); i += 4096)
        bytes[i] = bytes[i];
}

} // namespace

void prepareLarge(void *data, std::size_t bytes)
{
    prepareLarge({{data, bytes}});
}

void prepareLarge(const std::vector<std::pair<void *, std::size_t>> &pieces)
{
    std::size_t total = 0;
    for (const auto &piece : pieces)
        total += piece.second;
    // Less than a few huge pages a thread is not worth the threads.
    const std::size_t parts =
        std::clamp<std::size_t>(total / (4 * hugePageSize), 1, workerThreads());
    if (total < 4 * hugePageSize)
        return;
    // Part p sets up bytes [total * p / parts, total * (p + 1) / parts) of the pieces laid
    // end to end, cut at huge pages where a piece allows.
    runInParallel(parts, [&](std::size_t part) {
        const std::size_t from = total * part / parts;
        const std::size_t to = total * (part + 1) / parts;
        std::size_t at = 0;
        for (const auto &[data, size] : pieces) {
            const std::size_t begin = std::max(at, from);
            const std::size_t end = std::min(at + size, to);
            if (begin < end) {
                char *const base = static_cast<char *>(data) - at;
                preparePages(base + begin, base + end);
            }
            at += size;
        }
    });
}

} // namespace core
