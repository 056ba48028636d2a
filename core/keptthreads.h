#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

// Threads kept for many short pieces of work, started as the work needs them, up to `most`.
// A thread the system cannot start is known here (QThreadPool would queue the work for it and
// never run it): when no thread runs and none can start, start() raises what the system said
// and the caller does the work itself.
class KeptThreads
{
public:
    explicit KeptThreads(std::size_t most);
    // Waits until the work handed on is done.
    ~KeptThreads();
    KeptThreads(const KeptThreads &) = delete;
    KeptThreads &operator=(const KeptThreads &) = delete;

    // Hands `work`, which must not raise, to a kept thread: one that is free, a new one, or
    // else the first to be done with what it does. Work is taken in the order handed on.
    void start(std::function<void()> work);

    // Runs work(0) to work(parts - 1), the first here, and raises a failure of any of them once
    // all are done. The parts must not wait for one another: a part no thread takes runs here.
    void run(std::size_t parts, const std::function<void(std::size_t)> &work);

private:
    void serve();

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_work;
    std::vector<std::thread> m_threads;
    std::size_t m_free = 0;
    std::size_t m_most;
    bool m_ending = false;
};

} // namespace core
