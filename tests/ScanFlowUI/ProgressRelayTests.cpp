/*
 * Checks a relay that takes progress posts from engine threads and hands the newest value to the
 * main scheduler, at most once per window. The first post schedules a delivery, later ones only
 * replace the waiting value, and the delivery passes on whatever is newest when it runs. A manual
 * scheduler moves time by hand, so deadlines are exact and nothing sleeps. A second scheduler
 * holds its jobs back to imitate a main thread that is late.
 */
#include "ScanFlowUI/ProgressRelay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "TestSupport/ManualScheduler.h"

namespace kiv {
namespace {

// The count identifies a post; the bytes follow from it, so equal counts with equal details make
// equal values.
ScanProgress progress(std::int64_t n, std::optional<std::string> detail = std::nullopt) {
    return {"Scanning", std::move(detail), std::nullopt, n, n * 10};
}

// Deliveries as the main thread saw them: when, and what.
struct Delivered {
    Date at;
    ScanProgress value;
};

class ProgressRelayTest : public testing::Test {
protected:
    std::shared_ptr<test::ManualScheduler> main = std::make_shared<test::ManualScheduler>();
    // Declared after the scheduler because it is initialised from it.
    const Date start = main->now();
    std::vector<Delivered> seen;
    std::function<void(const ScanProgress&)> onApply;

    // The callback captures the fixture, so deliveries must not outlive it. It records the value
    // before calling onApply, so the hook finds its own delivery already in the list.
    std::shared_ptr<ProgressRelay> makeRelay() {
        return ProgressRelay::make(main, [this](const ScanProgress& p) {
            seen.push_back({main->now(), p});
            if (onApply) onApply(p);
        });
    }
};

TEST_F(ProgressRelayTest, OnePostIsDeliveredOnceAWindowLaterEvenFromTheMainThread) {
    auto relay = makeRelay();
    relay->handler()(progress(1));
    // Even a post from the main thread is not delivered on the spot; it waits for the window like
    // one from elsewhere.
    EXPECT_EQ(main->runDue(), 0);
    EXPECT_EQ(main->nextDue(), start + ProgressRelay::window);
    main->advance(Seconds(0.09));
    EXPECT_TRUE(seen.empty());
    main->advance(Seconds(0.02));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].at, start + ProgressRelay::window);
    EXPECT_EQ(seen[0].value, progress(1));
    // A long quiet time brings nothing more: deliveries come from posts, not from a repeating
    // timer.
    main->advance(Seconds(10));
    EXPECT_EQ(seen.size(), 1u);
}

// A hundred posts 0.0005 s apart take 0.05 s, inside one window. The deadline counts from the
// first post and later ones do not push it back, or a steady stream would never be shown.
TEST_F(ProgressRelayTest, ABurstWithinOneWindowGivesOneDeliveryOfTheNewestValue) {
    auto relay = makeRelay();
    auto handler = relay->handler();
    for (int i = 1; i <= 100; ++i) {
        handler(progress(i));
        main->advance(Seconds(0.0005));
    }
    main->advance(Seconds(0.1));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].value.itemsFound, 100);
    EXPECT_EQ(seen[0].at, start + ProgressRelay::window);
}

TEST_F(ProgressRelayTest, APostWhileApplyRunsQueuesTheNextDeliveryAWindowLater) {
    auto relay = makeRelay();
    auto handler = relay->handler();
    // Another thread reports while the main thread is inside apply.
    onApply = [&](const ScanProgress& p) {
        // The join makes the post finish while apply is still running, so a relay that called
        // apply under a lock the handler needs would hang here. Only the first value triggers it;
        // otherwise each delivery would cause another.
        if (p.itemsFound == 1) std::thread([&] { handler(progress(2)); }).join();
    };
    handler(progress(1));
    main->advance(Seconds(0.1));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(main->nextDue(), seen[0].at + ProgressRelay::window);
    main->advance(Seconds(0.1));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].value.itemsFound, 2);
    EXPECT_EQ(seen[1].at, seen[0].at + ProgressRelay::window);
}

// Equal values are not filtered out; a new post always earns a delivery.
TEST_F(ProgressRelayTest, TheSameValueInTwoWindowsIsDeliveredTwice) {
    auto relay = makeRelay();
    auto handler = relay->handler();
    handler(progress(5));
    main->advance(Seconds(0.1));
    handler(progress(5));
    main->advance(Seconds(0.1));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].value, seen[1].value);
}

