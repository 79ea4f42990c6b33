// The watch on new files, over real folders: what changed comes in sorted batches, each path once,
// a set time after the first change; folders that appear are watched at once; start, stop and
// release behave as the shell expects. The delay goes through a scheduler the test runs by hand,
// so nothing here sleeps; waits on other threads end after a minute so a fault fails, not hangs.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "ThreatEngine/ProtectionMonitor.h"
#include "ThreatTestSupport.h"

namespace kiv {
namespace {

using test::writeFile;

// Keeps every timed job until the test runs it; waits for one to come from the monitor's thread.
class HeldScheduler final : public Scheduler {
public:
    void post(std::function<void()> job) override { postAfter(Seconds(0), std::move(job)); }
    void postAfter(Seconds delay, std::function<void()> job) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            jobs_.push_back({delay, std::move(job)});
        }
        posted_.notify_all();
    }
    // The delay of the next job, once one is there; none when none came.
    std::optional<Seconds> awaitJob() {
        std::unique_lock<std::mutex> guard(lock_);
        if (!posted_.wait_for(guard, std::chrono::minutes(1), [this] { return !jobs_.empty(); })) return std::nullopt;
        return jobs_.front().delay;
    }
    std::size_t waiting() const {
        std::lock_guard<std::mutex> guard(lock_);
        return jobs_.size();
    }
    void runNext() {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> guard(lock_);
            job = std::move(jobs_.front().job);
            jobs_.pop_front();
        }
        job();
    }

private:
    struct Job {
        Seconds delay;
        std::function<void()> job;
    };
    mutable std::mutex lock_;
    std::condition_variable posted_;
    std::deque<Job> jobs_;
};

// The batches `onChange` was given, and the thread it ran on.
class Batches {
public:
    ProtectionMonitor::ChangeCallback callback(std::function<void()> also = nullptr) {
        return [this, also](const std::vector<std::string>& paths) {
            // First, so that whoever awaits the batch sees what `also` did.
            if (also) also();
            {
                std::lock_guard<std::mutex> guard(lock_);
                batches_.push_back(paths);
                threads_.push_back(std::this_thread::get_id());
            }
            arrived_.notify_all();
        };
    }
    std::optional<std::vector<std::string>> await(std::size_t number) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!arrived_.wait_for(guard, std::chrono::minutes(1), [&] { return batches_.size() >= number; }))
            return std::nullopt;
        return batches_[number - 1];
    }
    std::size_t count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return batches_.size();
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard<std::mutex> guard(lock_);
        return threads_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::string>> batches_;
    std::vector<std::thread::id> threads_;
};

struct MonitorFixture {
    test::TempDir dir{"kiv-monitor"};
    std::string watched = dir / "Downloads";
    std::shared_ptr<HeldScheduler> scheduler = std::make_shared<HeldScheduler>();
    Batches batches;

    MonitorFixture() { test::makeDirs(watched); }

    // Runs the delivery the first change scheduled and returns the batch it gave.
    std::vector<std::string> deliver(std::size_t number = 1) {
        const std::optional<Seconds> delay = scheduler->awaitJob();
        if (!delay) throw std::runtime_error("no delivery was scheduled");
        EXPECT_EQ(*delay, ProtectionMonitor::deliveryDelay);
        scheduler->runNext();
        std::optional<std::vector<std::string>> batch = batches.await(number);
        if (!batch) throw std::runtime_error("no batch came");
        return *batch;
    }
};

// The inotify instances this process holds.
int inotifyInstances() {
    int count = 0;
    for (const std::string& name : test::entries("/proc/self/fd")) {
        std::error_code error;
        count += std::filesystem::read_symlink("/proc/self/fd/" + name, error).string() == "anon_inode:inotify";
    }
    return count;
}

