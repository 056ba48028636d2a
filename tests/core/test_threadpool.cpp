/*
 * Checks that work handed to the pool is done exactly once, whether or not its threads can be
 * started. The pools here are given a thread-starting function that throws for chosen starts, so a
 * process short of threads is played without being one. On them the tests run plain passes, passes
 * within passes, background work and pipelines, tally what ran in atomics and compare the tallies
 * once the call has returned. One test stands apart: it narrows the calling thread's own CPU set
 * and reads back the CPU and thread counts.
 */
#include "core/pipeline.h"
#include "core/threadpool.h"

#include <QTest>

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Starts threads as the system does, but refuses those whose start, counted from 0, is at least
// `from` and below `to`, as a process at its limit of threads does.
core::ThreadPool::StartThread refusing(int from, int to)
{
    // Held by shared pointer because a std::function must be copyable, which an atomic is not, and
    // because its copies have to go on with one count.
    auto asked = std::make_shared<std::atomic<int>>(0);
    return [from, to, asked](std::function<void()> run) {
        const int start = (*asked)++;
        // Refused starts are counted too, so asking again gets a new number. With from 0 and to 5,
        // starts 0 to 4 throw and start 5 gets its thread; with from equal to to, none is refused.
        if (start >= from && start < to)
            throw std::system_error(EAGAIN, std::generic_category(), "thread");
        return std::thread(std::move(run));
    };
}

core::ThreadPool::StartThread refusingFirst(int refused)
{
    return refusing(0, refused);
}

// As the exclusive bound `to`, a number of starts that these tests do not reach: with from 0, no
// thread ever starts.
constexpr int every = std::numeric_limits<int>::max();

// An item of the pipeline's tests: its number, and which stages it went through.
struct Item
{
    int number = -1;
    // A plain int although stages may run on different threads: it relies on an item being in one
    // stage at a time.
    int worked = 0;
};

} // namespace

class TestThreadPool : public QObject
{
    Q_OBJECT

private slots:
    void threadsFollowTheCpusAllowed_data();
    void threadsFollowTheCpusAllowed();
    void everyPartRunsOnceWhereverItsThreadStarts_data();
    void everyPartRunsOnceWhereverItsThreadStarts();
    void theLowestFailingPartIsRaisedOnceAllAreDone();
    void passesWithinPartsComplete();
    void backgroundWorkRunsOnFinishOrNotAtAll();
    void pipelineRunsEveryItemOnceInOrder_data();
    void pipelineRunsEveryItemOnceInOrder();
    void pipelinesWithinStagesComplete();
};

void TestThreadPool::threadsFollowTheCpusAllowed_data()
{
    QTest::addColumn<int>("cpus"); // the CPUs the thread is narrowed to
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
}

void TestThreadPool::threadsFollowTheCpusAllowed()
{
    QFETCH(int, cpus);
    cpu_set_t before;
    CPU_ZERO(&before);
    QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < cpus)
        QSKIP("the test runs on fewer CPUs");
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    // Takes the lowest-numbered CPUs of the set: from {2, 3, 6}, two give {2, 3}. The loop has no
    // bound on cpu; the skip above guarantees that enough are set for it to end.
    for (int cpu = 0, taken = 0; taken < cpus; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &narrowed);
            ++taken;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    // Both counts are read while narrowed but compared only after the old set is back: a failing
    // QCOMPARE returns at once and would leave the thread narrowed for the tests that follow.
    const std::size_t allowed = core::allowedCpus();
    const std::size_t threads = core::threadCount();
    QCOMPARE(sched_setaffinity(0, sizeof before, &before), 0);
    QCOMPARE(allowed, std::size_t(cpus));
    QCOMPARE(threads, std::size_t(cpus));
    QCOMPARE(core::allowedCpus(), std::min<std::size_t>(std::size_t(CPU_COUNT(&before)),
                                                        std::thread::hardware_concurrency()));
}

void TestThreadPool::everyPartRunsOnceWhereverItsThreadStarts_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("from"); // the thread starts that fail, counted from 0
    QTest::addColumn<int>("to");
    QTest::newRow("one part") << 1 << 0 << 0;
    QTest::newRow("all threads start") << 9 << 0 << 0;
    QTest::newRow("the first thread cannot start") << 9 << 0 << 1;
    QTest::newRow("the first threads cannot start") << 9 << 0 << 5;
    // Of starts 0 to 6, the last two fail, so the pool has to manage with the five threads it
    // already has.
    QTest::newRow("the last threads cannot start") << 9 << 5 << 7;
    QTest::newRow("no thread starts") << 9 << 0 << every;
    QTest::newRow("more parts than threads") << 1000 << 0 << 2;
}