TEST_F(ProgressRelayTest, TheLastValueArrivesAfterOwnerAndEngineLetGo) {
    auto relay = makeRelay();
    std::weak_ptr<ProgressRelay> watched = relay;
    auto handler = relay->handler();
    handler(progress(6));
    handler(progress(7));
    // The handler and the relay pointer both have to go before the pending delivery can be the
    // only owner.
    handler = nullptr;
    relay.reset();
    EXPECT_FALSE(watched.expired());
    main->advance(Seconds(0.1));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].value.itemsFound, 7);
    // The delivery was the last holder.
    EXPECT_TRUE(watched.expired());
}

TEST_F(ProgressRelayTest, PostsAfterTheMainSchedulerIsGoneAreDropped) {
    auto relay = makeRelay();
    auto handler = relay->handler();
    // Drops the fixture's reference to the scheduler. The posts must then neither crash nor fall
    // back to calling apply directly.
    main.reset();
    handler(progress(1));
    handler(progress(2));
    EXPECT_TRUE(seen.empty());
}

// A main thread that runs queued jobs only when the test says so, however late.
class HeldScheduler final : public Scheduler {
public:
    // Records a delay of zero, so the test can tell an immediate post from a delayed one.
    void post(std::function<void()> job) override { jobs.push_back({Seconds(0), std::move(job)}); }
    void postAfter(Seconds delay, std::function<void()> job) override { jobs.push_back({delay, std::move(job)}); }
    void runNext() {
        // Takes the job out of the queue before running it, so the job may post again without
        // disturbing the entry in use. The queue must not be empty.
        auto job = std::move(jobs.front().second);
        jobs.pop_front();
        job();
    }
    std::deque<std::pair<Seconds, std::function<void()>>> jobs;
};

TEST(ProgressRelayLateMainThreadTest, ALateDeliveryCarriesWhatCameAfterItsDeadlineAndIsNeverDoubled) {
    auto held = std::make_shared<HeldScheduler>();
    std::vector<ScanProgress> seen;
    auto relay = ProgressRelay::make(held, [&](const ScanProgress& p) { seen.push_back(p); });
    auto handler = relay->handler();
    handler(progress(1));
    ASSERT_EQ(held->jobs.size(), 1u);
    EXPECT_EQ(held->jobs.front().first, ProgressRelay::window);
    // The deadline has long passed; the main thread has not got round to the delivery yet.
    handler(progress(2));
    handler(progress(3));
    // The overdue delivery still counts as pending, so these posts update its value instead of
    // queueing more jobs.
    EXPECT_EQ(held->jobs.size(), 1u);
    held->runNext();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].itemsFound, 3);
    EXPECT_TRUE(held->jobs.empty());
    // Once the delivery has run, the next post has to schedule a new one.
    handler(progress(4));
    EXPECT_EQ(held->jobs.size(), 1u);
}

TEST_F(ProgressRelayTest, EightThreadsAtFullSpeedGetTheirLastValueThroughAndAtMostOneDeliveryPerWindow) {
    constexpr int threads = 8, posts = 100'000;
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> offMain{false};
    // Runs inside each delivery; the flag is atomic because a faulty delivery would set it from
    // another thread.
    onApply = [&](const ScanProgress&) {
        if (std::this_thread::get_id() != mainThread) offMain = true;
    };
    auto relay = makeRelay();
    std::atomic<int> finished{0};
    std::vector<std::thread> engines;
    for (int t = 0; t < threads; ++t)
        engines.emplace_back([&, t, handler = relay->handler()] {
            // The detail carries the thread's number and the count its position, so the order can
            // be checked per thread afterwards.
            for (int i = 1; i <= posts; ++i) handler(progress(i, std::to_string(t)));
            ++finished;
        });
    // From here the handlers held by the threads keep the relay alive.
    relay.reset();
    int windows = 0;
    // Real threads race against time moved by hand. Each advance allows at most one delivery,
    // which makes the number of advances the upper limit checked below.
    while (finished < threads) {
        main->advance(ProgressRelay::window);
        ++windows;
    }
    for (auto& e : engines) e.join();
    // One more window after the join delivers a value that was still waiting.
    main->advance(ProgressRelay::window);
    ++windows;

    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(offMain);
    EXPECT_LE(static_cast<int>(seen.size()), windows);
    // The last post of all is some thread's last.
    EXPECT_EQ(seen.back().value.itemsFound, posts);
    std::vector<std::int64_t> lastOf(threads, 0);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (i > 0) {
            // The small tolerance absorbs floating-point rounding in the difference of two times.
            EXPECT_GE(seen[i].at - seen[i - 1].at, ProgressRelay::window * 0.999);
        }
        const int t = std::stoi(*seen[i].value.detail);
        EXPECT_GT(seen[i].value.itemsFound, lastOf[t]) << "a thread's values arrive in its own order";
        lastOf[t] = seen[i].value.itemsFound;
    }
}

}  // namespace
}  // namespace kiv
