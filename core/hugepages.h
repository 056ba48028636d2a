#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace core {

// Room for large arrays (the rows' texts, a sort's working arrays), in huge pages where the
// system offers them. Touching fresh memory costs a page fault per page; with huge pages there
// are 512 times fewer, and a pass over rows that lie anywhere misses the address translation
// cache far less often. Small requests get ordinary memory.
constexpr std::size_t hugePageSize = 2u * 1024 * 1024;

// Raises std::bad_alloc when there is no room. Free with freeLarge.
void *allocateLarge(std::size_t bytes);
void freeLarge(void *data) noexcept;

// Sets up the pages of fresh memory on the pool's threads at once, changing no byte. The system
// sets a fresh page up when it is first touched, on the thread that touches it, and for a large
// array that one thread is about to fill (the texts of a load) that set-up takes longer than
// the filling; shared out, it takes a fraction of that.
void prepareLarge(void *data, std::size_t bytes);

// Sets up the pages of fresh memory in the background, on a few of the pool's threads (a
// core::BackgroundWork), piece after piece in the order given, while the caller goes on to fill
// them: a page the caller reaches first it sets up itself as it writes. Only where the system
// sets pages up without writing into them; elsewhere it does nothing. The memory must outlive
// it: it stops early, and waits for the parts running, on stop() and when it goes.
class PagePreparation
{
public:
    PagePreparation();
    explicit PagePreparation(const std::vector<std::pair<void *, std::size_t>> &pieces);
    PagePreparation(PagePreparation &&other) noexcept;
    PagePreparation &operator=(PagePreparation &&other) noexcept;
    ~PagePreparation();

    void stop() noexcept;

private:
    struct Work;
    std::unique_ptr<Work> m_work;
};

// The same for standard containers. Elements made without a value are default-initialized, as
// `new T[n]` leaves them: a large array that is filled by a few threads is touched first by
// them, not by one thread zeroing it ahead.
template <typename T> struct LargeAllocator
{
    using value_type = T;
    LargeAllocator() = default;
    template <typename U> LargeAllocator(const LargeAllocator<U> &) noexcept {}
    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T *data, std::size_t) noexcept { freeLarge(data); }
    template <typename U, typename... Args> void construct(U *place, Args &&...args)
    {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void *>(place)) U;
        else
            ::new (static_cast<void *>(place)) U(std::forward<Args>(args)...);
    }
    template <typename U> bool operator==(const LargeAllocator<U> &) const noexcept { return true; }
};

} // namespace core