void TestThreadPool::everyPartRunsOnceWhereverItsThreadStarts()
{
    QFETCH(int, parts);
    QFETCH(int, from);
    QFETCH(int, to);
    core::ThreadPool pool(7, refusing(from, to));
    // Twice: the second pass asks again for the threads the first could not start.
    for (int pass = 0; pass < 2; ++pass) {
        // Value-initialised, so each counter starts at 0; built anew for each pass, so a part run
        // in the first cannot hide one left out in the second.
        std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
        pool.parallelFor(static_cast<size_t>(parts), [&](size_t part) { ++runs[part]; });
        for (int part = 0; part < parts; ++part)
            QCOMPARE(runs[size_t(part)].load(), 1);
    }
    QVERIFY(pool.started() <= pool.size());
    if (to == every)
        QCOMPARE(pool.started(), size_t(0));
}

void TestThreadPool::theLowestFailingPartIsRaisedOnceAllAreDone()
{
    for (const int refused : {0, 2, every}) {
        core::ThreadPool pool(3, refusingFirst(refused));
        std::atomic<int> done = 0;
        QString raised;
        try {
            // Parts 2 and 5 throw and the other six count themselves, so 6 shows that a failure
            // does not keep the remaining parts from running.
            pool.parallelFor(8, [&](size_t part) {
                if (part == 5 || part == 2)
                    throw std::runtime_error("part " + std::to_string(part));
                ++done;
            });
        } catch (const std::runtime_error &failure) {
            raised = QString::fromLatin1(failure.what());
        }
        // The lowest part number decides, not the time of the throw: part 5 may well fail first on
        // another thread.
        QCOMPARE(raised, QStringLiteral("part 2"));
        QCOMPARE(done.load(), 6);
    }
}

void TestThreadPool::passesWithinPartsComplete()
{
    // Every part runs a pass of its own on a pool far smaller than the parts: none may wait
    // for a thread that the others hold.
    for (const int refused : {0, 1, every}) {
        core::ThreadPool pool(2, refusingFirst(refused));
        std::atomic<int> inner = 0;
        pool.parallelFor(16, [&](size_t) {
            pool.parallelFor(16, [&](size_t) { pool.parallelFor(4, [&](size_t) { ++inner; }); });
        });
        QCOMPARE(inner.load(), 16 * 16 * 4);
    }
}

void TestThreadPool::backgroundWorkRunsOnFinishOrNotAtAll()
{
    for (const int refused : {0, every}) {
        core::ThreadPool pool(3, refusingFirst(refused));
        // Declared before the work that refers to it, so that it is destroyed after it. The same
        // order holds for the second pair below.
        std::vector<std::atomic<int>> runs(64);
        core::BackgroundWork work(
            64, [&](size_t part) { ++runs[part]; }, pool);
        // With every start refused, the parts can only run on the thread that calls finish.
        work.finish();
        for (const std::atomic<int> &count : runs)
            QCOMPARE(count.load(), 1);

        // Stopped: what ran, ran once; with no thread, nothing ran.
        std::vector<std::atomic<int>> stopped(64);
        core::BackgroundWork early(
            64, [&](size_t part) { ++stopped[part]; }, pool);
        early.stop();
        for (const std::atomic<int> &count : stopped) {
            QVERIFY(count.load() <= 1);
            if (refused == every)
                QCOMPARE(count.load(), 0);
        }
    }
}

void TestThreadPool::pipelineRunsEveryItemOnceInOrder_data()
{
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("failingStage"); // -1 none, 0 the reading, 1 the work, 2 the ordered
    QTest::addColumn<int>("failingItem");
    for (const int inFlight : {1, 2, 8}) {
        for (const int refused : {0, every, 3}) {
            for (const int stage : {-1, 0, 1, 2}) {
                // The failing items are the first, one in the middle and the last of the 100.
                // Without a failing stage the item does not matter, so one row is enough.
                for (const int item : stage < 0 ? QList<int>{0} : QList<int>{0, 37, 99}) {
                    QTest::addRow("%d in flight, %s, failing at stage %d item %d", inFlight,
                                  refused == 0       ? "all threads start"
                                  : refused == every ? "no thread starts"
                                                     : "the first 3 refused",
                                  stage, item)
                        << inFlight << refused << stage << item;
                }
            }
        }
    }
}

