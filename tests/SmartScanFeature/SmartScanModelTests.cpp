// The Smart Scan model over the Smart Scan engine: which parts each preset runs, the dates it
// hands on, when the summary is set and the shell told, and what a stopped, failed or abandoned
// scan leaves alone. The engine's children are stand-ins that say which part ran; one test runs
// the real junk engine over a fixture home.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>

#include "CleanerCore/Cancelled.h"
#include "PlatformKit/DateFormatter.h"
#include "PlatformKit/Trash.h"
#include "PlatformKit/UserDefaults.h"
#include "RulesKit/BundledRulePack.h"
#include "SafetyKit/ProtectedPaths.h"
#include "SafetyKit/RemovalGate.h"
#include "SmartScanFeature/SmartScanModel.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Preset = SmartScanModel::Preset;

ScanItem item(const std::string& path, const std::string& rule, std::int64_t bytes = 100) {
    return ScanItem(path, std::nullopt, std::nullopt, bytes, SafetyLevel::safe, RemovalMethod::trash, Privilege::user,
                    rule, "/anchor", "why");
}

ScanResult oneCategory(const std::string& id, const std::string& path, Date at) {
    return ScanResult{{ScanCategory{id, id, "symbol", "", {ScanGroup{id, id, std::nullopt, {item(path, id)}}},
                                    std::nullopt, std::nullopt}},
                      at};
}

// Counts the jobs posted to the manual scheduler, so a test can stop between two of them.
class CountingScheduler final : public Scheduler {
public:
    explicit CountingScheduler(test::ManualScheduler& inner) : inner_(inner) {}
    void post(std::function<void()> job) override {
        inner_.post(std::move(job));
        std::lock_guard g(lock_);
        ++posts_;
        changed_.notify_all();
    }
    void postAfter(Seconds delay, std::function<void()> job) override { inner_.postAfter(delay, std::move(job)); }
    bool waitForPosts(int n) {
        std::unique_lock g(lock_);
        return changed_.wait_for(g, std::chrono::minutes(1), [&] { return posts_ >= n; });
    }

private:
    test::ManualScheduler& inner_;
    std::mutex lock_;
    std::condition_variable changed_;
    int posts_ = 0;
};

class SmartScanModelTest : public ::testing::Test {
protected:
    test::ManualScheduler manual;
    std::shared_ptr<CountingScheduler> main = std::make_shared<CountingScheduler>(manual);
    std::shared_ptr<platform::InMemoryUserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
    SettingsStore settings{defaults};
    // Set by a test to hold the junk scan until it is released, or to make it fail.
    std::shared_future<void> junkGate;
    std::optional<std::string> junkFailure;
    std::atomic<int> junkScans{0};
    std::mutex junkLock;
    std::condition_variable junkStarted;

    // Runs the scan's first main-thread jobs until the engine has started junk scan number n.
    void awaitJunkScans(int n) {
        std::unique_lock g(junkLock);
        while (junkScans < n) {
            g.unlock();
            manual.runDue();
            g.lock();
            junkStarted.wait_for(g, std::chrono::milliseconds(10), [&] { return junkScans >= n; });
        }
    }
    std::shared_ptr<SmartScanModel> model;
    std::vector<SmartScanResult> finished;

    SmartScanModelTest() {
        settings.checkAppUpdates.set(false);
        std::promise<void> open;
        open.set_value();
        junkGate = open.get_future().share();
    }

