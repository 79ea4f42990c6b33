// The object graph over a temporary home and bundle, with fakes where this platform has no real
// facility: construction and its fallbacks, the lazy models, navigation, the rules check's timing,
// the scan hooks and the settings actions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "CleanerCore/Log.h"
#include "KivTidewell/AppEnvironment.h"
#include "PlatformKit/PropertyList.h"
#include "PrivilegedProtocol/PrivilegedIdentity.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

class RecordingNotifier final : public Notifier {
public:
    struct Post {
        std::string kind, title, body;
        std::map<std::string, std::string> userInfo;
        double every;
    };
    void post(const std::string& kind, const std::string& title, const std::string& body,
              const std::map<std::string, std::string>& userInfo, Seconds every) override {
        posts.push_back({kind, title, body, userInfo, every.count()});
    }
    std::vector<Post> posts;
};

class AppEnvironmentTest : public ::testing::Test {
protected:
    AppEnvironmentTest() {
        test::makeDirs(home_);
        bundleVersion("412");
    }
    void bundleVersion(std::optional<std::string> build) {
        test::makeDirs(bundle_ + "/Contents");
        platform::PropertyList::Dictionary info{{"CFBundleShortVersionString", "4.1"}};
        if (build) info["CFBundleVersion"] = *build;
        platform::writePropertyListAtomically(bundle_ + "/Contents/Info.plist", info);
    }
    AppFacilities facilities() {
        AppFacilities f;
        f.main = main_;
        f.clock = main_->clock();
        f.locations = Locations(home_, "/", ::getuid());
        f.bundlePath = bundle_;
        f.running = running_;
        f.signing = signing_;
        f.sound = sound_;
        f.updater = updater_;
        f.finderSync = finder_;
        f.applicationState = state_;
        f.notifier = notifier_;
        f.languages = std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{"en"});
        f.urlOpener = std::make_shared<platform::FakeURLOpener>();
        f.rulesAddress = "file://" + (dir_ / "no-rules.json");
        return f;
    }
    std::shared_ptr<AppEnvironment> make() { return AppEnvironment::make(facilities()); }
    std::string support() const { return home_ + "/Library/Application Support/Kiv Tidewell"; }
    std::vector<UsageEvent> events(AppEnvironment& e) { return e.usage().queued(); }

    ScopedLogCapture log_;
    test::TempDir dir_{"kiv-env"};
    std::string home_ = dir_ / "home";
    std::string bundle_ = dir_ / "Kiv Tidewell.app";
    std::shared_ptr<test::ManualScheduler> main_ = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<platform::FakeRunningApplications> running_ = std::make_shared<platform::FakeRunningApplications>();
    std::shared_ptr<platform::FakeCodeSigning> signing_ = std::make_shared<platform::FakeCodeSigning>();
    std::shared_ptr<platform::FakeSystemSound> sound_ =
        std::make_shared<platform::FakeSystemSound>(std::vector<std::string>{"/System/Library/Sounds/Glass.aiff"});
    std::shared_ptr<platform::FakeAppUpdater> updater_ = std::make_shared<platform::FakeAppUpdater>();
    std::shared_ptr<platform::FakeFinderSync> finder_ = std::make_shared<platform::FakeFinderSync>();
    std::shared_ptr<platform::FakeApplicationState> state_ = std::make_shared<platform::FakeApplicationState>(true);
    std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
};

TEST_F(AppEnvironmentTest, BuildsItsStoresAtOnceAndEachModelOnFirstUse) {
    auto e = make();
    EXPECT_TRUE(test::exists(support() + "/cleaner.sqlite"));
    EXPECT_TRUE(e->made().empty());
    EXPECT_EQ(e->appBuild(), 412);
    EXPECT_FALSE(e->isReleaseBuild());
    EXPECT_EQ(e->privileged()->requirement(), PrivilegedIdentity::developmentRequirement());
    EXPECT_FALSE(updater_->isStarted());

    const auto* cleanup = e->cleanupModel().get();
    EXPECT_EQ(e->cleanupModel().get(), cleanup);
    EXPECT_EQ(e->protectionModel().get(), e->protectionModel().get());
    EXPECT_EQ(e->smartScanModel().get(), e->smartScanModel().get());
    EXPECT_EQ(e->assistantModel()->abilities().get(), e->abilities().get());
    EXPECT_EQ(e->made(), (std::vector<std::string>{"services", "cleanupModel", "protectionModel", "smartScanModel",
                                                   "abilities", "assistantModel"}));
    EXPECT_EQ(e->services().history, e->database());
}

TEST_F(AppEnvironmentTest, ATakenSupportFolderKeepsTheHistoryInMemoryForTheRun) {
    test::makeDirs(home_ + "/Library/Application Support");
    test::writeFile(support(), "not a folder");
    auto e = make();
    int lines = 0;
    for (const auto& line : log_.sink().lines())
        lines += line.find("Database could not open, history kept in memory: ") != std::string::npos;
    EXPECT_EQ(lines, 1);
    HistoryRecord record;
    record.area = Area::cleanup;
    record.title = "Caches";
    e->database()->append(record);
    EXPECT_EQ(e->database()->records(std::nullopt, 10).size(), 1u);
}

