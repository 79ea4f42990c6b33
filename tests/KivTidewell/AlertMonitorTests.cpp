// The alert monitor over a real object graph in a fixture home, with measurements handed in, a
// clock moved by hand and a centre that records what it is given; the Trash is watched for real.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "KivTidewell/AlertMonitor.h"
#include "KivTidewell/AppEnvironment.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/ManualScheduler.h"
#include "ThreatEngine/ProtectionMonitor.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Shown = std::vector<std::pair<std::string, std::string>>;  // title, body

// Tests change the plain members to decide what the next measurement returns, then call the
// monitor and look at what the centre recorded. Time moves only through main_, whose clock the
// whole graph shares. Results of measurements come back as jobs posted to main_, so a test must
// wait for them before it looks.
class AlertMonitorTest : public ::testing::Test {
protected:
    AlertMonitorTest() {
        test::makeDirs(home_ + "/.Trash");
        AppFacilities f;
        f.main = main_;
        f.clock = main_->clock();
        f.locations = Locations(home_, dir_ / "system", ::getuid());
        f.bundlePath = dir_ / "Kiv Tidewell.app";
        f.notificationCenter = center_;
        f.defaults = defaults_;
        // A file address inside the temporary folder keeps the rules download off the network.
        f.rulesAddress = "file://" + (dir_ / "no-rules.json");
        env_ = AppEnvironment::make(f);
        // The probes capture this and read the members when they are called, so a value set after
        // monitor() still counts at the next check. The read counters are atomic because a
        // measurement may run on another thread.
        probes_.space = [this](const std::string&) { ++spaceReads_; return space_; };
        probes_.volumes = [this] { return volumes_; };
        probes_.folderSize = [this](const std::string&) { return trashSize_; };
        probes_.bluetooth = [this] { return devices_; };
        probes_.memory = [this] { ++memoryReads_; return snapshot_; };
        probes_.topApps = [this](int) { return topApps_; };
        probes_.physicalMemory = [this] { return physical_; };
        probes_.runningApps = [this] { return running_; };
        probes_.hungApps = [this](const std::vector<AlertMonitor::RunningApp>&) { return hung_; };
        probes_.accessibilityTrusted = [] { return true; };
        probes_.fullDiskAccess = [this] { return fullDiskAccess_; };
        // Only the switch under test is on.
        auto& s = env_->settings();
        // threatAlert and driveConnectedAlert are not in this list and keep their defaults: tests
        // below see threat alerts without switching them on, and must switch the drive alert on.
        for (auto* flag : {&s.lowDiskAlert, &s.trashAlert, &s.externalDriveFullAlert, &s.bluetoothBatteryAlert,
                           &s.smartScanReminder, &s.backgroundScan, &s.heavyMemoryAlert, &s.chromeMemoryAlert,
                           &s.notRespondingAlert, &s.protectionMonitor, &s.appTrashAlert})
            flag->set(false);
    }
    // A usage batch the graph started sending on the pool must not outlive the test.
    void TearDown() override { env_->usage().waitForSends(); }
    std::shared_ptr<AlertMonitor> monitor() { return AlertMonitor::make(env_, probes_); }
    // What was shown since the last call; the throttle is forgotten too.
    Shown shown() {
        // Alerts still queued on the main scheduler have to run first, or they would be missed now
        // and turn up in the next call.
        main_->runDue();
        Shown out;
        for (const auto& r : center_->added) out.emplace_back(r.title, r.body);
        center_->added.clear();
        // Forgetting the times lets the next alert of the same kind through at once. Tests about
        // the throttle itself must therefore read center_->added directly and not call this in
        // between.
        defaults_->remove("alertTimes");
        return out;
    }

