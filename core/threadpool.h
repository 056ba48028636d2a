#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

// The CPUs the process may run on (its affinity, as taskset or a container narrows it), at
// least 1 and at most the machine's.
std::size_t allowedCpus();

// How many threads work on one pass at most, the caller's included: the one rule for the whole
// program. More than sixteen gain a catalogue's passes nothing the memory can feed.
std::size_t threadCount();

// The failure of the lowest-numbered of several parts, raised once all of them are done: what
// a pass raises does not depend on which thread came first.
class FirstFailure
{
public:
    // Keeps `failure` when no part below `part` failed. Any thread may call it.
    void note(std::size_t part, std::exception_ptr failure);
    // The lowest part that failed, or none.
    std::size_t part() const;
    // Raises the kept failure, if there is one.
    void raise() const;

private:
    mutable std::mutex m_lock;
    std::size_t m_part = std::numeric_limits<std::size_t>::max();
    std::exception_ptr m_failure;
};

// The process's threads for parallel work: started as work first needs them, up to `size`
// (the caller of a pass makes one more), and kept until the process ends. Work is handed on as
// jobs of numbered parts that the pool's threads and the caller claim from a counter, so a part
// runs exactly once, whichever thread takes it, and a caller never waits for a part that no
// thread has taken: a pass completes on the caller's thread alone when no thread can be
// started (the system refuses, or there is no memory for a stack), and a part may itself run
// a pass without the risk of a deadlock.
class ThreadPool
{
public:
    // Starts a thread that runs `run`; raises std::system_error when the system cannot. Tests
    // hand in one that refuses.
    using StartThread = std::function<std::thread(std::function<void()> run)>;

    explicit ThreadPool(std::size_t size, StartThread start = {});
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    // The pool that the program's passes share: threadCount() - 1 threads and the caller.
    static ThreadPool &shared();

    // The threads it may start, and how many run now.
    std::size_t size() const { return m_size; }
    std::size_t started() const;

    // Runs work(0) to work(parts - 1), on up to `threads` threads at once, the caller's among
    // them, and returns once all are done; a failure of any part is raised then, that of the
    // lowest part when several fail. The parts must not wait for one another.
    template <typename Work>
    void parallelFor(std::size_t parts, const Work &work,
                     std::size_t threads = std::numeric_limits<std::size_t>::max())
    {
        if (parts == 0)
            return;
        Job job(parts, &callWork<Work>, &work);
        run(job, std::min({parts, threads, m_size + 1}) - 1);
    }

    // A job of parts handed to the pool to run while its owner goes on: see BackgroundWork.
    struct Job
    {
        using Call = void (*)(const void *work, std::size_t part);
        Job(std::size_t count, Call run, const void *what) : parts(count), call(run), work(what) {}

        // Claims parts and runs them until none is left.
        void claimAndRun();

        const std::size_t parts;
        const Call call;
        const void *const work;
        std::atomic<std::size_t> next{0};
        FirstFailure failure;
        // Changed under the pool's lock: threads still welcome, and threads in it now (read
        // without the lock by an owner that spins for them to leave).
        std::size_t wanted = 0;
        std::atomic<std::size_t> active{0};
    };

private:
    friend class BackgroundWork;

    template <typename Work> static void callWork(const void *work, std::size_t part)
    {
        (*static_cast<const Work *>(work))(part);
    }

    // Offers `job` to up to `helpers` of the pool's threads, claims its parts here, waits for
    // the threads that took some and raises its failure.
    void run(Job &job, std::size_t helpers);
    void offer(Job &job, std::size_t helpers);
    // Takes the job back from the pool and waits until no thread works on it.
    void withdraw(Job &job);
    void serve();

    const std::size_t m_size;
    const StartThread m_start;
    mutable std::mutex m_lock;
    std::condition_variable m_work;    // for the idle threads
    std::condition_variable m_settled; // for owners waiting on their jobs' threads
    std::vector<Job *> m_jobs;         // offered, the newest last
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_ending = false;
};

// Runs work(0) to work(parts - 1) on the shared pool (see ThreadPool::parallelFor).
template <typename Work>
void parallelFor(std::size_t parts, const Work &work,
                 std::size_t threads = std::numeric_limits<std::size_t>::max())
{
    ThreadPool::shared().parallelFor(parts, work, threads);
}

// Parts that the pool's threads run while their owner goes on with other work, as setting up
// the pages of memory the owner is about to fill. With no thread to run them, they run in
// finish() or, on stop(), not at all.
class BackgroundWork
{
public:
    BackgroundWork() = default;
    BackgroundWork(std::size_t parts, std::function<void(std::size_t)> work,
                   ThreadPool &pool = ThreadPool::shared());
    BackgroundWork(BackgroundWork &&other) noexcept = default;
    BackgroundWork &operator=(BackgroundWork &&other) noexcept;
    // Stops it.
    ~BackgroundWork();

    // Runs here the parts no thread has taken, waits for the others and raises a failure.
    void finish();
    // Starts no further part and waits for those running; their failures are dropped.
    void stop() noexcept;

private:
    struct State
    {
        State(std::size_t parts, std::function<void(std::size_t)> work);
        std::function<void(std::size_t)> work;
        ThreadPool::Job job;
    };

    ThreadPool *m_pool = nullptr;
    std::unique_ptr<State> m_state;
};

} // namespace core
