#include "core/keptthreads.h"

#include <utility>

namespace core {

KeptThreads::KeptThreads(std::size_t most) : m_most(most)
{
    m_threads.reserve(most);
}

KeptThreads::~KeptThreads()
{
    {
        const std::lock_guard lock(m_lock);
        m_ending = true;
    }
    m_ready.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void KeptThreads::start(std::function<void()> work)
{
    std::unique_lock lock(m_lock);
    m_work.push_back(std::move(work));
    if (m_free < m_work.size() && m_threads.size() < m_most) {
        try {
            m_threads.emplace_back([this] { serve(); });
        } catch (...) {
            // The threads there are take it in turn; with none, it is the caller's.
            if (m_threads.empty()) {
                m_work.pop_back();
                throw;
            }
        }
    }
    lock.unlock();
    m_ready.notify_one();
}

void KeptThreads::serve()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        ++m_free;
        m_ready.wait(lock, [this] { return m_ending || !m_work.empty(); });
        --m_free;
        if (m_work.empty())
            return;
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

} // namespace core
