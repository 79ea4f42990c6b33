/*
 * Runs QtScheduler on the test's own thread: jobs are posted from there or from other threads, and
 * nothing runs until the test turns the event loop with runLoopUntil. Since jobs are expected on
 * the loop's thread, they write plain ints, bools and vectors that the test then reads without a
 * lock. The cases cover order, delay, jobs left behind by a scheduler that goes, and a
 * ProgressRelay built on one. The main function makes the QCoreApplication before the tests, as
 * Qt's event loop and timers need it.
 */
#include "QtScheduler.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "EventLoop.h"
#include "ScanFlowUI/ProgressRelay.h"

namespace kiv {
namespace {

using SteadyClock = std::chrono::steady_clock;

TEST(QtSchedulerTest, JobsFromOtherThreadsRunOnTheLoopsThreadInTheirOrder) {
    constexpr int threads = 4, jobs = 2000;
    QtScheduler scheduler;
    QThread* const loopThread = QThread::currentThread();
    std::vector<std::vector<int>> ran(threads);
    // Atomic, because a job on a wrong thread could run beside another one; `ran` and `total` rely
    // on the loop's thread alone.
    std::atomic<int> wrongThread{0};
    int total = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < jobs; ++i)
                scheduler.post([&, t, i] {
                    if (QThread::currentThread() != loopThread) ++wrongThread;
                    ran[t].push_back(i);
                    ++total;
                });
        });
    // The loop turns while the posters may still be posting, and stops once 4 * 2000 = 8000 jobs
    // have run.
    runLoopUntil([&] { return total == threads * jobs; });
    for (auto& p : posters) p.join();
    EXPECT_EQ(wrongThread, 0);
    // Order is promised for each poster by itself: jobs of different threads may mix, but ran[t]
    // must read 0, 1, 2 up to 1999.
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(ran[t].size(), static_cast<size_t>(jobs));
        for (int i = 0; i < jobs; ++i) ASSERT_EQ(ran[t][i], i) << "thread " << t;
    }
}

TEST(QtSchedulerTest, PostAfterNeverRunsBeforeItsDelay) {
    QtScheduler scheduler;
    QThread* const loopThread = QThread::currentThread();
    struct Run {
        SteadyClock::duration waited;
        SteadyClock::duration asked;
        bool onLoop;
    };
    std::vector<Run> runs;
    const std::vector<std::chrono::milliseconds> delays = {std::chrono::milliseconds(0), std::chrono::milliseconds(1),
                                                           std::chrono::milliseconds(7),
                                                           std::chrono::milliseconds(25)};
    auto postOne = [&](std::chrono::milliseconds delay) {
        // Taken before the call, so the measured wait can't come out shorter than the delay
        // because of the time posting takes.
        const auto asked = SteadyClock::now();
        scheduler.postAfter(Seconds(delay), [&, asked, delay] {
            runs.push_back({SteadyClock::now() - asked, delay, QThread::currentThread() == loopThread});
        });
    };
    std::thread other([&] {
        for (auto d : delays) postOne(d);
    });
    other.join();
    for (auto d : delays) postOne(d);
    // A job due at once is queued, not run inside the call.
    EXPECT_TRUE(runs.empty());
    // Four delays posted from each of two threads make eight runs.
    runLoopUntil([&] { return runs.size() == 2 * delays.size(); });
    for (const auto& r : runs) {
        EXPECT_GE(r.waited, r.asked);
        EXPECT_TRUE(r.onLoop);
    }
}

TEST(QtSchedulerTest, JobsStillWaitingWhenTheSchedulerGoesAreDropped) {
    bool ran = false;
    {
        QtScheduler scheduler;
        scheduler.post([&] { ran = true; });
        scheduler.postAfter(Seconds(0.001), [&] { ran = true; });
    }
    // Jobs posted later to another scheduler run after both would have been due.
    QtScheduler after;
    bool later = false;
    // 5 ms is well past the 1 ms job above, and the inner post adds one more trip through the
    // queue.
    after.postAfter(Seconds(0.005), [&] { after.post([&] { later = true; }); });
    runLoopUntil([&] { return later; });
    EXPECT_FALSE(ran);
}

// A pool job that posts its answer is often the last to hold the scheduler.
TEST(QtSchedulerTest, ASchedulerLetGoOnAnotherThreadDropsItsJobs) {
    bool ran = false;
    auto scheduler = std::make_shared<QtScheduler>();
    scheduler->post([&] { ran = true; });
    // The move leaves the thread's `held` as the test's one pointer to the scheduler, so the reset
    // below lets go of it there, before the join.
    std::thread pool([held = std::move(scheduler), &ran]() mutable {
        held->post([&] { ran = true; });
        held->postAfter(Seconds(0.001), [&] { ran = true; });
        held.reset();
    });
    pool.join();
    QtScheduler after;
    bool later = false;
    after.postAfter(Seconds(0.005), [&] { after.post([&] { later = true; }); });
    runLoopUntil([&] { return later; });
    EXPECT_FALSE(ran);
}

TEST(QtSchedulerTest, ARelayOverTheLoopHandsAnEnginesLastValueToTheMainThread) {
    auto scheduler = std::make_shared<QtScheduler>();
    QThread* const loopThread = QThread::currentThread();
    std::vector<ScanProgress> seen;
    bool offLoop = false;
    auto relay = ProgressRelay::make(scheduler, [&](const ScanProgress& p) {
        offLoop |= QThread::currentThread() != loopThread;
        seen.push_back(p);
    });
    std::thread engine([handler = relay->handler()] {
        for (int i = 1; i <= 50'000; ++i) handler({"Scanning", std::nullopt, std::nullopt, i, 0});
    });
    engine.join();
    // The test lets go of its relay before the loop turns; the last value must still arrive.
    relay.reset();
    // Waits for the last value, not for 50'000 entries, so values merged on the way don't matter.
    runLoopUntil([&] { return !seen.empty() && seen.back().itemsFound == 50'000; });
    EXPECT_FALSE(offLoop);
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