void TestThreadPool::pipelineRunsEveryItemOnceInOrder()
{
    QFETCH(int, inFlight);
    QFETCH(int, refused);
    QFETCH(int, failingStage);
    QFETCH(int, failingItem);
    constexpr int items = 100;
    core::ThreadPool pool(7, refusingFirst(refused));
    std::vector<Item> inSlots(static_cast<size_t>(inFlight));
    std::vector<std::atomic<int>> worked(items);
    std::vector<int> written;
    // Neither this nor `written` is locked or atomic: the test relies on the reading and the
    // ordered stage each handling one item at a time.
    int read = 0;
    const auto failAt = [&](int stage, const Item &item) {
        if (stage == failingStage && item.number == failingItem)
            throw std::runtime_error("item " + std::to_string(item.number));
    };
    QString raised;
    try {
        core::runPipeline(
            pool, std::span(inSlots), 8,
            [&](Item &item) {
                if (read == items)
                    return false;
                // Slots are used again for later items, so the work count is reset along with the
                // number. The reading fails only after this, so `read` includes the item that
                // failed.
                item = {read++, 0};
                failAt(0, item);
                return true;
            },
            core::Parallel{[&](Item &item) {
                failAt(1, item);
                ++item.worked;
                ++worked[size_t(item.number)];
                pool.parallelFor(3, [](size_t) {}); // a pass within a stage
            }},
            core::Serial{[&](Item &item) {
                // A failing QCOMPARE returns from this lambda only; the item is then missing from
                // `written`, which the size check further down notices too.
                QCOMPARE(item.worked, 1);
                failAt(2, item);
                written.push_back(item.number);
            }});
    } catch (const std::runtime_error &failure) {
        raised = QString::fromLatin1(failure.what());
    }
    // With item 37 failing, items 0 to 36 must be written, 37 of them, whichever stage it fails
    // in. With 8 slots, at most 46 may have been read by then.
    const int whole = failingStage < 0 ? items : failingItem;
    QCOMPARE(raised, failingStage < 0 ? QString() : QStringLiteral("item %1").arg(failingItem));
    // The items before the failure went through every stage, in order, once.
    QCOMPARE(int(written.size()), whole);
    for (int i = 0; i < whole; ++i) {
        QCOMPARE(written[size_t(i)], i);
        QCOMPARE(worked[size_t(i)].load(), 1);
    }
    // No item was read a slot's length past the failure, and none worked twice.
    QVERIFY(read <= std::min(items, whole + inFlight + 1));
    // Items after the failing one may have been worked already, as that stage runs ahead of the
    // ordered one; hence at most once, not exactly once.
    for (const std::atomic<int> &count : worked)
        QVERIFY(count.load() <= 1);
}

void TestThreadPool::pipelinesWithinStagesComplete()
{
    // Two pipelines at once, each with pipelines in a stage, on two threads or none.
    for (const int refused : {0, every}) {
        core::ThreadPool pool(2, refusingFirst(refused));
        std::atomic<long> sum = 0;
        pool.parallelFor(2, [&](size_t) {
            std::vector<int> outer(3);
            int next = 0;
            core::runPipeline(
                pool, std::span(outer), 4,
                [&](int &item) { return next < 20 ? (item = next++, true) : false; },
                core::Parallel{[&](int &item) {
                    // The slots and the counter belong to one outer item, since several outer
                    // items can be in this stage together; only `sum` is shared, and it is atomic.
                    std::vector<int> inner(2);
                    int count = 0;
                    core::runPipeline(
                        pool, std::span(inner), 4,
                        [&](int &value) {
                            return count < 10 ? (value = item + count++, true) : false;
                        },
                        core::Serial{[&](int &value) { sum += value; }});
                }},
                core::Serial{[](int &) {}});
        });
        // Each of the two: items 0..19, each adding item..item+9.
        QCOMPARE(sum.load(), 2L * (10 * (19 * 20 / 2) + 20 * 45));
    }
}

QTEST_GUILESS_MAIN(TestThreadPool)
#include "test_threadpool.moc"