    std::shared_ptr<const SmartScanEngine> engine() {
        const Date at = manual.now();
        SmartScanEngine::Operations ops;
        ops.junkScan = [this, at](const ScanContext&, const ProgressCallback&, const CancellationFlag& cancel) {
            {
                std::lock_guard g(junkLock);
                ++junkScans;
            }
            junkStarted.notify_all();
            junkGate.wait();
            if (junkFailure) throw std::runtime_error(*junkFailure);
            throwIfCancelled(cancel);
            return oneCategory("caches", "/h/Library/Caches/a", at);
        };
        ops.catalogue = [](const ScanContext&, const CancellationFlag&) { return std::vector<InstalledApp>{}; };
        ops.leftovers = [at](const ScanContext&, const std::vector<InstalledApp>&) {
            return oneCategory("leftovers", "/h/Library/Application Support/gone", at);
        };
        ops.filesScan = [at](const ScanContext&, ClutterParts, const ProgressCallback&, CancellationFlag&) {
            return oneCategory("large", "/h/big.iso", at);
        };
        ops.threatScan = [at](const ScanContext&, const ThreatScanOptions&, const CancellationFlag&) {
            return oneCategory("threats", "/h/Library/LaunchAgents/bad.plist", at);
        };
        ops.installedApps = [](const ScanContext&) { return std::vector<InstalledApp>{}; };
        ops.checkUpdates = [](const std::vector<InstalledApp>&) { return std::vector<AppUpdate>{}; };
        ops.clean = [](const ItemsToClean&, const ProgressCallback&, const CancellationFlag&) {
            return CleanReport{};
        };
        ops.executableExists = [](const std::string&) { return true; };
        ops.clock = manual.clock();
        return std::make_shared<SmartScanEngine>(ops);
    }

    FeatureServices services() {
        FeatureServices s;
        s.makeContext = [] { return ScanContext{Locations{"/h", "/", 0}}; };
        s.hasFullDiskAccess = [] { return true; };
        return s;
    }

    void makeModel() {
        model = SmartScanModel::make(engine(), services(), settings, main);
        model->onFinished = [this](const SmartScanResult& r) {
            ASSERT_TRUE(model && model->summary());
            EXPECT_EQ(*model->summary(), r);
            finished.push_back(r);
        };
    }

    ScanFlowModel& flow() { return *model->flow(); }

    // Runs the main scheduler until the flow has left scanning.
    void settle(ScanFlowModel& f) {
        while (f.phase() == ScanFlowModel::scanning) ASSERT_TRUE(manual.awaitPost());
        manual.runDue();
    }

    // Which parts the last summary holds.
    std::int64_t ran() const {
        const auto& s = *model->summary();
        std::int64_t out = 0;
        if (s.junk) out |= SmartScanParts::junk;
        if (s.leftovers) out |= SmartScanParts::apps;
        if (s.speedTasks) out |= SmartScanParts::speed;
        if (s.files) out |= SmartScanParts::files;
        if (s.threats) out |= SmartScanParts::threats;
        if (s.updates) out |= SmartScanParts::updates;
        return out;
    }
};

TEST_F(SmartScanModelTest, EachPresetRunsItsPartsWithTheSwitchesAsTheyAre) {
    using P = SmartScanParts;
    struct Case {
        Preset preset;
        bool switches;  // all six Smart Scan switches
        bool updates;   // checkAppUpdates
        std::int64_t parts;
    };
    const Case cases[] = {
        {Preset::mine, true, true, P::all},
        {Preset::mine, true, false, P::all & ~P::updates},
        {Preset::mine, false, true, 0},
        {Preset::quick, false, false, P::junk},
        {Preset::quick, true, true, P::junk},
        {Preset::security, false, false, P::threats},
        {Preset::tuneUp, false, true, P::apps | P::speed | P::updates},
        {Preset::tuneUp, true, false, P::apps | P::speed},
    };
    makeModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(SmartScanModel::rawValue(c.preset)) + (c.switches ? " on" : " off") +
                     (c.updates ? " updates" : ""));
        for (auto* s : {&settings.smartScanJunk, &settings.smartScanApps, &settings.smartScanSpeed,
                        &settings.smartScanFiles, &settings.smartScanThreats, &settings.smartScanUpdates})
            s->set(c.switches);
        settings.checkAppUpdates.set(c.updates);
        // Set just before the scan, and so in force for it.
        model->setPreset(c.preset);
        flow().scan();
        settle(flow());
        ASSERT_EQ(flow().phase(), ScanFlowModel::review);
        EXPECT_EQ(ran(), c.parts);
        EXPECT_EQ(SmartScanModel::parts(c.preset, settings).rawValue, c.parts);
    }
    EXPECT_EQ(finished.size(), std::size(cases));
}

