#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace core {

// The threads a pass over many rows is shared among: a few, as the machine has them.
inline std::size_t workerThreads()
{
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// Starts a part's thread. A thread the system cannot start raises std::system_error; a test
// hands runInParallel a start that fails so.
struct StartThread
{
    template <typename Run> std::thread operator()(Run &&run) const
    {
        return std::thread(std::forward<Run>(run));
    }
};

// Runs work(0) to work(parts - 1), each on a thread of its own but the first, which runs here;
// a failure in any of them is raised here once all are done. The parts must not wait for one
// another: a part whose thread the system cannot start runs here too, after the first.
template <typename Work, typename Start = StartThread>
void runInParallel(std::size_t parts, const Work &work, const Start &start = {})
{
    std::vector<std::exception_ptr> failures(parts);
    const auto guarded = [&](std::size_t part) {
        try {
            work(part);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> here;
    threads.reserve(parts > 0 ? parts - 1 : 0);
    here.reserve(parts);
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            threads.push_back(start([&guarded, part] { guarded(part); }));
        } catch (...) {
            // No thread (or no room to start one): the part runs here. Leaving now would
            // abandon the threads already running.
            here.push_back(part);
        }
    }
    if (parts > 0)
        guarded(0);
    for (const std::size_t part : here)
        guarded(part);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace core
