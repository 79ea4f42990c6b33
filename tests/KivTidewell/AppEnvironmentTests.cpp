// The object graph over a temporary home and bundle, with fakes where this platform has no real
// facility: construction and its fallbacks, the lazy models, navigation, the rules check's timing
// and what it tells the user (against a loopback server), the rule pack's area switches, the scan
// hooks and the settings actions, with real SQLite failures where they must be survived.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "CleanerCore/Log.h"
#include "KivTidewell/AppEnvironment.h"
#include "PlatformKit/PropertyList.h"
#include "PrivilegedProtocol/PrivilegedIdentity.h"
#include "RulesKit/RuleSigning.h"
#include "Storage/SQLite.h"
#include "TestSupport/HttpsTestServer.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"
#include "kiv/BuildSettings.h"

namespace kiv {
namespace {

// Each test gets its own temporary folder and one set of fakes. An environment shares those fakes
// with the fixture, so a test can steer or read them through the members after the environment is
// built, and several environments made in one test act on the same ones.
class AppEnvironmentTest : public ::testing::Test {
protected:
    AppEnvironmentTest() {
        test::makeDirs(home_);
        bundleVersion("412");
    }
    // Writes the whole property list anew. No value leaves the build key out, which is a different
    // case from an empty string. An environment has to be made after the call to see the new
    // build.
    void bundleVersion(std::optional<std::string> build) {
        test::makeDirs(bundle_ + "/Contents");
        platform::PropertyList::Dictionary info{{"CFBundleShortVersionString", "4.1"}};
        if (build) info["CFBundleVersion"] = *build;
        platform::writePropertyListAtomically(bundle_ + "/Contents/Info.plist", info);
    }
    // Returned by value, so a test can change a field, such as the signing or the rules address,
    // before handing the copy to AppEnvironment::make.
    AppFacilities facilities() {
        AppFacilities f;
        f.main = main_;
        // The scheduler's own clock, so the times an environment stores can be compared exactly
        // with main_->now().
        f.clock = main_->clock();
        f.locations = Locations(home_, "/", ::getuid());
        f.bundlePath = bundle_;
        f.running = running_;
        f.signing = signing_;
        f.sound = sound_;
        f.updater = updater_;
        f.finderSync = finder_;
        f.applicationState = state_;
        f.notificationCenter = notifications_;
        f.languages = std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{"en"});
        f.urlOpener = std::make_shared<platform::FakeURLOpener>();
        // Nothing creates this file, so a rules check in a test that keeps this address fails
        // without needing a network or a server.
        f.rulesAddress = "file://" + (dir_ / "no-rules.json");
        return f;
    }
    std::shared_ptr<AppEnvironment> make() { return AppEnvironment::make(facilities()); }
    std::string support() const { return home_ + "/Library/Application Support/Kiv Tidewell"; }
    std::string database() const { return support() + "/cleaner.sqlite"; }
    int linesStarting(ScopedLogCapture& log, std::string_view start) const {
        int count = 0;
        // starts_with gives a bool that adds 0 or 1. Only the start is compared because the rest
        // of such a line carries the error's own text.
        for (const auto& line : log.sink().lines()) count += line.starts_with(start);
        return count;
    }
    std::vector<UsageEvent> events(AppEnvironment& e) { return e.usage().queued(); }
    // As a scan's worker asks for it: the context waits for its one job on the main thread.
    ScanContext contextOnWorker(AppEnvironment& e) {
        // The lambda holds e by reference, which is sound because this method doesn't return
        // before the future has delivered.
        auto context = BlockingIO::async([&] { return e.services().makeContext(); });
        // Must come before get(): the worker can't finish until this thread runs its job, so
        // waiting for the context first would leave both threads waiting for each other.
        EXPECT_TRUE(main_->awaitPost());
        return context.get();
    }