TEST(ProtectionMonitor, ABurstGivesOneSortedBatchWithEachPathOnce) {
    MonitorFixture m;
    ProtectionMonitor monitor({m.watched}, m.batches.callback(), m.scheduler);
    monitor.start();
    ASSERT_TRUE(monitor.isRunning());

    writeFile(m.watched + "/c.zip", "c");
    writeFile(m.watched + "/a.dmg", "a");
    writeFile(m.watched + "/b.pkg", "b");
    std::ofstream(m.watched + "/b.pkg", std::ios::app) << "more";
    std::ofstream(m.watched + "/b.pkg", std::ios::app) << "and more";

    EXPECT_EQ(m.deliver(), (std::vector<std::string>{m.watched + "/a.dmg", m.watched + "/b.pkg", m.watched + "/c.zip"}));
    EXPECT_EQ(m.scheduler->waiting(), 0u);
    // Called on the monitor's own thread.
    const std::vector<std::thread::id> threads = m.batches.threads();
    EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 0);

    // The next change opens a new batch.
    writeFile(m.watched + "/d", "d");
    EXPECT_EQ(m.deliver(2), (std::vector<std::string>{m.watched + "/d"}));
}

TEST(ProtectionMonitor, WatchesEveryFolderBelowAndEachOneThatAppears) {
    MonitorFixture m;
    std::string deep = m.watched;
    for (int i = 0; i < 40; ++i) deep += "/level" + std::to_string(i);
    test::makeDirs(deep);
    const std::string outside = m.dir / "outside";
    test::makeDirs(outside);
    std::filesystem::create_directory_symlink(outside, m.watched + "/link");
    const std::string arriving = m.dir / "Arriving.app";
    writeFile(arriving + "/Contents/MacOS/Arriving", "x");
    ProtectionMonitor monitor({m.watched}, m.batches.callback(), m.scheduler);
    monitor.start();
    EXPECT_EQ(monitor.watchedFolders(), 41u);

    writeFile(deep + "/bottom", "x");
    // A folder and a file made in it at once: the file comes before the folder's watch.
    writeFile(m.watched + "/new/inside", "x");
    // A bundle moved in from elsewhere, with what it holds.
    std::filesystem::rename(arriving, m.watched + "/Arriving.app");
    // Behind a link: not watched.
    writeFile(outside + "/behind-link", "x");

    const std::string app = m.watched + "/Arriving.app";
    EXPECT_EQ(m.deliver(), (std::vector<std::string>{app, app + "/Contents", app + "/Contents/MacOS",
                                                     app + "/Contents/MacOS/Arriving", deep + "/bottom",
                                                     m.watched + "/new", m.watched + "/new/inside"}));

    // What appeared is watched now, under its own name.
    writeFile(app + "/Contents/MacOS/later", "x");
    writeFile(m.watched + "/new/later", "x");
    EXPECT_EQ(m.deliver(2), (std::vector<std::string>{app + "/Contents/MacOS/later", m.watched + "/new/later"}));
}

TEST(ProtectionMonitor, FoldersRenamedOrMovedAwayAreFollowed) {
    MonitorFixture m;
    writeFile(m.watched + "/inner/file", "x");
    writeFile(m.watched + "/old/file", "x");
    ProtectionMonitor monitor({m.watched}, m.batches.callback(), m.scheduler);
    monitor.start();

    std::filesystem::rename(m.watched + "/inner", m.watched + "/renamed");
    writeFile(m.watched + "/renamed/after", "x");
    // Once moved away, what happens in it is none of the watch's business.
    std::filesystem::rename(m.watched + "/old", m.dir / "gone");
    writeFile(m.dir / "gone/after", "x");
    writeFile(m.watched + "/marker", "x");

    EXPECT_EQ(m.deliver(), (std::vector<std::string>{m.watched + "/inner", m.watched + "/marker", m.watched + "/old",
                                                     m.watched + "/renamed", m.watched + "/renamed/after",
                                                     m.watched + "/renamed/file"}));
}

TEST(ProtectionMonitor, StartsOnceStopsOnceAndCanStartAgain) {
    MonitorFixture m;
    const int before = inotifyInstances();
    ProtectionMonitor monitor({m.watched}, m.batches.callback(), m.scheduler);
    EXPECT_FALSE(monitor.isRunning());
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());

    writeFile(m.watched + "/before-start", "x");
    monitor.start();
    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(inotifyInstances(), before + 1);
    writeFile(m.watched + "/first", "x");
    EXPECT_EQ(m.deliver(), (std::vector<std::string>{m.watched + "/first"}));

    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(inotifyInstances(), before);
    monitor.stop();
    writeFile(m.watched + "/while-stopped", "x");

    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
    writeFile(m.watched + "/second", "x");
    EXPECT_EQ(m.deliver(2), (std::vector<std::string>{m.watched + "/second"}));
}

