/*
 * Checks that core::runInParallel runs each part exactly once, whether or not a thread can be had
 * for it, and passes on an exception thrown by a part. The tests hand it RefusingStart as the way
 * to start a thread; it counts the starts asked for and fails the chosen ones. What ran, and on
 * which thread, is then compared with that choice.
 */
#include "core/parallel.h"

#include <QTest>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Starts threads as the system does, but for the parts numbered in `refused`, which it cannot
// start, as when the process may have no more threads.
struct RefusingStart
{
    QList<int> refused;
    // Mutable, as operator() is const. Failed starts are counted too, so the value before the
    // increment is the number of the start being asked for.
    mutable std::atomic<int> asked = 0;

    template <typename Run> std::thread operator()(Run &&run) const
    {
        if (refused.contains(asked++))
            throw std::system_error(EAGAIN, std::generic_category(), "thread");
        return std::thread(std::forward<Run>(run));
    }
};

} // namespace

class TestParallel : public QObject
{
    Q_OBJECT

private slots:
    void everyPartRunsOnceWhereverItsThreadStarts_data();
    void everyPartRunsOnceWhereverItsThreadStarts();
    void aFailureIsRaisedOnceAllPartsAreDone();
};

void TestParallel::everyPartRunsOnceWhereverItsThreadStarts_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<QList<int>>("refused"); // the thread starts that fail, counted from 0
    QTest::newRow("one part") << 1 << QList<int>{};
    QTest::newRow("all threads start") << 9 << QList<int>{};
    QTest::newRow("the first thread cannot start") << 9 << QList<int>{0};
    QTest::newRow("the last threads cannot start") << 9 << QList<int>{6, 7};
    QTest::newRow("no thread starts") << 9 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
}

void TestParallel::everyPartRunsOnceWhereverItsThreadStarts()
{
    QFETCH(int, parts);
    QFETCH(QList<int>, refused);
    const std::thread::id here = std::this_thread::get_id();
    std::mutex lock;
    std::vector<int> runs(static_cast<size_t>(parts));
    std::vector<std::thread::id> where(static_cast<size_t>(parts));
    RefusingStart start;
    start.refused = refused;
    core::runInParallel(
        static_cast<size_t>(parts),
        [&](size_t part) {
            const std::lock_guard guard(lock);
            ++runs[part];
            where[part] = std::this_thread::get_id();
        },
        start);
    // The calling thread takes part 0 itself, so 9 parts ask for 8 threads, numbered 0 to 7; a
    // refused start must not keep the later ones from being asked for.
    QCOMPARE(start.asked.load(), parts - 1);
    for (int part = 0; part < parts; ++part) {
        QCOMPARE(runs[size_t(part)], 1);
        // Part p is started as thread p - 1; one that did not start ran here.
        const bool refusedPart = part == 0 || refused.contains(part - 1);
        // With starts 6 and 7 refused, parts 0, 7 and 8 ran on the calling thread and parts 1 to 6
        // elsewhere.
        QCOMPARE(where[size_t(part)] == here, refusedPart);
    }
}

void TestParallel::aFailureIsRaisedOnceAllPartsAreDone()
{
    // First part 1 throws on a thread of its own, and the exception must cross to the caller; then
    // all starts fail, and it throws on the calling thread, which must still run the other parts.
    for (const QList<int> &refused : {QList<int>{}, QList<int>{0, 1, 2}}) {
        std::atomic<int> done = 0;
        RefusingStart start;
        start.refused = refused;
        bool raised = false;
        try {
            core::runInParallel(
                4,
                [&](size_t part) {
                    if (part == 1)
                        throw std::runtime_error("part 1");
                    ++done;
                },
                start);
        } catch (const std::runtime_error &failure) {
            raised = QByteArrayView(failure.what()) == "part 1";
        }
        QVERIFY(raised);
        QCOMPARE(done.load(), 3);
    }
}

QTEST_GUILESS_MAIN(TestParallel)
#include "test_parallel.moc"