TEST_F(AppEnvironmentTest, TheBuildNumberIsAWholeNumberOrOne) {
    const std::vector<std::pair<std::optional<std::string>, std::int64_t>> cases = {
        {"412", 412}, {"4.1", 1}, {"", 1}, {std::nullopt, 1}, {"+7", 7}};
    for (const auto& [text, build] : cases) {
        bundleVersion(text);
        EXPECT_EQ(make()->appBuild(), build) << text.value_or("(missing)");
    }
}

TEST_F(AppEnvironmentTest, OnlyAReleaseSignatureStartsTheUpdaterAndPicksTheReleaseRequirement) {
    test::writeFile(bundle_ + "/Contents/_CodeSignature/team", std::string(PrivilegedIdentity::teamID));
    auto release = make();
    EXPECT_TRUE(release->isReleaseBuild());
    EXPECT_TRUE(updater_->isStarted());
    EXPECT_EQ(release->privileged()->requirement(), PrivilegedIdentity::releaseRequirement());
    updater_->setCanCheck(true);
    EXPECT_TRUE(release->canCheckForUpdates());
    ASSERT_TRUE(release->settingsActions().automaticUpdates);
    release->settingsActions().automaticUpdates->set(false);
    EXPECT_FALSE(updater_->automaticallyChecksForUpdates());
    EXPECT_FALSE(release->settingsActions().automaticUpdates->get());

    // This platform's own signing never finds a signature.
    auto f = facilities();
    f.signing = std::make_shared<platform::LinuxCodeSigning>();
    auto linux = AppEnvironment::make(f);
    updater_->setCanCheck(true);
    EXPECT_FALSE(linux->isReleaseBuild());
    EXPECT_FALSE(linux->canCheckForUpdates());
    EXPECT_FALSE(linux->settingsActions().automaticUpdates);
}

TEST_F(AppEnvironmentTest, NavigationRecordsNewAreasAndTabsLeaveTheStartPage) {
    auto e = make();
    e->setSelectedArea(Area::smartScan);  // already shown
    e->setSelectedArea(std::nullopt);
    EXPECT_TRUE(events(*e).empty());
    e->setSelectedArea(Area::files);
    ASSERT_EQ(events(*e).size(), 1u);
    EXPECT_EQ(events(*e)[0].area, "files");

    e->setSpeedTab(PerformanceView::Tab::memory);
    EXPECT_TRUE(e->speedStarted());
    e->setSpeedStarted(false);
    EXPECT_EQ(e->speedTab(), PerformanceView::Tab::memory);
    e->setAppsTab(ApplicationsView::Tab::updates);
    e->setClutterTab(ClutterView::Tab::photos);
    EXPECT_TRUE(e->appsStarted() && e->clutterStarted());
    e->protectionModel()->setTab(ProtectionModel::Tab::privacy);
    EXPECT_TRUE(e->protectionModel()->started());
}

TEST_F(AppEnvironmentTest, VisibleAreasFollowTheRulePacksSwitches) {
    auto e = make();
    const auto areas = e->visibleAreas();
    EXPECT_EQ(areas.size(), 10u);
    EXPECT_EQ(std::count(areas.begin(), areas.end(), Area::menuBar), 0);
    EXPECT_EQ(std::count(areas.begin(), areas.end(), Area::cloud), 1);
}

TEST_F(AppEnvironmentTest, TheRulesCheckIsDueADayAfterTheLastOne) {
    auto e = make();
    const Date now = main_->now();
    const std::vector<std::pair<std::optional<double>, bool>> cases = {
        {86399, false}, {86400, true}, {std::nullopt, true}, {-60, false}};
    for (const auto& [ago, due] : cases) {
        e->settings().setLastRuleCheck(ago ? std::optional(now - Seconds(*ago)) : std::nullopt);
        EXPECT_EQ(e->checkRulesIfDue(), due) << ago.value_or(-1);
        if (due) {
            ASSERT_TRUE(main_->awaitPost());
            EXPECT_EQ(e->settings().lastRuleCheck(), now);
        }
    }
    std::string text;
    e->settingsActions().checkRules([&](std::string t) { text = std::move(t); });
    ASSERT_TRUE(main_->awaitPost());
    EXPECT_TRUE(text.starts_with("Could not check for new rules. ")) << text;
}

TEST_F(AppEnvironmentTest, ScanContextsCarryRunningAppsAndIgnoreRules) {
    auto e = make();
    running_->set({"com.example.editor"});
    IgnoreRule rule;
    rule.kind = IgnoreRule::Kind::path;
    rule.value = home_ + "/keep";
    rule.title = "keep";
    e->database()->addIgnoreRule(rule);
    auto context = BlockingIO::async([&] { return e->services().makeContext(); });
    while (context.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) main_->awaitPost();
    const ScanContext got = context.get();
    EXPECT_EQ(got.runningBundleIDs, (std::set<std::string>{"com.example.editor"}));
    ASSERT_EQ(got.ignoreRules.size(), 1u);
    EXPECT_EQ(got.ignoreRules[0].value, home_ + "/keep");
    EXPECT_EQ(got.locations.home(), home_);
}