    // Declaration order matters: home_ is built from dir_, and members are destroyed in reverse,
    // so env_ gives up its graph before the temporary folder object goes.
    test::TempDir dir_{"kiv-alerts"};
    std::string home_ = dir_ / "home";
    std::shared_ptr<test::ManualScheduler> main_ = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<platform::FakeNotificationCenter> center_ = std::make_shared<platform::FakeNotificationCenter>();
    std::shared_ptr<platform::InMemoryUserDefaults> defaults_ = std::make_shared<platform::InMemoryUserDefaults>();
    std::shared_ptr<AppEnvironment> env_;
    AlertMonitor::Probes probes_;
    std::atomic<int> spaceReads_ = 0, memoryReads_ = 0;
    std::optional<VolumeSpace> space_ = VolumeSpace(100000000000, 50000000000, 50000000000);
    std::vector<VolumeInfo> volumes_;
    std::int64_t trashSize_ = 0;
    std::vector<BluetoothDevice> devices_;
    MemorySnapshot snapshot_;
    std::vector<AppMemoryUse> topApps_;
    std::int64_t physical_ = 8000000000;
    std::vector<AlertMonitor::RunningApp> running_;
    std::set<std::int32_t> hung_;
    bool fullDiskAccess_ = false;
};

TEST_F(AlertMonitorTest, SlowChecksAtStartAndEvery600QuickOnesFrom120EachOnlyWithItsSwitch) {
    auto& s = env_->settings();
    s.lowDiskAlert.set(true);
    s.heavyMemoryAlert.set(true);
    auto m = monitor();
    m->start();
    // The usage count of the start may be posted before the check's own job comes back.
    while (spaceReads_ < 1) ASSERT_TRUE(main_->awaitPost());
    EXPECT_EQ(spaceReads_, 1);
    main_->advance(Seconds(119));
    // The start runs the slow check at once but not the quick one, which first comes at 120 s.
    EXPECT_EQ(memoryReads_, 0);
    main_->advance(Seconds(1));
    // Other jobs of the graph (the usage send, the database) may post before the check.
    while (memoryReads_ < 1) ASSERT_TRUE(main_->awaitPost());
    EXPECT_EQ(memoryReads_, 1);
    // The switch is off when the slow check falls due at 600 s, so spaceReads_ stays at 1. The
    // quick checks bring memoryReads_ from 1 to 5.
    s.lowDiskAlert.set(false);
    main_->advance(Seconds(480));  // quick checks at 240, 360, 480 and 600 s
    // The loop also ends when awaitPost() gives up, so a missing read fails the check below
    // instead of hanging the test.
    while (memoryReads_ < 5 && main_->awaitPost()) {
    }
    EXPECT_EQ(memoryReads_, 5);
    EXPECT_EQ(spaceReads_, 1);
    s.lowDiskAlert.set(true);
    main_->advance(Seconds(600));
    while (spaceReads_ < 2 && main_->awaitPost()) {
    }
    // Switched on again, the check reads the space at 1200 s, so a slow check that came while its
    // switch was off did not end the series.
    EXPECT_EQ(spaceReads_, 2);
}

TEST_F(AlertMonitorTest, TheTrashIsWatchedOnlyWithAccessAndTriedAgainAtEachSlowCheck) {
    auto m = monitor();
    m->start();
    EXPECT_FALSE(m->hasTrashWatcher());
    // Granting access has no effect by itself. The next slow check, at 600 s, is what tries the
    // watcher again.
    fullDiskAccess_ = true;
    main_->advance(Seconds(599));
    EXPECT_FALSE(m->hasTrashWatcher());
    main_->advance(Seconds(1));
    EXPECT_TRUE(m->hasTrashWatcher());
}

TEST_F(AlertMonitorTest, TheProtectionWatchFollowsItsSettingAndIgnoresTheSameValue) {
    test::makeDirs(home_ + "/Downloads");
    auto& setting = env_->settings().protectionMonitor;
    auto m = monitor();
    m->start();
    main_->runDue();
    EXPECT_FALSE(m->hasProtectionWatch());
    setting.set(true);
    main_->runDue();
    const auto* first = m->protection();
    ASSERT_TRUE(first);
    // Only Downloads was made above, and one folder is watched.
    EXPECT_EQ(first->watchedFolders(), 1u);
    setting.set(true);
    main_->runDue();
    // The same address shows that setting an equal value neither stops nor rebuilds the watch.
    // first must not be used once the setting goes off, since the watch it points to is gone.
    EXPECT_EQ(m->protection(), first);
    setting.set(false);
    main_->runDue();
    EXPECT_FALSE(m->hasProtectionWatch());
    setting.set(true);
    main_->runDue();
    EXPECT_TRUE(m->hasProtectionWatch());
}

