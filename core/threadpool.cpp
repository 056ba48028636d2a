#include "core/threadpool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <sched.h>

namespace core {

namespace {

// Spins for a short while until `ready()` holds; false when it does not by then. On a machine
// busy on every core a thread woken from sleep waits for a core that another process holds,
// often for the rest of that process's slice, while one that spins still holds its core.
template <typename Ready> bool spinUntil(const Ready &ready)
{
    // Longer than a pass's last parts take to end as a rule, short beside a slice.
    constexpr auto spinTime = std::chrono::microseconds(100);
    const auto until = std::chrono::steady_clock::now() + spinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
#if defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

} // namespace

std::size_t allowedCpus()
{
    const std::size_t online = std::max(std::thread::hardware_concurrency(), 1u);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return online;
    return std::clamp<std::size_t>(std::size_t(CPU_COUNT(&allowed)), 1, online);
}

std::size_t threadCount()
{
    return std::min<std::size_t>(allowedCpus(), 16);
}

void FirstFailure::note(std::size_t part, std::exception_ptr failure)
{
    const std::lock_guard lock(m_lock);
    if (part < m_part) {
        m_part = part;
        m_failure = std::move(failure);
    }
}

std::size_t FirstFailure::part() const
{
    const std::lock_guard lock(m_lock);
    return m_part;
}

void FirstFailure::raise() const
{
    std::exception_ptr failure;
    {
        const std::lock_guard lock(m_lock);
        failure = m_failure;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ThreadPool::Job::claimAndRun()
{
    for (;;) {
        const std::size_t part = next.fetch_add(1, std::memory_order_relaxed);
        if (part >= parts)
            return;
        try {
            call(work, part);
        } catch (...) {
            failure.note(part, std::current_exception());
        }
    }
}

ThreadPool::ThreadPool(std::size_t size, StartThread start)
    : m_size(size), m_start(std::move(start))
{}

ThreadPool::~ThreadPool()
{
    {
        const std::lock_guard lock(m_lock);
        m_ending = true;
    }
    m_work.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

ThreadPool &ThreadPool::shared()
{
    // Never destroyed: a thread of it may still wait for work when the process ends, and the
    // process's end takes the threads with it.
    static ThreadPool *const pool = new ThreadPool(threadCount() - 1);
    return *pool;
}

std::size_t ThreadPool::started() const
{
    const std::lock_guard lock(m_lock);
    return m_threads.size();
}

void ThreadPool::run(Job &job, std::size_t helpers)
{
    offer(job, helpers);
    job.claimAndRun();
    withdraw(job);
    job.failure.raise();
}

void ThreadPool::offer(Job &job, std::size_t helpers)
{
    if (helpers == 0)
        return;
    std::size_t wake = 0;
    {
        const std::lock_guard lock(m_lock);
        // Threads are started as jobs first want them; one the system cannot start leaves the
        // work to those that run, and the next job asks again.
        const std::size_t missing =
            std::min(helpers - std::min(helpers, m_idle), m_size - m_threads.size());
        for (std::size_t t = 0; t < missing; ++t) {
            try {
                const auto serving = [this] { serve(); };
                m_threads.push_back(m_start ? m_start(serving) : std::thread(serving));
            } catch (...) {
                break; // std::system_error, or no room for the thread
            }
        }
        job.wanted = helpers;
        m_jobs.push_back(&job);
        wake = std::min(helpers, m_idle);
    }
    for (std::size_t t = 0; t < wake; ++t)
        m_work.notify_one();
}

void ThreadPool::withdraw(Job &job)
{
    std::unique_lock lock(m_lock);
    const auto offered = std::find(m_jobs.begin(), m_jobs.end(), &job);
    if (offered != m_jobs.end())
        m_jobs.erase(offered);
    if (job.active == 0)
        return;
    // The threads still in it end their last parts in a moment, as a rule: see spinUntil.
    lock.unlock();
    const bool left = spinUntil([&] { return job.active.load(std::memory_order_acquire) == 0; });
    lock.lock();
    if (!left)
        m_settled.wait(lock, [&] { return job.active == 0; });
}

void ThreadPool::serve()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        // The newest job first: a pass that a part of an older job runs is then done soonest.
        const auto open = std::find_if(m_jobs.rbegin(), m_jobs.rend(), [](const Job *job) {
            return job->wanted > 0 && job->next.load(std::memory_order_relaxed) < job->parts;
        });
        if (open != m_jobs.rend()) {
            Job &job = **open;
            --job.wanted;
            ++job.active;
            lock.unlock();
            job.claimAndRun();
            lock.lock();
            if (--job.active == 0)
                m_settled.notify_all();
            continue;
        }
        if (m_ending)
            return;
        ++m_idle;
        m_work.wait(lock);
        --m_idle;
    }
}

BackgroundWork::State::State(std::size_t parts, std::function<void(std::size_t)> run)
    : work(std::move(run)),
      job(
          parts,
          [](const void *w, std::size_t part) {
              (*static_cast<const std::function<void(std::size_t)> *>(w))(part);
          },
          &work)
{}

BackgroundWork::BackgroundWork(std::size_t parts, std::function<void(std::size_t)> work,
                               ThreadPool &pool)
    : m_pool(&pool), m_state(std::make_unique<State>(parts, std::move(work)))
{
    pool.offer(m_state->job, std::min(parts, pool.size()));
}

BackgroundWork &BackgroundWork::operator=(BackgroundWork &&other) noexcept
{
    if (this != &other) {
        stop();
        m_pool = other.m_pool;
        m_state = std::move(other.m_state);
    }
    return *this;
}

BackgroundWork::~BackgroundWork()
{
    stop();
}

void BackgroundWork::finish()
{
    if (!m_state)
        return;
    const std::unique_ptr<State> state = std::move(m_state);
    state->job.claimAndRun();
    m_pool->withdraw(state->job);
    state->job.failure.raise();
}

void BackgroundWork::stop() noexcept
{
    if (!m_state)
        return;
    const std::unique_ptr<State> state = std::move(m_state);
    state->job.next.store(state->job.parts, std::memory_order_relaxed);
    m_pool->withdraw(state->job);
}

} // namespace core