TEST_F(SmartScanModelTest, TheFlowOffersOnlyJunkAndLeftoversWhileTheSummaryKeepsEverything) {
    makeModel();
    model->setPreset(Preset::security);
    flow().scan();
    settle(flow());
    EXPECT_TRUE(flow().result().categories.empty());
    EXPECT_EQ(model->summary()->threatCount(), 1);

    model->setPreset(Preset::mine);
    flow().scan();
    settle(flow());
    std::vector<std::string> ids;
    for (const auto& c : flow().result().categories) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"caches", "leftovers"}));
    EXPECT_TRUE(model->summary()->files && model->summary()->threats);
}

TEST_F(SmartScanModelTest, TheLastRunMapHoldsOnlyTheKindsThatRan) {
    settings.recordRun("freeMemory", manual.now());
    settings.recordRun("reindexSpotlight", dateFromSeconds(5));
    const auto runs = SmartScanModel::lastRun(settings);
    EXPECT_EQ(runs, (SmartScanEngine::LastRun{{SpeedTask::Kind::freeMemory, manual.now()},
                                               {SpeedTask::Kind::reindexSpotlight, dateFromSeconds(5)}}));
    // Handed to the engine: free memory ran today, so it is not due.
    makeModel();
    model->setPreset(Preset::tuneUp);
    flow().scan();
    settle(flow());
    for (const auto& task : *model->summary()->speedTasks) EXPECT_NE(task.kind, SpeedTask::Kind::freeMemory);
    EXPECT_FALSE(model->summary()->speedTasks->empty());
}

TEST_F(SmartScanModelTest, OnlyASuccessfulScanSetsTheSummaryAndTellsTheShell) {
    makeModel();
    flow().scan();
    settle(flow());
    ASSERT_EQ(finished.size(), 1u);
    const SmartScanResult first = *model->summary();

    // Failed.
    junkFailure = "disk gone";
    flow().scan();
    settle(flow());
    EXPECT_EQ(flow().phase().kind, ScanFlowModel::Phase::Kind::failed);
    junkFailure.reset();

    // Stopped while the engine runs.
    std::promise<void> held;
    junkGate = held.get_future().share();
    const int before = junkScans;
    flow().scan();
    awaitJunkScans(before + 1);
    flow().cancel();
    held.set_value();
    // The engine ends on its worker, reading this fixture's clock; the worker's last job holds the
    // flow until it has run, so once the flow is held by the model alone the worker is done.
    while (model->flow().use_count() > 1) ASSERT_TRUE(manual.awaitPost());
    manual.runDue();
    EXPECT_EQ(flow().phase(), ScanFlowModel::start);

    // Going back to the start and cleaning leave it too.
    flow().backToStart();
    manual.runDue();
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_EQ(*model->summary(), first);
}

TEST_F(SmartScanModelTest, AStopAfterTheEngineReturnedKeepsTheResultFromTheSummary) {
    std::promise<void> held;
    junkGate = held.get_future().share();
    makeModel();
    flow().scan();
    // The scan's context, then the read of the preset and the settings, which the worker awaits.
    ASSERT_TRUE(main->waitForPosts(2));
    manual.runDue();
    // Only now may the engine end, so its jobs cannot slip into the run above.
    held.set_value();
    // The summary's job, then the flow's outcome: both queued, neither run.
    ASSERT_TRUE(main->waitForPosts(4));
    flow().cancel();
    manual.runDue();
    EXPECT_EQ(flow().phase(), ScanFlowModel::start);
    EXPECT_FALSE(model->summary());
    EXPECT_TRUE(finished.empty());
}