TEST_F(AlertMonitorTest, SlowChecksAlertAtTheirThresholdsWithTheirTexts) {
    // The same figure is given for both available values of the space, so it makes no difference
    // which of them the monitor reads.
    auto external = [](std::string name, std::int64_t total, std::int64_t available) {
        VolumeInfo v;
        v.path = "/Volumes/" + name;
        v.name = name;
        v.space = VolumeSpace(total, available, available);
        return v;
    };
    struct Case {
        const char* name;
        std::function<void()> setup;
        Shown expected;
    };
    auto& s = env_->settings();
    // The cases build on each other: settings and values stay as the last case left them, so their
    // order matters. Both thresholds are strict: exactly 10000000000 bytes free and exactly
    // 5000000000 in the Trash stay quiet, and one byte past either alerts. INT64_MAX / 10
    // gigabytes does not fit in 64 bits as bytes, and must still act as a huge limit and not wrap
    // round.
    const Case cases[] = {
        {"low disk at the threshold",
         [&] { s.lowDiskAlert.set(true); space_ = VolumeSpace(100000000000, 10000000000, 10000000000); }, {}},
        {"low disk below it", [&] { space_ = VolumeSpace(100000000000, 9999999999, 9999999999); },
         {{"Your Mac is low on space", "10 GB free. Open Kiv Tidewell to see what takes the space."}}},
        {"a huge setting means always below",
         [&] { s.lowDiskGigabytes.set(INT64_MAX / 10); space_ = VolumeSpace(100000000000, 50000000000, 50000000000); },
         {{"Your Mac is low on space", "50 GB free. Open Kiv Tidewell to see what takes the space."}}},
        {"the Trash at its threshold",
         [&] { s.lowDiskAlert.set(false); s.trashAlert.set(true); fullDiskAccess_ = true; trashSize_ = 5000000000; }, {}},
        {"the Trash above it", [&] { trashSize_ = 5000000001; },
         {{"The Trash holds 5 GB", "Empty it from the menu bar icon to get the space back."}}},
        {"a huge Trash setting is never reached", [&] { s.trashGigabytes.set(INT64_MAX / 10); trashSize_ = INT64_MAX; }, {}},
        {"full drives: exactly 5 %, total 0, startup, internal and read-only left out",
         [&] {
             s.trashAlert.set(false);
             s.externalDriveFullAlert.set(true);
             auto root = external("Root", 1000, 1), internal = external("Inside", 1000, 1), readOnly = external("Disc", 1000, 1);
             // These three have 1 of 1000 bytes free, far below 5 %, so nothing but the flag set
             // on each keeps it quiet.
             root.isRoot = true;
             internal.isInternal = true;
             readOnly.isReadOnly = true;
             // 50000000 of 1000000000 is exactly 5 % and stays quiet; one byte less alerts. A
             // total of 0 has no percentage and must not alert.
             volumes_ = {external("Five", 1000000000, 50000000), external("Zero", 0, 0), root, internal, readOnly,
                         external("Almost", 1000000000, 49999999)};
         },
         {{"Almost is almost full", "50 MB free. The Storage Map shows what takes the space."}}},
        {"batteries at 15, 16 and none",
         [&] {
             s.externalDriveFullAlert.set(false);
             s.bluetoothBatteryAlert.set(true);
             // The limit includes 15, and a device without a reading is passed over.
             devices_ = {{"Mouse", 15, {}}, {"Keys", 16, {}}, {"Pad", std::nullopt, {}}};
         },
         {{"Mouse needs charging", "15% battery left."}}},
    };
    auto m = monitor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        // The slow check is called directly. The monitor was never started, so no timer adds a
        // check of its own.
        m->check();
        // Other jobs of the check (rules, usage) can come back first: every measurement is awaited.
        do ASSERT_TRUE(main_->awaitPost());
        while (m->measuring() > 0);
        EXPECT_EQ(shown(), c.expected);
    }
}

