#include "core/hugepages.h"

#include "core/allocationfaults.h"
#include "core/threadpool.h"

#include <algorithm>
#include <atomic>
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
    // Less than a few huge pages a part is not worth a part.
    if (bytes < 4 * hugePageSize)
        return;
    const std::size_t parts = std::clamp<std::size_t>(bytes / (4 * hugePageSize), 1, threadCount());
    // Part p sets up bytes [bytes * p / parts, bytes * (p + 1) / parts).
    char *const base = static_cast<char *>(data);
    parallelFor(parts, [&](std::size_t part) {
        preparePages(base + bytes * part / parts, base + bytes * (part + 1) / parts);
    });
}

// The pieces cut into steps of a few huge pages, which the preparers take in order, one at a
// time, so that what is set up first is what the caller fills first.
struct PagePreparation::Work
{
    static constexpr std::size_t step = 2 * hugePageSize;
    // The parts it takes of the pool: fewer than threadCount(), for the load that fills the
    // pages runs passes of its own on the pool meanwhile, and a thread that sets up pages is
    // not free for them until it is done. Loads of 1M and 10M rows took as long with 2 to 14
    // parts here, and longer with none: four leave the load ten of the pool's threads.
    static constexpr std::size_t preparers = 4;
    std::vector<std::pair<char *, std::size_t>> steps;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopping{false};
    BackgroundWork background;

    void run()
    {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        while (!stopping.load(std::memory_order_relaxed)) {
            const std::size_t taken = next.fetch_add(1, std::memory_order_relaxed);
            if (taken >= steps.size())
                return;
            // The caller may be writing here already: the system sets up only what is missing.
            if (madvise(steps[taken].first, steps[taken].second, MADV_POPULATE_WRITE) != 0)
                return;
        }
#endif
    }
};

PagePreparation::PagePreparation(const std::vector<std::pair<void *, std::size_t>> &pieces)
    : m_work(std::make_unique<Work>())
{
    constexpr std::size_t page = 4096;
    for (const auto &[data, size] : pieces) {
        // Whole small pages only: the bytes around them may be another's.
        const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
        const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
        for (std::uintptr_t at = begin; at < end; at += Work::step) {
            m_work->steps.push_back(
                {reinterpret_cast<char *>(at), std::min<std::size_t>(Work::step, end - at)});
        }
    }
    if (m_work->steps.size() < 2)
        return;
    // Each part takes steps until none is left; with no thread free for it, the pages are set
    // up as they are filled.
    const std::size_t parts = std::min(Work::preparers, m_work->steps.size());
    m_work->background = BackgroundWork(parts, [work = m_work.get()](std::size_t) { work->run(); });
}

PagePreparation::PagePreparation() = default;
PagePreparation::PagePreparation(PagePreparation &&other) noexcept = default;

PagePreparation::~PagePreparation()
{
    stop();
}

PagePreparation &PagePreparation::operator=(PagePreparation &&other) noexcept
{
    if (this != &other) {
        stop();
        m_work = std::move(other.m_work);
    }
    return *this;
}

void PagePreparation::stop() noexcept
{
    if (!m_work)
        return;
    m_work->stopping = true;
    m_work->background.stop();
    m_work.reset();
}

} // namespace core
