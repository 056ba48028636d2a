#include "core/hugepages.h"

#include "core/allocationfaults.h"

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

} // namespace core