TEST_F(AlertMonitorTest, TheReminderComesAfterSevenWholeDaysAndAWeekApart) {
    auto& s = env_->settings();
    s.smartScanReminder.set(true);
    auto m = monitor();
    const Date now = main_->now();
    s.setLastSmartScan(now - Seconds(7 * 86400));
    // The last scan is old enough here, so the missing onboarding alone holds the reminder back.
    m->check();
    EXPECT_EQ(shown(), Shown{}) << "before onboarding";
    s.hasCompletedOnboarding.set(true);
    s.setLastSmartScan(now - Seconds(6.9 * 86400));
    m->check();
    EXPECT_EQ(shown(), Shown{});
    s.setLastSmartScan(now - Seconds(7 * 86400));
    m->remindSmartScan();
    main_->runDue();
    // Read straight from the centre, because shown() would clear the throttle that the next steps
    // measure.
    ASSERT_EQ(center_->added.size(), 1u);
    EXPECT_EQ(center_->added[0].body,
              "Your last one was 7 days ago. It takes a minute or two, and nothing is removed until you choose.");
    // 604799 s is one second short of seven days, so the second reminder waits for the next step.
    // The last scan is long overdue by then, which leaves the throttle as the one thing holding it
    // back.
    main_->advance(Seconds(604799));
    m->remindSmartScan();
    main_->runDue();
    EXPECT_EQ(center_->added.size(), 1u);
    main_->advance(Seconds(1));
    m->remindSmartScan();
    main_->runDue();
    EXPECT_EQ(center_->added.size(), 2u);
}

TEST_F(AlertMonitorTest, OneDailyCheckRunsAtATimeAfterOnboardingAndAtMostOnceADay) {
    auto& s = env_->settings();
    s.backgroundScan.set(true);
    auto m = monitor();
    m->check();
    EXPECT_FALSE(m->isCheckingThreats()) << "before onboarding";
    s.hasCompletedOnboarding.set(true);
    m->check();
    ASSERT_TRUE(m->isCheckingThreats());
    // While it runs, neither the next slow check nor a direct start begins another.
    m->check();
    m->startDailyMalwareCheck();
    EXPECT_TRUE(m->isCheckingThreats());
    while (m->isCheckingThreats() && main_->awaitPost()) main_->runDue();
    ASSERT_FALSE(m->isCheckingThreats());
    // The hand-moved clock has not advanced since the check began, so the recorded time must equal
    // now exactly.
    EXPECT_EQ(s.lastThreatScan(), main_->now());
    EXPECT_EQ(s.threatsFound(), 0);
    EXPECT_EQ(shown(), Shown{}) << "nothing found, nothing told";

    // A day is 86400 s from the recorded scan: one second less starts nothing, the full day does.
    main_->advance(Seconds(86399));
    m->check();
    EXPECT_FALSE(m->isCheckingThreats());
    main_->advance(Seconds(1));
    m->check();
    EXPECT_TRUE(m->isCheckingThreats());
    while (m->isCheckingThreats() && main_->awaitPost()) main_->runDue();
    EXPECT_EQ(s.lastThreatScan(), main_->now());
}

