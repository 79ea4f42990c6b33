// The recorder driven by a hand-moved scheduler and clock: when it sends, what a batch holds, how
// failures and refusals change what happens next, the heartbeat, the switch, and a queue that
// changes while a send is out. Sends run on the real blocking-work pool; a test that needs a send
// to stay out holds the sender until it lets it go.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include "CleanerCore/Log.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"
#include "UsageKit/UsageRecorder.h"

namespace kiv {
namespace {

// Plays back scripted outcomes (none left: delivered) and keeps every batch it was handed.
class ScriptedSender {
public:
    enum class Outcome { deliver, refuse, fail };

    UsageRecorder::Send send() {
        return [this](const UsageBatch& batch) {
            std::unique_lock guard(lock_);
            batches_.push_back(batch);
            released_.wait(guard, [this] { return !held_; });
            const Outcome o = script_.empty() ? Outcome::deliver : script_.front();
            if (!script_.empty()) script_.pop_front();
            if (o == Outcome::refuse) throw UsageSendError::rejected(422);
            if (o == Outcome::fail) throw std::runtime_error("The network is down.");
        };
    }
    void script(std::initializer_list<Outcome> outcomes) {
        std::lock_guard guard(lock_);
        script_.insert(script_.end(), outcomes);
    }
    void hold() {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard guard(lock_);
            held_ = false;
        }
        released_.notify_all();
    }
    std::vector<UsageBatch> batches() const {
        std::lock_guard guard(lock_);
        return batches_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable released_;
    bool held_ = false;
    std::deque<Outcome> script_;
    std::vector<UsageBatch> batches_;
};

using Outcome = ScriptedSender::Outcome;

// The items of each count, which tell the counts of a test apart.
std::vector<std::int64_t> itemsOf(const std::vector<UsageEvent>& events) {
    std::vector<std::int64_t> items;
    for (const auto& e : events) items.push_back(e.items.value_or(-1));
    return items;
}
std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> r;
    for (auto i = from; i < to; ++i) r.push_back(i);
    return r;
}

class UsageRecorderTest : public ::testing::Test {
protected:
    // 2025-06-15T00:00:00Z: a whole UTC day lies ahead of every test.
    static constexpr double midnight = 1'749'945'600;

    std::unique_ptr<UsageRecorder> make(bool enabled = true, std::string path = {}) {
        return std::make_unique<UsageRecorder>(path.empty() ? file_ : path, device_, enabled, scheduler_->clock(),
                                               sender_.send(), scheduler_);
    }
    void count(UsageRecorder& r, std::int64_t items) {
        r.record(UsageEvent::Name::scanCompleted, {.area = "cleanup", .mb = 1, .items = items});
    }
    // Lets every send that is out come back.
    void settle(UsageRecorder& r) {
        while (r.isSending()) ASSERT_TRUE(scheduler_->awaitPost()) << "a send never came back";
    }
    void advance(UsageRecorder& r, double seconds) {
        scheduler_->advance(Seconds(seconds));
        settle(r);
    }
    // The queue file once every write handed over so far has ended.
    std::string fileText() const {
        platform::WriteBehind::flushAll();
        return test::readFile(file_);
    }
    UsageStored onDisk() const {
        auto stored = UsageStored::read(fileText());
        if (!stored) throw std::runtime_error("the queue file is unreadable");
        return *stored;
    }
    std::vector<std::string> logLines() { return log_.sink().lines(); }