TEST_F(SmartScanModelTest, AModelReleasedMidScanDoesNothing) {
    std::promise<void> held;
    junkGate = held.get_future().share();
    makeModel();
    auto calls = std::make_shared<int>(0);
    model->onFinished = [calls](const SmartScanResult&) { ++*calls; };
    std::weak_ptr<ScanFlowModel> flowLeft = model->flow();
    model->flow()->scan();
    awaitJunkScans(1);
    std::weak_ptr<SmartScanModel> left = model;
    model.reset();
    EXPECT_TRUE(left.expired());
    held.set_value();
    while (!flowLeft.expired()) ASSERT_TRUE(manual.awaitPost());
    EXPECT_EQ(*calls, 0);
}

TEST(SmartScanPreset, RawValuesRoundTrip) {
    std::vector<std::string> raws;
    for (const Preset p : SmartScanModel::allPresets) {
        raws.emplace_back(SmartScanModel::rawValue(p));
        EXPECT_EQ(SmartScanModel::presetFromRaw(raws.back()), p);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"My Checks", "Quick", "Security", "Tune-Up"}));
    EXPECT_FALSE(SmartScanModel::presetFromRaw("quick"));
}

// The real junk engine over a fixture home: the summary and the flow hold what it found, and a
// clean moves it to the home's Trash.
TEST(SmartScanModelRealEngine, ScansAndCleansAFixtureHome) {
    test::TempDir root{"kiv-smartscan-model"};
    const std::string home = root / "Users/kim";
    const auto uid = static_cast<std::uint32_t>(::geteuid());
    const Locations locations{home, root.path(), uid};
    test::writeFile(home + "/Library/Caches/com.example.app/blob", std::string(40000, 'c'));
    test::makeDirs(home + "/Documents");
    auto gate = std::make_shared<RemovalGate>(ProtectedPaths(locations), false, nullptr,
                                              std::make_shared<platform::UserTrash>(home, uid));
    auto cleaner = std::make_shared<ItemCleaner>(gate, nullptr, uid);
    auto rules = std::make_shared<RulePackStore>(BundledRulePack::pack(), root / "none/rules.signed.json", 100, "");
    auto lookup = std::make_shared<platform::FakeAppLookup>();
    JunkServices junkServices{std::make_shared<AppNames>(lookup),
                              platform::makeDateFormatter("en_US", platform::makeTimeZone("UTC"))};
    auto junk = std::make_shared<JunkEngine>(rules, cleaner, [] { return std::vector<VolumeInfo>{}; }, locations,
                                             junkServices);
    auto apps = std::make_shared<AppsEngine>(cleaner, "com.kiv.tidewell.mac",
                                             AppsEngine::Platform{std::make_shared<AppNames>(lookup), {}, {}});
    auto engine = std::make_shared<SmartScanEngine>(junk, apps, std::make_shared<ClutterEngine>(cleaner, nullptr),
                                                    nullptr, nullptr);
    auto main = std::make_shared<test::ManualScheduler>();
    SettingsStore settings{std::make_shared<platform::InMemoryUserDefaults>()};
    settings.checkAppUpdates.set(false);
    FeatureServices services;
    services.makeContext = [locations] { return ScanContext{locations, true, {}, {}, {}}; };
    auto model = SmartScanModel::make(engine, services, settings, main);
    model->setPreset(Preset::quick);
    model->flow()->scan();
    while (model->flow()->phase() == ScanFlowModel::scanning) ASSERT_TRUE(main->awaitPost());
    ASSERT_EQ(model->flow()->phase(), ScanFlowModel::review) << model->flow()->phase().message;
    ASSERT_TRUE(model->summary() && model->summary()->junk);
    EXPECT_EQ(model->flow()->result().items(), model->summary()->junk->items());
    const auto chosen = model->flow()->selectedItems();
    ASSERT_FALSE(chosen.empty());
    model->flow()->clean();
    while (model->flow()->phase() == ScanFlowModel::cleaning) ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(model->flow()->report().results.size(), chosen.size());
    // A cache folder is emptied in place.
    EXPECT_FALSE(test::exists(home + "/Library/Caches/com.example.app/blob"));
}

}  // namespace
}  // namespace kiv
