#pragma once

#include "core/threadpool.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace core {

// The stages of runPipeline after the reading one: a serial stage takes the items one at a
// time in the order they were read, a parallel stage any item on any thread.
template <typename Run> struct Serial
{
    Run run;
};
template <typename Run> struct Parallel
{
    Run run;
};
template <typename Run> Serial(Run) -> Serial<Run>;
template <typename Run> Parallel(Run) -> Parallel<Run>;

// Which stage of which item may run next: the bookkeeping of runPipeline, apart from the
// stages themselves. Not for use on its own; its calls are made under the pipeline's lock.
class PipelineSchedule
{
public:
    struct Task
    {
        std::size_t slot;
        std::size_t stage; // 0: reading
        std::uint64_t item;
    };

    // `serial[s]` tells whether stage s + 1 is serial.
    PipelineSchedule(std::size_t slots, std::vector<bool> serial);

    // The next task that may run, now taken; false when none may run now.
    bool take(Task &task);
    // The task ran: the item moves on, or, when the reading found none (`ended`), the reading
    // is over. A failure stops the reading and every item after the failed one.
    void done(const Task &task, bool ended, std::exception_ptr failure);
    // Tasks that may run now.
    std::size_t ready() const;
    // No item is left to run and none will be read.
    bool finished() const;
    // The failure of the first item that failed, raised.
    void raise() const { m_failure.raise(); }

private:
    struct Slot
    {
        std::uint64_t item = 0;
        std::size_t stage = 0; // the next stage to run, or `stages` when the slot is free
        bool running = false;
    };

    bool mayRun(const Slot &slot) const;
    bool mayRead() const;
    void dropFailed();

    std::vector<Slot> m_slots;
    const std::vector<bool> m_serial; // of stages 1 on
    const std::size_t m_stages;       // the reading one included
    std::vector<std::uint64_t> m_nextInStage;
    std::uint64_t m_nextRead = 0;
    std::uint64_t m_failedAt = UINT64_MAX;
    bool m_reading = false;
    bool m_ended = false;
    std::size_t m_running = 0;
    FirstFailure m_failure;
};

// Runs items through stages, as a reader hands them on: `read(item)` fills the next item (one
// at a time, in order; false when there is none), then each stage's `run(item)` takes it in
// turn. The items are the slots of `items`, reused from one to the next, so at most
// items.size() are in flight and what they hold keeps its room; a slot is read into again only
// once the item in it has passed every stage. Up to `threads` threads work at once, the
// caller's among them, and with none to help the caller runs every stage itself. When a stage
// fails, no further item is read, the items before the failed one still pass every stage, and
// then the failure is raised; of several, that of the first item.
template <typename Item, typename Read, typename... Stages>
void runPipeline(ThreadPool &pool, std::span<Item> items, std::size_t threads, Read &&read,
                 Stages &&...stages);

template <typename Item, typename Read, typename... Stages>
void runPipeline(std::span<Item> items, std::size_t threads, Read &&read, Stages &&...stages)
{
    runPipeline(ThreadPool::shared(), items, threads, std::forward<Read>(read),
                std::forward<Stages>(stages)...);
}

namespace pipeline {

template <typename Stage> struct IsSerial : std::false_type
{};
template <typename Run> struct IsSerial<Serial<Run>> : std::true_type
{};

} // namespace pipeline

template <typename Item, typename Read, typename... Stages>
void runPipeline(ThreadPool &pool, std::span<Item> items, std::size_t threads, Read &&read,
                 Stages &&...stages)
{
    static_assert(sizeof...(Stages) > 0, "a pipeline has a stage after the reading");
    if (items.empty())
        return;
    PipelineSchedule schedule(items.size(),
                              {pipeline::IsSerial<std::remove_cvref_t<Stages>>::value...});
    std::tuple<Stages &...> stageList(stages...);
    // Runs one task; true when the reading found no item.
    const auto runTask = [&](const PipelineSchedule::Task &task) {
        Item &item = items[task.slot];
        if (task.stage == 0)
            return !read(item);
        [&]<std::size_t... S>(std::index_sequence<S...>)
        {
            ((task.stage == S + 1 ? (std::get<S>(stageList).run(item), 0) : 0), ...);
        }
        (std::index_sequence_for<Stages...>{});
        return false;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::size_t waiting = 0;
    pool.parallelFor(
        std::min(threads, items.size()),
        [&](std::size_t) {
            std::unique_lock held(lock);
            for (;;) {
                PipelineSchedule::Task task;
                if (!schedule.take(task)) {
                    if (schedule.finished())
                        return;
                    ++waiting;
                    changed.wait(held);
                    --waiting;
                    continue;
                }
                held.unlock();
                bool ended = false;
                std::exception_ptr failure;
                try {
                    ended = runTask(task);
                } catch (...) {
                    failure = std::current_exception();
                }
                held.lock();
                schedule.done(task, ended, std::move(failure));
                if (schedule.finished()) {
                    held.unlock();
                    changed.notify_all();
                    return;
                }
                // This thread takes one of the tasks now ready; the waiting take the rest, woken
                // with the lock free so that they need not wait for it at once.
                const std::size_t ready = schedule.ready();
                const std::size_t wake = std::min(ready > 0 ? ready - 1 : 0, waiting);
                if (wake > 0) {
                    held.unlock();
                    for (std::size_t woken = 0; woken < wake; ++woken)
                        changed.notify_one();
                    held.lock();
                }
            }
        },
        threads);
    schedule.raise();
}

} // namespace core