    ScopedLogCapture log_;
    std::shared_ptr<test::ManualScheduler> scheduler_ = std::make_shared<test::ManualScheduler>(dateFromSeconds(midnight));
    test::TempDir dir_{"kiv-usage"};
    std::string file_ = dir_ / "usage.json";
    UsageDevice device_{"1.4", "140", "12.0", "x86_64", "de-DE"};
    ScriptedSender sender_;
};

TEST_F(UsageRecorderTest, ANewQueueFileIsWrittenOnlyWhenCounting) {
    {
        auto r = make();
        EXPECT_TRUE(r->isNewFile());
        EXPECT_TRUE(std::regex_match(r->installID(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
            << r->installID();
        EXPECT_EQ(Json::parse(fileText()), (Json{{"installId", r->installID()}, {"queue", Json::array()}}));
        const auto again = make();
        EXPECT_FALSE(again->isNewFile());
        EXPECT_EQ(again->installID(), r->installID());
    }
    const std::string off = dir_ / "off.json";
    const auto first = make(false, off), second = make(false, off);
    EXPECT_TRUE(first->isNewFile());
    EXPECT_NE(first->installID(), second->installID());
    EXPECT_FALSE(test::exists(off));

    // An unreadable file counts as new and is replaced.
    test::writeFile(file_, "{\"installId\":");
    const auto replaced = make();
    EXPECT_TRUE(replaced->isNewFile());
    EXPECT_EQ(onDisk().installId, replaced->installID());
}

TEST_F(UsageRecorderTest, TheQueueKeepsTheNewest500) {
    auto r = make();
    for (int i = 0; i < 501; ++i) count(*r, i);
    EXPECT_EQ(itemsOf(r->queued()), range(1, 501));
    EXPECT_EQ(itemsOf(onDisk().queue), range(1, 501));
    EXPECT_EQ(onDisk().lastActiveDay, 20254);
}

TEST_F(UsageRecorderTest, ABurstIsSentTogetherTwentySecondsAfterItsLastCount) {
    auto r = make();
    count(*r, 0);
    advance(*r, 5);
    count(*r, 1);
    advance(*r, 5);
    count(*r, 2);
    advance(*r, 19.5);
    EXPECT_TRUE(sender_.batches().empty());
    advance(*r, 0.5);
    const auto batches = sender_.batches();
    ASSERT_EQ(batches.size(), 1u);
    const UsageBatch& b = batches[0];
    EXPECT_EQ(itemsOf(b.events), range(0, 3));
    EXPECT_EQ(b.app, "KIVCLEAN");
    EXPECT_EQ(b.installId, r->installID());
    EXPECT_EQ(b.device, device_);
    EXPECT_TRUE(std::regex_match(b.batchId, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    EXPECT_TRUE(r->queued().empty());
    EXPECT_TRUE(onDisk().queue.empty());
    EXPECT_EQ(scheduler_->nextDue(), std::nullopt);  // nothing left waiting
}

TEST_F(UsageRecorderTest, BatchesOfAHundredAndARefusalDropsOnlyItsOwn) {
    sender_.script({Outcome::deliver, Outcome::refuse, Outcome::deliver});
    auto r = make();
    for (int i = 0; i < 250; ++i) count(*r, i);
    advance(*r, 20);
    const auto batches = sender_.batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(itemsOf(batches[0].events), range(0, 100));
    EXPECT_EQ(itemsOf(batches[1].events), range(100, 200));
    EXPECT_EQ(itemsOf(batches[2].events), range(200, 250));
    std::set<std::string> ids;
    for (const auto& b : batches) {
        ids.insert(b.batchId);
        EXPECT_EQ(b.installId, r->installID());
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_TRUE(r->queued().empty());
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[app] Usage counts refused (rejected with status 422); 100 dropped");
}

TEST_F(UsageRecorderTest, FailuresInARowHoldSendingBackLongerAndASuccessResetsThem) {
    sender_.script({Outcome::fail, Outcome::fail, Outcome::fail, Outcome::fail, Outcome::fail, Outcome::deliver,
                    Outcome::fail});
    auto r = make();
    count(*r, 0);
    advance(*r, 20);
    ASSERT_EQ(sender_.batches().size(), 1u);
    // Each try comes with the first tick after the wait, and not a moment before it.
    for (const double wait : {300.0, 900.0, 3600.0, 21600.0, 21600.0}) {
        const auto before = sender_.batches().size();
        advance(*r, wait - 1);
        r->tick();
        advance(*r, 0);
        EXPECT_EQ(sender_.batches().size(), before) << wait;
        advance(*r, 1);
        r->tick();
        advance(*r, 0);
        EXPECT_EQ(sender_.batches().size(), before + 1) << wait;
    }
    EXPECT_TRUE(r->queued().empty());  // the sixth try was delivered
    count(*r, 1);
    advance(*r, 20);
    EXPECT_EQ(r->queued().size(), 1u);

    std::vector<std::string> waits;
    for (const auto& line : logLines()) {
        static const std::regex pattern(R"(\[app\] Usage counts not sent, next try in (\d+) min: The network is down\.)");
        std::smatch m;
        if (std::regex_match(line, m, pattern)) waits.push_back(m[1]);
    }
    EXPECT_EQ(waits, (std::vector<std::string>{"5", "15", "60", "360", "360", "5"}));
}

TEST_F(UsageRecorderTest, ACountWhileHeldBackIsSavedButWaitsForTheHold) {
    sender_.script({Outcome::fail});
    auto r = make();
    count(*r, 0);
    advance(*r, 20);
    advance(*r, 60);
    count(*r, 1);
    EXPECT_EQ(itemsOf(onDisk().queue), range(0, 2));
    advance(*r, 200);  // the count's own send is due, but the hold is not over
    EXPECT_EQ(sender_.batches().size(), 1u);
    advance(*r, 40);
    r->tick();
    advance(*r, 0);
    ASSERT_EQ(sender_.batches().size(), 2u);
    EXPECT_EQ(itemsOf(sender_.batches()[1].events), range(0, 2));
}

TEST_F(UsageRecorderTest, AHeartbeatOnlyOnADayWithoutCounts) {
    auto r = make();
    r->tick();
    ASSERT_EQ(r->queued().size(), 1u);
    EXPECT_EQ(toJSON(r->queued()[0]), (Json{{"name", "app_heartbeat"}, {"at", "2025-06-15T00:00:00Z"}}));
    r->tick();
    EXPECT_EQ(r->queued().size(), 1u);

    advance(*r, 86400);  // the next day; the heartbeat went out meanwhile
    EXPECT_TRUE(r->queued().empty());
    r->record(UsageEvent::Name::appOpened);
    r->tick();
    ASSERT_EQ(r->queued().size(), 1u);
    EXPECT_EQ(r->queued()[0].name, UsageEvent::Name::appOpened);

    advance(*r, 86400);
    r->tick();
    ASSERT_EQ(r->queued().size(), 1u);
    EXPECT_EQ(r->queued()[0].name, UsageEvent::Name::appHeartbeat);
    EXPECT_EQ(onDisk().lastActiveDay, 20256);
}

TEST_F(UsageRecorderTest, SwitchedOffItEmptiesTheQueueKeepsTheIdAndRecordsNothing) {
    auto r = make();
    count(*r, 0);
    count(*r, 1);
    const std::string id = r->installID();
    r->setEnabled(false);
    EXPECT_FALSE(r->isEnabled());
    EXPECT_EQ(onDisk().installId, id);
    EXPECT_TRUE(onDisk().queue.empty());
    const std::string written = fileText();
    count(*r, 2);
    r->tick();
    advance(*r, 3600);
    EXPECT_TRUE(r->queued().empty());
    EXPECT_EQ(fileText(), written);
    EXPECT_TRUE(sender_.batches().empty());

    r->setEnabled(true);
    EXPECT_EQ(r->installID(), id);
    EXPECT_TRUE(r->queued().empty());
    count(*r, 3);
    advance(*r, 20);
    ASSERT_EQ(sender_.batches().size(), 1u);
    EXPECT_EQ(itemsOf(sender_.batches()[0].events), std::vector<std::int64_t>{3});
}

TEST_F(UsageRecorderTest, CountsRecordedDuringASendFollowInTheNextBatch) {
    auto r = make();
    for (int i = 0; i < 3; ++i) count(*r, i);
    sender_.hold();
    scheduler_->advance(Seconds(20));
    ASSERT_TRUE(r->isSending());
    count(*r, 3);
    count(*r, 4);
    EXPECT_EQ(itemsOf(onDisk().queue), range(0, 5));
    sender_.release();
    settle(*r);
    ASSERT_EQ(sender_.batches().size(), 2u);
    EXPECT_EQ(itemsOf(sender_.batches()[0].events), range(0, 3));
    EXPECT_EQ(itemsOf(sender_.batches()[1].events), range(3, 5));
    EXPECT_TRUE(onDisk().queue.empty());
    advance(*r, 20);  // the waiter wakes for the later counts and finds nothing left
    EXPECT_EQ(sender_.batches().size(), 2u);
}

TEST_F(UsageRecorderTest, ATrimDuringASendRemovesTheSentCountsByEquality) {
    auto r = make();
    for (int i = 0; i < 500; ++i) count(*r, i);
    sender_.hold();
    scheduler_->advance(Seconds(20));
    ASSERT_TRUE(r->isSending());
    for (int i = 500; i < 550; ++i) count(*r, i);  // pushes out counts 0 to 49, which are in the batch
    sender_.release();
    settle(*r);
    // Every count went out exactly once; none was lost to removing the wrong ones.
    std::vector<std::int64_t> sent;
    for (const auto& b : sender_.batches()) {
        const auto items = itemsOf(b.events);
        sent.insert(sent.end(), items.begin(), items.end());
    }
    EXPECT_EQ(sent, range(0, 550));
    EXPECT_EQ(itemsOf(sender_.batches().at(1).events), range(100, 200));
    EXPECT_TRUE(r->queued().empty());
}

TEST_F(UsageRecorderTest, SwitchingOffDuringASendStopsAfterThatBatch) {
    auto r = make();
    for (int i = 0; i < 250; ++i) count(*r, i);
    sender_.hold();
    scheduler_->advance(Seconds(20));
    ASSERT_TRUE(r->isSending());
    r->setEnabled(false);
    sender_.release();
    settle(*r);
    advance(*r, 3600);
    EXPECT_EQ(sender_.batches().size(), 1u);
    EXPECT_TRUE(r->queued().empty());
    EXPECT_TRUE(onDisk().queue.empty());
}

TEST_F(UsageRecorderTest, ASendThatEndsAfterTheRecorderIsGoneTouchesNothing) {
    auto r = make();
    count(*r, 0);
    sender_.hold();
    scheduler_->advance(Seconds(20));
    ASSERT_TRUE(r->isSending());
    r.reset();
    sender_.release();
    EXPECT_TRUE(scheduler_->awaitPost());
}

TEST_F(UsageRecorderTest, WaitingForSendsReturnsOnlyOnceTheSendOnThePoolHasEnded) {
    auto r = make();
    count(*r, 0);
    sender_.hold();
    scheduler_->advance(Seconds(20));
    ASSERT_TRUE(r->isSending());
    // Let go only a while after the wait has begun.
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sender_.release();
    });
    r->waitForSends();
    // The outcome is back on the scheduler already: the send is over.
    EXPECT_GE(scheduler_->runDue(), 1);
    EXPECT_FALSE(r->isSending());
    later.join();
    r->waitForSends();  // none out: returns at once
}

TEST_F(UsageRecorderTest, TheFileIsReplacedWholeAndAFailedWriteIsLoggedWhileCountingGoesOn) {
    auto r = make();
    count(*r, 0);
    r->flush();
    const std::string kept = dir_ / "kept";
    ASSERT_EQ(::link(file_.c_str(), kept.c_str()), 0);
    const std::string before = test::readFile(kept);
    count(*r, 1);
    r->flush();
    EXPECT_EQ(test::readFile(kept), before);  // a new file took the name; the old one is whole
    EXPECT_EQ(itemsOf(onDisk().queue), range(0, 2));
    EXPECT_EQ(test::entries(dir_.path()).size(), 2u);  // no temporary file left behind

    r.reset();
    // A queue file inside a regular file can never be written.
    const std::string blocked = test::writeFile(dir_ / "plain") + "/usage.json";
    auto stuck = make(true, blocked);
    stuck->flush();
    count(*stuck, 7);
    EXPECT_EQ(itemsOf(stuck->queued()), std::vector<std::int64_t>{7});
    stuck->flush();
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("[app] Usage counts not saved: Cannot write " + blocked)) << lines[1];
    advance(*stuck, 20);
    EXPECT_EQ(sender_.batches().size(), 1u);
    EXPECT_TRUE(stuck->queued().empty());
}

}  // namespace
}  // namespace kiv
