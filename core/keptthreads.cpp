/*
 * Runs queued work on threads that are started on demand and joined at the end. start() puts a
 * piece in the queue and wakes a waiting thread, and serve() is the loop in which each thread
 * takes the oldest piece. run() builds on start() to share a job out in parts and waits for them.
 * The queue, the free count and the ending flag are shared under m_lock.
 */
#include "core/keptthreads.h"

#include <exception>
#include <semaphore>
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
    // A woken thread counts as free until it has the lock again, so the whole queue is compared:
    // with one free and two pieces queued, another thread starts.
    if (m_free < m_work.size() && m_threads.size() < m_most) {
        try {
            m_threads.emplace_back([this] { serve(); });
        } catch (...) {
            // The threads there are take it in turn; with none, it is the caller's.
            if (m_threads.empty()) {
                // The lock has been held since the push, so the last piece is still this one.
                m_work.pop_back();
                throw;
            }
        }
    }
    lock.unlock();
    m_ready.notify_one();
}

void KeptThreads::run(std::size_t parts, const std::function<void(std::size_t)> &work)
{
    std::vector<std::exception_ptr> failures(parts);
    const auto runPart = [&](std::size_t part) {
        try {
            work(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    // The standard library's, whose waits a thread checker sees.
    std::counting_semaphore<> done(0);
    std::size_t started = 0;
    try {
        for (std::size_t part = 1; part < parts; ++part) {
            start([&runPart, &done, part] {
                runPart(part);
                done.release();
            });
            ++started;
        }
    } catch (...) {
        // No thread for a part, or no room to hand it on: it and the rest run here.
        for (std::size_t part = started + 1; part < parts; ++part)
            runPart(part);
    }
    if (parts > 0)
        runPart(0);
    // The queued parts refer to locals of this call, so it must not return or raise before each
    // has finished.
    for (std::size_t part = 0; part < started; ++part)
        done.acquire();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

void KeptThreads::serve()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        ++m_free;
        m_ready.wait(lock, [this] { return m_ending || !m_work.empty(); });
        --m_free;
        // Ending alone stops no thread: the queue is emptied first.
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