TEST_F(AlertMonitorTest, EventAndQuickCheckAlertsWithTheirTexts) {
    auto& s = env_->settings();
    auto m = monitor();
    // The path is built before title is moved from; the other way round it could lose its last
    // part.
    auto item = [](std::string title) {
        ScanItem i;
        i.path = "/Users/u/Downloads/" + title;
        i.title = std::move(title);
        return i;
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        Shown expected;
    };
    // The post functions get their values directly, without a probe. The memory and Chrome
    // switches are still off from the fixture and their alerts appear all the same, so those
    // switches are looked at before measuring and not here. threatAlert is different:
    // postDailyThreats and postThreatsArrived obey it themselves. It stays off after its case,
    // which is why the threat cases come first.
    const Case cases[] = {
        {"no threats", [&] { m->postDailyThreats(0); }, {}},
        {"a failed scan", [&] { m->postDailyThreats(std::nullopt); }, {}},
        {"one threat", [&] { m->postDailyThreats(1); },
         {{"Kiv Tidewell found 1 threat", "The daily malware check found a known threat. Click to review and remove it."}}},
        {"three threats", [&] { m->postDailyThreats(3); },
         {{"Kiv Tidewell found 3 threats",
           "The daily malware check found known threats. Click to review and remove them."}}},
        {"a batch of three", [&] { m->postThreatsArrived({item("T"), item("U"), item("V")}); },
         {{"A known threat arrived on your Mac",
           "T and 2 more matches a known threat. Click to review and remove it in Protection."}}},
        {"threat alerts off",
         [&] { s.threatAlert.set(false); m->postDailyThreats(3); m->postThreatsArrived({item("T")}); }, {}},
        {"warning with exactly 2000000000 of swap",
         [&] { m->postMemory(MemorySnapshot{.swapUsed = 2000000000, .pressure = MemoryPressure::warning}, {}, 0); }, {}},
        {"critical", [&] { m->postMemory(MemorySnapshot{.pressure = MemoryPressure::critical}, {}, 0); },
         {{"Your Mac is short of memory", "Apps may slow down. Quit the ones you aren't using, or click to free up memory."}}},
        {"the first Chrome decides",
         [&] {
             // For 8000000000 bytes of memory the limit is 2000000000, and the first Chrome in the
             // list uses exactly that, which is not above it. The second one is far over but is
             // not considered.
             AppMemoryUse small{.bundlePath = "/Applications/Google Chrome.app", .bytes = 2000000000};
             AppMemoryUse big{.bundlePath = "/Users/u/Applications/Google Chrome.app", .bytes = 9000000000};
             m->postMemory(std::nullopt, {small, big}, 8000000000);
         },
         {}},
        {"Chrome above a quarter",
         [&] {
             // A quarter of 17179869184 is 4294967296, so Chrome is one byte over. The larger app
             // ahead of it in the list is skipped because it is not Chrome.
             AppMemoryUse other{.bundlePath = "/Applications/Notes.app", .bytes = 9000000000};
             AppMemoryUse chrome{.bundlePath = "/Applications/Google Chrome.app", .bytes = 4294967297};
             m->postMemory(std::nullopt, {other, chrome}, 17179869184);
         },
         {{"Google Chrome is using 4 GB of memory", "Closing tabs you don't need gives the memory back."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(shown(), c.expected);
    }
    // The limit is a quarter of the memory but at least 2000000000: a quarter of 4000000000 would
    // be 1000000000, so the floor applies. At 8000000000 both give the same figure.
    EXPECT_EQ(AlertMonitor::chromeLimit(4000000000), 2000000000);
    EXPECT_EQ(AlertMonitor::chromeLimit(8000000000), 2000000000);
    EXPECT_EQ(AlertMonitor::chromeLimit(17179869184), 4294967296);
}

TEST_F(AlertMonitorTest, AnAppIsReportedAfterTwoProbesInARowAndOneNameSharesOneEntry) {
    auto m = monitor();
    // Two processes share the name Pages and must give one alert between them. Keynote is running
    // but never in the hung set, so it is not reported.
    const std::vector<AlertMonitor::RunningApp> apps = {{10, "Pages"}, {11, "Pages"}, {12, "An app"}, {13, "Keynote"}};
    m->postNotResponding({10, 11, 12}, apps);
    EXPECT_EQ(shown(), Shown{});
    // The shown() call above cleared the throttle but not the monitor's memory of the first probe,
    // so this second one in a row reports.
    m->postNotResponding({10, 11, 12}, apps);
    main_->runDue();
    std::vector<std::string> titles;
    for (const auto& r : center_->added) titles.push_back(r.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Pages is not responding", "An app is not responding"}));
    // Cleared by hand to keep the throttle times, which the third probe below has to run into. The
    // shown() call after it then forgets them, so the later "An app" alert can appear.
    center_->added.clear();
    m->postNotResponding({10, 11, 12}, apps);  // still throttled for a day
    EXPECT_EQ(shown(), Shown{});

    // Through the probe: a nameless app is "An app".
    env_->settings().notRespondingAlert.set(true);
    running_ = {{20, ""}};
    // Process 20 was in none of the earlier probes, so it needs two of its own. Each result is
    // awaited before the next quick check, or the two might not count as one after the other.
    hung_ = {20};
    m->quickCheck();
    ASSERT_TRUE(main_->awaitPost());
    m->quickCheck();
    ASSERT_TRUE(main_->awaitPost());
    EXPECT_EQ(shown(), (Shown{{"An app is not responding",
                               "Give it a moment. If it doesn't come back, choose Force Quit from the Apple menu."}}));
}

TEST_F(AlertMonitorTest, AConnectedDriveIsReportedOnlyWhenSwitchedOnAndNotInternal) {
    VolumeInfo stick{.path = "/media/STICK", .name = "STICK", .space = VolumeSpace(2000000000, 1000000000, 1000000000)};
    VolumeInfo inside{.path = "/data", .name = "Data", .isInternal = true};
    volumes_ = {stick, inside};
    auto m = monitor();
    m->volumeMounted(stick.path);
    EXPECT_EQ(shown(), Shown{}) << "off by default";
    env_->settings().driveConnectedAlert.set(true);
    // Even with the switch on, the internal drive must give no alert. Its measurement is awaited
    // first, so that the silence is not just a result still on its way.
    m->volumeMounted(inside.path);
    ASSERT_TRUE(main_->awaitPost());
    // A mount without a path gives no alert either.
    m->volumeMounted(std::nullopt);
    EXPECT_EQ(shown(), Shown{});
    m->volumeMounted(stick.path);
    ASSERT_TRUE(main_->awaitPost());
    main_->runDue();
    ASSERT_EQ(center_->added.size(), 1u);
    EXPECT_EQ(center_->added[0].body, "1 GB free of 2 GB. Eject it from the menu bar icon when you're done.");
    // 3599 s is one second short of an hour. The count is read from the centre because shown()
    // would forget when the first alert was sent.
    main_->advance(Seconds(3599));
    m->volumeMounted(stick.path);
    ASSERT_TRUE(main_->awaitPost());
    main_->runDue();
    EXPECT_EQ(center_->added.size(), 1u) << "within the hour";
}

TEST_F(AlertMonitorTest, AppsDraggedToTheTrashAreReportedOnceEachInNameOrder) {
    const std::string trash = home_ + "/.Trash";
    // Already in the Trash when the watch begins, so it becomes known without being reported.
    test::makeDirs(trash + "/Old.app");
    env_->settings().appTrashAlert.set(true);
    fullDiskAccess_ = true;
    auto m = monitor();
    m->watchTrash();
    ASSERT_TRUE(m->hasTrashWatcher());
    EXPECT_EQ(m->knownTrashApps(), (std::set<std::string>{"Old.app"}));

    // A move noted here counts as the app's own doing, so Mine.app becomes known in the Trash but
    // is not reported.
    env_->trashMoves()->note("/Applications/Mine.app", main_->now());
    // This is the path given as bundlePath in the fixture, so the running app's own bundle goes
    // into the Trash too. It must not offer to clean up after itself.
    test::makeDirs(dir_ / "Kiv Tidewell.app/Contents");
    platform::writePropertyListAtomically(dir_ / "Kiv Tidewell.app/Contents/Info.plist",
                                          platform::PropertyList::Dictionary{{"CFBundleIdentifier", "com.kiv.tidewell.mac"}});
    // Put in place whole, as a move into the Trash does.
    test::makeDirs(dir_ / "staging");
    for (std::string name : {"Zed.app", "Alpha.APP", "Mine.app", "notes.txt"}) test::makeDirs(dir_ / ("staging/" + name));
    // rename() works only within one file system; staging and the Trash both lie under the
    // temporary folder.
    for (std::string name : {"Zed.app", "Alpha.APP", "Mine.app", "notes.txt"})
        ASSERT_EQ(::rename((dir_ / ("staging/" + name)).c_str(), (trash + "/" + name).c_str()), 0);
    ASSERT_EQ(::rename((dir_ / "Kiv Tidewell.app").c_str(), (trash + "/Kiv Tidewell.app").c_str()), 0);
    ASSERT_TRUE(main_->awaitPost());
    // The moves may arrive in more than one event, so the wait goes on until five apps are known:
    // Old, Zed, Alpha, Mine and Kiv Tidewell. notes.txt is not an app and does not count.
    while (m->knownTrashApps().size() < 5 && main_->awaitPost()) {
    }
    main_->runDue();
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& r : center_->added) got.emplace_back(r.title, r.userInfo.at("trashedApp"));
    // Zed was moved first but Alpha is reported first. The ending is matched whatever its case, so
    // Alpha.APP counts as an app, and the title leaves the ending out while trashedApp keeps the
    // full path.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"Alpha is in the Trash", trash + "/Alpha.APP"},
                                                                     {"Zed is in the Trash", trash + "/Zed.app"}}));
    ASSERT_FALSE(center_->added.empty());
    EXPECT_EQ(center_->added[0].body, "It may have left files behind. Click to see them and remove them too.");
    EXPECT_EQ(center_->added[0].userInfo.at("area"), "applications");
}

}  // namespace
}  // namespace kiv