TEST(ProtectionMonitor, APathThatCannotBeWatchedLeavesItStopped) {
    MonitorFixture m;
    const std::string file = writeFile(m.dir / "file", "x");
    const int before = inotifyInstances();
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{m.watched, m.dir / "missing"}, std::vector<std::string>{file},
          std::vector<std::string>{}}) {
        ProtectionMonitor monitor(paths, m.batches.callback(), m.scheduler);
        monitor.start();
        EXPECT_FALSE(monitor.isRunning());
        EXPECT_EQ(monitor.watchedFolders(), 0u);
        EXPECT_EQ(inotifyInstances(), before);
    }
}

TEST(ProtectionMonitor, ChangesJustBeforeStopAreDeliveredOnce) {
    MonitorFixture m;
    ProtectionMonitor monitor({m.watched}, m.batches.callback(), m.scheduler);
    monitor.start();

    writeFile(m.watched + "/last", "x");
    monitor.stop();
    writeFile(m.watched + "/after-stop", "x");

    EXPECT_EQ(m.deliver(), (std::vector<std::string>{m.watched + "/last"}));
    EXPECT_EQ(m.scheduler->waiting(), 0u);
    EXPECT_EQ(m.batches.count(), 1u);
}

TEST(ProtectionMonitor, StopFromInsideOnChangeTakesEffectAtOnce) {
    test::HangGuard guard;
    MonitorFixture m;
    std::unique_ptr<ProtectionMonitor> monitor;
    bool runningAfterStop = true;
    monitor = std::make_unique<ProtectionMonitor>(std::vector<std::string>{m.watched}, m.batches.callback([&] {
        monitor->stop();
        runningAfterStop = monitor->isRunning();
    }),
                                                  m.scheduler);
    monitor->start();
    writeFile(m.watched + "/x", "x");

    EXPECT_EQ(m.deliver(), (std::vector<std::string>{m.watched + "/x"}));
    EXPECT_FALSE(runningAfterStop);
    EXPECT_FALSE(monitor->isRunning());
}

TEST(ProtectionMonitor, AScheduledDeliveryOutlivesTheMonitor) {
    MonitorFixture m;
    auto monitor = std::make_unique<ProtectionMonitor>(std::vector<std::string>{m.watched}, m.batches.callback(),
                                                       m.scheduler);
    monitor->start();
    writeFile(m.watched + "/x", "x");
    ASSERT_TRUE(m.scheduler->awaitJob());
    monitor.reset();

    m.scheduler->runNext();
    EXPECT_EQ(m.batches.await(1), (std::vector<std::string>{m.watched + "/x"}));
}

// The kernel drops changes once its queue is full and says so: every watched folder is named to
// be looked at again, and folders made meanwhile are watched and name their entries.
TEST(ProtectionMonitor, AFullQueueNamesTheWatchedFoldersAndWatchesNewOnes) {
    MonitorFixture m;
    test::makeDirs(m.watched + "/sub");
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false, release = false;
    ProtectionMonitor monitor({m.watched}, m.batches.callback([&] {
        // Holds the monitor's thread in the first batch while the queue fills up.
        std::unique_lock<std::mutex> guard(lock);
        if (inside) return;
        inside = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::minutes(1), [&] { return release; });
    }),
                              m.scheduler);
    monitor.start();
    writeFile(m.watched + "/first", "x");
    m.scheduler->awaitJob();
    m.scheduler->runNext();
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::minutes(1), [&] { return inside; }));
    }

    const int queued = std::stoi(test::readFile("/proc/sys/fs/inotify/max_queued_events"));
    for (int i = 0; i <= queued; ++i) {
        const std::string name = m.watched + "/sub/" + std::to_string(i);
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    writeFile(m.watched + "/made-in-overflow/inside", "x");
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    changed.notify_all();

    const std::vector<std::string> batch = m.deliver(2);
    for (const std::string& path :
         {m.watched, m.watched + "/sub", m.watched + "/made-in-overflow", m.watched + "/made-in-overflow/inside"})
        EXPECT_TRUE(std::binary_search(batch.begin(), batch.end(), path)) << path;

    writeFile(m.watched + "/made-in-overflow/later", "x");
    EXPECT_EQ(m.deliver(3), (std::vector<std::string>{m.watched + "/made-in-overflow/later"}));
}

}  // namespace
}  // namespace kiv
