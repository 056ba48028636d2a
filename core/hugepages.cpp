#include "core/hugepages.h"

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

void populateLarge(const std::vector<Area> &areas)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // Steps of whole huge pages, shared out among the threads.
    constexpr std::uintptr_t page = 4096;
    std::vector<Area> steps;
    std::size_t total = 0;
    for (const Area &area : areas) {
        auto begin = (reinterpret_cast<std::uintptr_t>(area.data) + page - 1) / page * page;
        const auto end = (reinterpret_cast<std::uintptr_t>(area.data) + area.bytes) / page * page;
        while (begin < end) {
            const std::uintptr_t stepEnd =
                std::min<std::uintptr_t>(end, (begin / hugePageSize + 1) * hugePageSize);
            steps.push_back({reinterpret_cast<void *>(begin), stepEnd - begin});
            total += stepEnd - begin;
            begin = stepEnd;
        }
    }
    // A few pages are set up quickly enough as they are written.
    constexpr std::size_t worthThreads = 8 * hugePageSize;
    if (total < worthThreads)
        return;
    const std::size_t parts = std::min(workerThreads(), steps.size());
    runInParallel(parts, [&](std::size_t part) {
        for (std::size_t i = steps.size() * part / parts; i < steps.size() * (part + 1) / parts;
             ++i)
            madvise(steps[i].data, steps[i].bytes, MADV_POPULATE_WRITE); // only a head start
    });
#else
    (void)areas;
#endif
}

} // namespace core