TEST_F(AppEnvironmentTest, CleansRecordUsageLowerTheJunkAndPlayTheSoundOnce) {
    auto e = make();
    auto removed = [](std::int64_t bytes) {
        ScanItem item;
        item.path = item.id = "/x";
        return ItemResult{item, ItemOutcome::removed(bytes)};
    };
    e->settings().setLastSmartScanJunk(3'000'000);
    e->setMenuRecommendation(AppEnvironment::DatedRecommendation{main_->now(), std::nullopt});

    e->cleaned(Area::cleanup, CleanReport{{}, true});  // cancelled with nothing removed
    EXPECT_TRUE(events(*e).empty());
    EXPECT_FALSE(e->menuRecommendation());
    e->cleaned(Area::smartScan, CleanReport{{removed(1'500'000)}, false});
    e->cleaned(Area::files, CleanReport{{removed(999'999)}, false});
    ASSERT_EQ(events(*e).size(), 2u);
    EXPECT_EQ(events(*e)[0].mb, 1);
    EXPECT_EQ(events(*e)[1].mb, 0);
    EXPECT_EQ(e->settings().lastSmartScanJunk(), 1'500'000) << "the Files clean leaves the junk alone";
    EXPECT_EQ(sound_->created().size(), 1u);
    EXPECT_EQ(sound_->played(), (std::vector<std::uint32_t>{1, 1}));

    e->settings().playSounds.set(false);
    e->cleaned(Area::files, CleanReport{{removed(10)}, false});
    EXPECT_EQ(sound_->played().size(), 2u);
}

TEST_F(AppEnvironmentTest, AFinishedSmartScanIsStoredAndAnnouncedOnlyInTheBackground) {
    auto e = make();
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
    front.finishedAt = dateFromSeconds(1'700'000'000.75);
    e->smartScanFinished(front);
    EXPECT_EQ(e->settings().lastSmartScan(), front.finishedAt);
    EXPECT_FALSE(e->settings().lastThreatScan());
    EXPECT_TRUE(notifier_->posts.empty());

    state_->active = false;
    const std::vector<std::pair<int, std::string>> bodies = {
        {0, "Open Kiv Tidewell to see what it found."},
        {1, "1 threat found. Open Kiv Tidewell to review them."},
        {2, "2 threats found. Open Kiv Tidewell to review them."}};
    for (const auto& [count, body] : bodies) {
        SmartScanResult back = front;
        back.threats = threatsWith(count);
        e->smartScanFinished(back);
        EXPECT_EQ(e->settings().threatsFound(), count);
        EXPECT_EQ(e->protectionModel()->threatsFound(), count);
        ASSERT_FALSE(notifier_->posts.empty());
        EXPECT_EQ(notifier_->posts.back().body, body);
    }
    EXPECT_EQ(notifier_->posts[0].kind, "smartScanDone-1700000000");
    EXPECT_EQ(notifier_->posts[0].title, "Smart Scan finished");
    EXPECT_EQ(notifier_->posts[0].userInfo, (std::map<std::string, std::string>{{"area", "smartScan"}}));
    EXPECT_EQ(notifier_->posts[0].every, 86400);
}

TEST_F(AppEnvironmentTest, SettingsActionsFollowTheBundleOnDisk) {
    auto e = make();
    const std::string mcp = bundle_ + "/Contents/Helpers/kiv-cleaner-mcp";
    EXPECT_FALSE(e->settingsActions().mcpHelperPath);
    test::makeDirs(bundle_ + "/Contents/Helpers");
    test::writeFile(mcp, "#!/bin/sh\n", 0644);
    EXPECT_FALSE(e->settingsActions().mcpHelperPath) << "present but not executable";
    ::chmod(mcp.c_str(), 0755);
    EXPECT_EQ(e->settingsActions().mcpHelperPath, mcp);

    EXPECT_FALSE(e->settingsActions().showFinderExtensions || e->settingsActions().finderRelayIsOn);
    test::makeDirs(bundle_ + "/Contents/PlugIns/FinderRelay.appex");
    auto actions = e->settingsActions();
    ASSERT_TRUE(actions.showFinderExtensions && actions.finderRelayIsOn);
    finder_->enabled = true;
    EXPECT_TRUE(actions.finderRelayIsOn());
    actions.showFinderExtensions();
    EXPECT_EQ(finder_->shown, 1);

    EXPECT_EQ(actions.junkCategories.size(), 16u);
    EXPECT_EQ(actions.rulesVersion(), e->rules()->current().version);
    bool erased = false;
    actions.eraseHistory([&] { erased = true; });
    ASSERT_TRUE(main_->awaitPost());
    EXPECT_TRUE(erased);
}

}  // namespace
}  // namespace kiv