    // Declared first, so it is built before the other members and destroyed after them, and it
    // catches what an environment logs while it is being made.
    ScopedLogCapture log_;
    // Has to stay above home_ and bundle_, whose initialisers use it; members are initialised in
    // the order of declaration.
    test::TempDir dir_{"kiv-env"};
    std::string home_ = dir_ / "home";
    std::string bundle_ = dir_ / "Kiv Tidewell.app";
    // Work posted to the main thread waits here until the test runs it with runDue or awaitPost,
    // so a test decides when a result arrives.
    std::shared_ptr<test::ManualScheduler> main_ = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<platform::FakeRunningApplications> running_ = std::make_shared<platform::FakeRunningApplications>();
    std::shared_ptr<platform::FakeCodeSigning> signing_ = std::make_shared<platform::FakeCodeSigning>();
    std::shared_ptr<platform::FakeSystemSound> sound_ =
        std::make_shared<platform::FakeSystemSound>(std::vector<std::string>{"/System/Library/Sounds/Glass.aiff"});
    std::shared_ptr<platform::FakeAppUpdater> updater_ = std::make_shared<platform::FakeAppUpdater>();
    std::shared_ptr<platform::FakeFinderSync> finder_ = std::make_shared<platform::FakeFinderSync>();
    // Starts as active, meaning the app is in front; the Smart Scan test turns it off to be in the
    // background.
    std::shared_ptr<platform::FakeApplicationState> state_ = std::make_shared<platform::FakeApplicationState>(true);
    std::shared_ptr<platform::FakeNotificationCenter> notifications_ = std::make_shared<platform::FakeNotificationCenter>();
};

TEST_F(AppEnvironmentTest, BuildsItsStoresAtOnceAndEachModelOnFirstUse) {
    auto e = make();
    // The file is made on a thread of its own; any operation waits for that.
    EXPECT_EQ(e->database()->totalFreedBytes(), 0);
    EXPECT_TRUE(test::exists(support() + "/cleaner.sqlite"));
    // The database, the rules and the privileged client are not in this list; it names only what
    // is made on first use.
    EXPECT_TRUE(e->made().empty());
    EXPECT_EQ(e->appBuild(), 412);
    // The bundle has no signature file here, and the three checks from this one on show what
    // follows: no release build, the development requirement and an updater that was not started.
    EXPECT_FALSE(e->isReleaseBuild());
    EXPECT_EQ(e->privileged()->requirement(), PrivilegedIdentity::developmentRequirement());
    EXPECT_FALSE(updater_->isStarted());

    // Comparing addresses shows that the second call hands back the first object and doesn't build
    // an equal one.
    const auto* cleanup = e->cleanupModel().get();
    EXPECT_EQ(e->cleanupModel().get(), cleanup);
    EXPECT_EQ(e->protectionModel().get(), e->protectionModel().get());
    EXPECT_EQ(e->smartScanModel().get(), e->smartScanModel().get());
    EXPECT_EQ(e->assistantModel()->abilities().get(), e->abilities().get());
    // The list is in order of making, and a dependency comes before the model that asked for it.
    // The test never asks for cleanupModel's "services" before this point, yet it is first.
    // "abilities" precedes "assistantModel" whichever side of the comparison above ran first.
    EXPECT_EQ(e->made(), (std::vector<std::string>{"services", "cleanupModel", "protectionModel", "smartScanModel",
                                                   "abilities", "assistantModel"}));
    EXPECT_EQ(e->services().history, e->database());
}

TEST_F(AppEnvironmentTest, ATakenSupportFolderKeepsTheHistoryInMemoryForTheRun) {
    test::makeDirs(home_ + "/Library/Application Support");
    // A plain file at the folder's path means that neither the folder nor the database inside it
    // can be made.
    test::writeFile(support(), "not a folder");
    auto e = make();
    HistoryRecord record;
    record.area = Area::cleanup;
    record.title = "Caches";
    e->database()->append(record);
    EXPECT_EQ(e->database()->records(std::nullopt, 10).size(), 1u);
    // Told once, by the time the database answers.
    int lines = 0;
    for (const auto& line : log_.sink().lines())
        lines += line.find("Database could not open, history kept in memory: ") != std::string::npos;
    // An append and a read have both gone through by now, so a count of one also shows that the
    // failure isn't logged again for each operation.
    EXPECT_EQ(lines, 1);
}

TEST_F(AppEnvironmentTest, TheBuildNumberIsAWholeNumberOrOne) {
    // "4.1" gives 1 and not 4, so a number followed by other text is not read in part. A leading
    // plus sign is accepted, and a missing key counts the same as an empty one.
    const std::vector<std::pair<std::optional<std::string>, std::int64_t>> cases = {
        {"412", 412}, {"4.1", 1}, {"", 1}, {std::nullopt, 1}, {"+7", 7}};
    for (const auto& [text, build] : cases) {
        bundleVersion(text);
        EXPECT_EQ(make()->appBuild(), build) << text.value_or("(missing)");
    }
}

TEST_F(AppEnvironmentTest, OnlyAReleaseSignatureStartsTheUpdaterAndPicksTheReleaseRequirement) {
    // This file is the only difference from the development bundle of the other tests, so
    // everything the release build does below follows from it.
    test::writeFile(bundle_ + "/Contents/_CodeSignature/team", std::string(PrivilegedIdentity::teamID));
    auto release = make();
    EXPECT_TRUE(release->isReleaseBuild());
    EXPECT_TRUE(updater_->isStarted());
    EXPECT_EQ(release->privileged()->requirement(), PrivilegedIdentity::releaseRequirement());
    updater_->setCanCheck(true);
    EXPECT_TRUE(release->canCheckForUpdates());
    // An ASSERT, because the lines after it dereference the optional.
    ASSERT_TRUE(release->settingsActions().automaticUpdates);
    // Writes through to the updater, and the getter below reads the value back from there.
    release->settingsActions().automaticUpdates->set(false);
    EXPECT_FALSE(updater_->automaticallyChecksForUpdates());
    EXPECT_FALSE(release->settingsActions().automaticUpdates->get());

    // This platform's own signing never finds a signature.
    auto f = facilities();
    f.signing = std::make_shared<platform::LinuxCodeSigning>();
    // The team file is still in the bundle, so the result comes from the other signing and not
    // from a changed bundle.
    auto linux = AppEnvironment::make(f);
    // The updater says it can check, so the false from canCheckForUpdates below is due to the
    // missing release signature alone.
    updater_->setCanCheck(true);
    EXPECT_FALSE(linux->isReleaseBuild());
    EXPECT_FALSE(linux->canCheckForUpdates());
    EXPECT_FALSE(linux->settingsActions().automaticUpdates);
}

TEST_F(AppEnvironmentTest, NavigationRecordsNewAreasAndTabsLeaveTheStartPage) {
    auto e = make();
    e->setSelectedArea(Area::smartScan);  // already shown
    e->setSelectedArea(std::nullopt);
    // Neither choosing the area already shown nor clearing the selection counts as a visit; only a
    // change to an actual area queues an event.
    EXPECT_TRUE(events(*e).empty());
    e->setSelectedArea(Area::files);
    ASSERT_EQ(events(*e).size(), 1u);
    EXPECT_EQ(events(*e)[0].area, "files");

    // Choosing a tab also marks the area as started, which is what leaves its start page.
    e->setSpeedTab(PerformanceView::Tab::memory);
    EXPECT_TRUE(e->speedStarted());
    // Going back to the start page keeps the chosen tab.
    e->setSpeedStarted(false);
    EXPECT_EQ(e->speedTab(), PerformanceView::Tab::memory);
    e->setAppsTab(ApplicationsView::Tab::updates);
    e->setClutterTab(ClutterView::Tab::photos);
    EXPECT_TRUE(e->appsStarted() && e->clutterStarted());
    // This area keeps its tab and started flag in its own model and not in the environment, but
    // the same rule holds.
    e->protectionModel()->setTab(ProtectionModel::Tab::privacy);
    EXPECT_TRUE(e->protectionModel()->started());
}

// A pack of this version whose switches are this JSON object.
std::string packWithSwitches(std::int64_t version, const std::string& switches) {
    // The pack's own opening brace is cut off and a new one is written with the switches in front,
    // so its other keys stay as they were. With {"area.cloud": false} the text begins {"switches":
    // {"area.cloud": false}, and goes on with the pack's first key. This must happen before
    // signing, or the signature would not match the text.
    return "{\"switches\": " + switches + ", " + test::packJSON(version).substr(1);
}

TEST_F(AppEnvironmentTest, VisibleAreasFollowTheRulePacksSwitches) {
    // The built-in pack names no area, so every area but the menu bar shows.
    auto builtIn = make();
    auto areas = builtIn->visibleAreas();
    EXPECT_EQ(areas.size(), 10u);
    EXPECT_EQ(std::count(areas.begin(), areas.end(), Area::menuBar), 0);
    EXPECT_EQ(std::count(areas.begin(), areas.end(), Area::cloud), 1);

    // A pack cached by an earlier run, verified with the signer's key.
    const test::RuleSigner signer;
    auto f = facilities();
    f.rulesPublicKey = signer.publicKeyBase64();
    // Areas are on unless a switch says false, so naming one as true changes nothing. In the last
    // row the menu bar stays hidden despite its true, and two areas are off: 10 - 2 = 8.
    const std::vector<std::tuple<std::string, std::size_t, bool>> cases = {
        {R"({"area.cloud": false})", 9, false},
        {R"({"area.cloud": true})", 10, true},
        {R"({"area.files": true})", 10, true},
        {R"({"area.menuBar": true, "area.cloud": false, "area.speed": false})", 8, false},
    };
    for (const auto& [switches, count, cloud] : cases) {
        // Written before the environment is made, since that is when the cached pack is picked up.
        test::writeFile(support() + "/rules.signed.json", signer.signedFile(packWithSwitches(3, switches)));
        auto e = AppEnvironment::make(f);
        // The built-in pack is version 2. If the cached file were refused, the test would stop
        // here and not fail later on a puzzling count of areas.
        ASSERT_EQ(e->rules()->current().version, 3) << switches;
        areas = e->visibleAreas();
        EXPECT_EQ(areas.size(), count) << switches;
        EXPECT_EQ(std::count(areas.begin(), areas.end(), Area::cloud), cloud ? 1 : 0) << switches;
        EXPECT_EQ(std::count(areas.begin(), areas.end(), Area::menuBar), 0) << switches;
    }
}

TEST_F(AppEnvironmentTest, TheRulesCheckIsDueADayAfterTheLastOne) {
    auto e = make();
    const Date now = main_->now();
    // Seconds since the last check, and whether a new one is due. The limit itself counts: 86399
    // is too early and 86400 is due. No recorded check is due at once, while one dated 60 seconds
    // in the future is not.
    const std::vector<std::pair<std::optional<double>, bool>> cases = {
        {86399, false}, {86400, true}, {std::nullopt, true}, {-60, false}};
    for (const auto& [ago, due] : cases) {
        e->settings().setLastRuleCheck(ago ? std::optional(now - Seconds(*ago)) : std::nullopt);
        EXPECT_EQ(e->checkRulesIfDue(), due) << ago.value_or(-1);
        if (due) {
            ASSERT_TRUE(main_->awaitPost());
            // The file at the rules address doesn't exist, so this check failed, and its time is
            // recorded all the same. A failing check is therefore not repeated before the next
            // day.
            EXPECT_EQ(e->settings().lastRuleCheck(), now);
        }
    }
    std::string text;
    // The last row left a check time ahead of the clock, so no check is due, yet the user's own
    // request still runs.
    e->settingsActions().checkRules([&](std::string t) { text = std::move(t); });
    ASSERT_TRUE(main_->awaitPost());
    EXPECT_TRUE(text.starts_with("Could not check for new rules. ")) << text;
}

TEST_F(AppEnvironmentTest, TheRulesCheckSaysWhatItDidAndTheNewPackIsUsedAtOnce) {
    const test::HttpsTestServer server;
    const test::RuleSigner signer;
    auto f = facilities();
    f.rulesAddress = server.url("/files/rules.signed.json");
    // The client has to be given the test server's certificate authority, or the HTTPS connection
    // would be refused.
    f.rulesCertificates = server.caFile();
    f.rulesPublicKey = signer.publicKeyBase64();
    auto e = AppEnvironment::make(f);
    const SettingsActions actions = e->settingsActions();  // taken before the update, as a screen holds it
    ASSERT_EQ(actions.rulesVersion(), 2);
    int rulesChanges = 0;
    // The subscription is kept in a variable so that it lasts through all three checks.
    auto subscription =
        e->subscribe([&](AppEnvironment::Field field) { rulesChanges += field == AppEnvironment::Field::rules; });

    const std::string served = server.filesFolder() + "/rules.signed.json";
    const std::string pack12 = signer.signedFile(packWithSwitches(12, R"({"area.cloud": false})"));
    // What the server holds for each check (none: nothing), and what the user is told.
    const std::vector<std::tuple<const char*, std::optional<std::string>, std::string>> cases = {
        {"newer pack", pack12, "Updated to rules version 12."},
        {"same pack again", pack12, "You have the newest rules (version 12)."},
        {"nothing served", std::nullopt,
         "Could not check for new rules. " + std::string(BuildSettings::webHost) +
             " did not answer as expected. Try again later."},
    };
    for (const auto& [name, bytes, text] : cases) {
        if (bytes) test::writeFile(served, *bytes);
        else std::filesystem::remove(served);
        // An hour ago is less than a day, so these checks run because they are asked for. It also
        // differs from now, which lets the comparison below show that the time was written.
        e->settings().setLastRuleCheck(main_->now() - Seconds(3600));
        // Stays empty until the answer comes, so the loop below can keep running main thread jobs
        // however many the check posts.
        std::optional<std::string> said;
        actions.checkRules([&](std::string t) { said = std::move(t); });
        while (!said) ASSERT_TRUE(main_->awaitPost()) << name;
        EXPECT_EQ(*said, text) << name;
        EXPECT_EQ(e->settings().lastRuleCheck(), main_->now()) << name;
        // The actions were taken at version 2 and still report 12, so they look the version up
        // when called. The failed third check leaves the pack in place.
        EXPECT_EQ(actions.rulesVersion(), 12) << name;
    }
    // Three notices over three checks, although only the first brought a new pack.
    EXPECT_EQ(rulesChanges, 3);
    const auto areas = e->visibleAreas();
    EXPECT_EQ(std::count(areas.begin(), areas.end(), Area::cloud), 0) << "the new pack's switches apply at once";
}

TEST_F(AppEnvironmentTest, ScanContextsCarryRunningAppsAndIgnoreRules) {
    auto e = make();
    running_->set({"com.example.editor"});
    IgnoreRule rule;
    rule.kind = IgnoreRule::Kind::path;
    rule.value = home_ + "/keep";
    rule.title = "keep";
    e->database()->addIgnoreRule(rule);
    const ScanContext got = contextOnWorker(*e);
    EXPECT_EQ(got.runningBundleIDs, (std::set<std::string>{"com.example.editor"}));
    ASSERT_EQ(got.ignoreRules.size(), 1u);
    EXPECT_EQ(got.ignoreRules[0].value, home_ + "/keep");
    EXPECT_EQ(got.locations.home(), home_);

    // An unreadable ignore list leaves the scan without rules rather than without a context.
    sqlite::Connection(database()).execute("DROP TABLE ignoreRule");
    // Started after the table is dropped, so it sees only what the second context logs. The two
    // counts below together say that there is one line and that it is this one.
    ScopedLogCapture log;
    const ScanContext without = contextOnWorker(*e);
    EXPECT_TRUE(without.ignoreRules.empty());
    EXPECT_EQ(without.runningBundleIDs, (std::set<std::string>{"com.example.editor"}));
    EXPECT_EQ(log.sink().lines().size(), 1u);
    EXPECT_EQ(linesStarting(log, "[storage] Ignore list unreadable: "), 1);
}

TEST_F(AppEnvironmentTest, CleansRecordUsageLowerTheJunkAndPlayTheSoundOnce) {
    auto e = make();
    auto removed = [](std::int64_t bytes) {
        ScanItem item;
        item.path = item.id = "/x";
        return ItemResult{item, ItemOutcome::removed(bytes)};
    };
    e->settings().setLastSmartScanJunk(3'000'000);
    // A recommendation that is dated but empty; the next report of a clean has to drop it.
    e->setMenuRecommendation(AppEnvironment::DatedRecommendation{main_->now(), std::nullopt});

    // The flag marks the report as cancelled. With no results there is no usage event, but the
    // menu's recommendation goes anyway.
    e->cleaned(Area::cleanup, CleanReport{{}, true});  // cancelled with nothing removed
    EXPECT_TRUE(events(*e).empty());
    EXPECT_FALSE(e->menuRecommendation());
    e->cleaned(Area::smartScan, CleanReport{{removed(1'500'000)}, false});
    e->cleaned(Area::files, CleanReport{{removed(999'999)}, false});
    ASSERT_EQ(events(*e).size(), 2u);
    // Whole millions of bytes, rounded down: 1,500,000 gives 1 and 999,999 gives 0. The small
    // clean is still recorded.
    EXPECT_EQ(events(*e)[0].mb, 1);
    EXPECT_EQ(events(*e)[1].mb, 0);
    // 3,000,000 less the 1,500,000 that the Smart Scan clean removed.
    EXPECT_EQ(e->settings().lastSmartScanJunk(), 1'500'000) << "the Files clean leaves the junk alone";
    // The sound is created once and its number used again for the second clean; the cancelled one
    // played nothing.
    EXPECT_EQ(sound_->created().size(), 1u);
    EXPECT_EQ(sound_->played(), (std::vector<std::uint32_t>{1, 1}));

    e->settings().playSounds.set(false);
    e->cleaned(Area::files, CleanReport{{removed(10)}, false});
    EXPECT_EQ(sound_->played().size(), 2u);
}

TEST_F(AppEnvironmentTest, AFinishedSmartScanIsStoredAndAnnouncedOnlyInTheBackground) {
    auto e = make();
    // Makes one category with one group of count items. For 0 both are still there but empty, so
    // the expected zero has to come from counting items.
    auto threatsWith = [](int count) {
        ScanCategory known;
        known.id = "threats";
        ScanGroup group;
        for (int i = 0; i < count; ++i) {
            ScanItem item;
            item.path = item.id = "/t" + std::to_string(i);
            group.items.push_back(item);
        }
        known.groups.push_back(group);
        return ScanResult{{known}, {}};
    };
    SmartScanResult front;
    // The fraction is deliberate: the stored time must keep it, while the notification's
    // identifier below uses whole seconds, 1700000000.
    front.finishedAt = dateFromSeconds(1'700'000'000.75);
    e->smartScanFinished(front);
    EXPECT_EQ(e->settings().lastSmartScan(), front.finishedAt);
    // This result has no threats part, so it must not pass for a threat scan.
    EXPECT_FALSE(e->settings().lastThreatScan());
    // Runs anything waiting on the main thread first, so that an empty list means no notification
    // and not one still to come.
    main_->runDue();
    EXPECT_TRUE(notifications_->added.empty());

    state_->active = false;
    const std::vector<std::pair<int, std::string>> bodies = {
        {0, "Open Kiv Tidewell to see what it found."},
        {1, "1 threat found. Open Kiv Tidewell to review them."},
        {2, "2 threats found. Open Kiv Tidewell to review them."}};
    for (const auto& [count, body] : bodies) {
        SmartScanResult back = front;
        back.threats = threatsWith(count);
        // Each body once: the same finish is otherwise quiet for a day.
        e->facilities().defaults->remove("alertTimes");
        e->smartScanFinished(back);
        main_->runDue();
        EXPECT_EQ(e->settings().threatsFound(), count);
        EXPECT_EQ(e->protectionModel()->threatsFound(), count);
        ASSERT_FALSE(notifications_->added.empty());
        EXPECT_EQ(notifications_->added.back().body, body);
    }
    // The clock's time in whole seconds, which is the last part of the identifier, after the
    // finish time.
    const std::string now = std::to_string(static_cast<std::int64_t>(secondsSince1970(main_->now())));
    EXPECT_EQ(notifications_->added[0].identifier, "kiv-cleaner-smartScanDone-1700000000-" + now);
    EXPECT_EQ(notifications_->added[0].title, "Smart Scan finished");
    EXPECT_EQ(notifications_->added[0].userInfo, (std::map<std::string, std::string>{{"area", "smartScan"}}));
}

TEST_F(AppEnvironmentTest, SettingsActionsFollowTheBundleOnDisk) {
    auto e = make();
    const std::string mcp = bundle_ + "/Contents/Helpers/kiv-cleaner-mcp";
    // The actions are asked for anew at each step, because the helper's path is looked up when
    // they are made.
    EXPECT_FALSE(e->settingsActions().mcpHelperPath);
    test::makeDirs(bundle_ + "/Contents/Helpers");
    test::writeFile(mcp, "#!/bin/sh\n", 0644);
    EXPECT_FALSE(e->settingsActions().mcpHelperPath) << "present but not executable";
    ::chmod(mcp.c_str(), 0755);
    EXPECT_EQ(e->settingsActions().mcpHelperPath, mcp);

    EXPECT_FALSE(e->settingsActions().showFinderExtensions || e->settingsActions().finderRelayIsOn);
    // An empty folder of this name is enough for both Finder actions to appear.
    test::makeDirs(bundle_ + "/Contents/PlugIns/FinderRelay.appex");
    auto actions = e->settingsActions();
    ASSERT_TRUE(actions.showFinderExtensions && actions.finderRelayIsOn);
    // Changed after the actions were taken, so the next line shows that they ask at the time of
    // the call.
    finder_->enabled = true;
    EXPECT_TRUE(actions.finderRelayIsOn());
    actions.showFinderExtensions();
    EXPECT_EQ(finder_->shown, 1);

    EXPECT_EQ(actions.junkCategories.size(), 16u);
    EXPECT_EQ(actions.rulesVersion(), e->rules()->current().version);
    HistoryRecord record;
    record.area = Area::cleanup;
    record.title = "Caches";
    e->database()->append(record);
    bool erased = false;
    actions.eraseHistory([&] { erased = true; });
    ASSERT_TRUE(main_->awaitPost());
    EXPECT_TRUE(erased);
    EXPECT_TRUE(e->database()->records(std::nullopt, 10).empty());

    // A refused erase still finishes, keeps the history and says so once.
    e->database()->append(record);
    // A trigger is stored in the database file, so it also binds the environment's own connection.
    // It aborts the delete, and its message is the error text that ends the log line below.
    sqlite::Connection(database()).execute(
        "CREATE TRIGGER keep BEFORE DELETE ON history BEGIN SELECT RAISE(ABORT, 'history is kept'); END");
    ScopedLogCapture log;
    erased = false;
    actions.eraseHistory([&] { erased = true; });
    ASSERT_TRUE(main_->awaitPost());
    EXPECT_TRUE(erased);
    EXPECT_EQ(e->database()->records(std::nullopt, 10).size(), 1u);
    EXPECT_EQ(log.sink().lines().size(), 1u);
    EXPECT_EQ(linesStarting(log, "[storage] Erasing history failed: history is kept"), 1);
}

}  // namespace
}  // namespace kiv
