// Links, tools and intents over a real object graph: what each leaves selected, which window came
// up and what the area models show.
#include <filesystem>

#include "CleanerCore/Paths.h"
#include "CleanerCore/PercentEncoding.h"
#include "KivTidewell/AppIntents.h"
#include "OutsideFixture.h"

namespace kiv {
namespace {

using test::OutsideTest;

// Sends links, notification clicks, tools and intents into a real graph and checks the selected
// area, the tab and the window raised. Most tests walk a table: a row starts from a fresh graph,
// performs one request and compares the outcome with the expected one. The fakes for activation,
// screen cleaning and alerts belong to the fixture and outlive a graph, so they are cleared along
// with it. A row that skipped this would see the counts and selection of the row before.
class NavigationTest : public OutsideTest {
protected:
    // Each case on a fresh graph, which starts on Smart Scan.
    void fresh() {
        // Only the handle is dropped here; the next call of env() builds the new graph.
        env_.reset();
        activation_->activations = 0;
        activation_->raised.clear();
        activation_->windowOpen = true;
        screen_->starts = 0;
        alerts_->shown.clear();
    }
    std::string uninstallLink(const std::string& path) {
        // The slash is among the characters left as they are, so the path keeps its separators,
        // while something like a space has to be escaped for the link to be a valid URL.
        return "kivcleaner://uninstall?path=" + percentEncoded(path, "-._~/");
    }
};

TEST_F(NavigationTest, LinksShowAnAreaOrOnlyTheWindowAndOtherSchemesNothing) {
    struct Row {
        std::string url;
        std::optional<Area> area;  // selected afterwards
        bool comesUp;
    };
    // Scheme and host match in any case, but the area name must match exactly: AREA/cloud selects
    // cloud, area/Cloud does not. Parts after the name are ignored, as with storageMap/more. A
    // link of the right scheme that names nothing usable still brings the window up and leaves
    // Smart Scan selected.
    const std::vector<Row> rows = {
        {"KIVCLEANER://AREA/cloud", Area::cloud, true},
        {"kivcleaner://area/Cloud", Area::smartScan, true},
        {"kivcleaner://area/menuBar", Area::smartScan, true},
        {"kivcleaner://area/storageMap/more", Area::storageMap, true},
        {"kivcleaner://area", Area::smartScan, true},
        {"kivcleaner:", Area::smartScan, true},
        {"kivcleaner:area/cloud", Area::smartScan, true},
        {"kivcleaner://somewhere/cloud", Area::smartScan, true},
        {"kivcleaner://tool/Health", Area::smartScan, true},
        {"kivcleaner://tool", Area::smartScan, true},
        {"https://area/cloud", Area::smartScan, false},
        {"//area/cloud", Area::smartScan, false},
        {"kivcleaner://area/has space", Area::smartScan, false},  // no URL at all
    };
    for (const auto& row : rows) {
        fresh();
        env()->handle(row.url);
        EXPECT_EQ(env()->selectedArea(), row.area) << row.url;
        EXPECT_EQ(activation_->activations, row.comesUp ? 1 : 0) << row.url;
        EXPECT_EQ(activation_->raised, row.comesUp ? std::vector<std::string>{"main"} : std::vector<std::string>{})
            << row.url;
    }
}

TEST_F(NavigationTest, AToolLinkLeavesTheStartPageAndScreenCleaningBringsNoWindow) {
    fresh();
    // Without this check the last expectation of this half would prove nothing, since the start
    // page might already have been left.
    ASSERT_FALSE(env()->speedStarted());
    env()->handle("kivcleaner://tool/freeMemory");
    EXPECT_EQ(env()->selectedArea(), Area::speed);
    EXPECT_EQ(env()->speedTab(), PerformanceView::Tab::memory);
    EXPECT_TRUE(env()->speedStarted());

    fresh();
    env()->handle("kivcleaner://tool/screenCleaning");
    EXPECT_EQ(screen_->starts, 1);
    EXPECT_EQ(activation_->activations, 0);
    EXPECT_EQ(env()->selectedArea(), Area::smartScan);
}

TEST_F(NavigationTest, AnUninstallLinkSelectsOnlyAnExistingAppFolder) {
    const std::string app = test::writeFile(home_ + "/Apps/Notes.APP/Contents/Info.plist", "x");
    const std::string appFolder = home_ + "/Apps/Notes.APP";
    // A real folder without the app ending, so the row using it fails on the name and not on
    // existence.
    test::makeDirs(home_ + "/Apps/Notes");
    struct Row {
        std::string url;
        std::optional<std::string> chosen;
    };
    // The ending counts in any case, and a path through ".." is resolved before it is stored, so
    // the first two rows choose the same folder. In the last row the host is matched in any case,
    // but the parameter name is not: "Path" is not taken for "path".
    const std::vector<Row> rows = {
        {uninstallLink(appFolder), Paths::canonical(appFolder)},
        {uninstallLink(home_ + "/Apps/../Apps/Notes.APP"), Paths::canonical(appFolder)},
        {uninstallLink(home_ + "/Apps/Notes"), std::nullopt},
        {uninstallLink(home_ + "/Apps/Gone.app"), std::nullopt},
        {uninstallLink(app), std::nullopt},  // a file, not a folder
        {"kivcleaner://uninstall", std::nullopt},
        {"kivcleaner://uninstall?path", std::nullopt},
        {"kivcleaner://UNINSTALL?Path=" + appFolder, std::nullopt},
    };
    for (const auto& row : rows) {
        fresh();
        env()->handle(row.url);
        // A refused path still leads to the uninstaller with its start page left; only the choice
        // stays empty.
        EXPECT_EQ(env()->selectedArea(), Area::applications) << row.url;
        EXPECT_EQ(env()->appsTab(), ApplicationsView::Tab::uninstaller) << row.url;
        EXPECT_TRUE(env()->appsStarted()) << row.url;
        EXPECT_EQ(env()->appsModel()->chosenPath(), row.chosen) << row.url;
    }
}

TEST_F(NavigationTest, ANotificationClickOpensTheTrashedAppElseTheToolElseTheArea) {
    using Info = std::map<std::string, std::string>;
    struct Row {
        Info info;
        Area area;
        std::optional<PerformanceView::Tab> speedTab;
    };
    const std::string trashed = home_ + "/.Trash/Notes.app";
    // The first row carries all three keys and the trashed app wins; without it the tool beats the
    // area. A tool name that is not known, such as "FreeMemory" with a capital, falls through to
    // the area, and with no usable area the selection stays on Smart Scan. The trashed app is
    // never created here, so opening the uninstaller does not depend on it existing.
    const std::vector<Row> rows = {
        {{{"trashedApp", trashed}, {"tool", "freeMemory"}, {"area", "cloud"}}, Area::applications, std::nullopt},
        {{{"tool", "freeMemory"}, {"area", "cloud"}}, Area::speed, PerformanceView::Tab::memory},
        {{{"tool", "FreeMemory"}, {"area", "cloud"}}, Area::cloud, std::nullopt},
        {{{"tool", "noSuchTool"}}, Area::smartScan, std::nullopt},
        {{{"area", "protection"}}, Area::protection, std::nullopt},
        {{{"area", "Protection"}}, Area::smartScan, std::nullopt},
        {{}, Area::smartScan, std::nullopt},
    };
    for (const auto& row : rows) {
        fresh();
        env()->openNotification(row.info);
        // An empty map has no first entry to read, hence the separate label. Otherwise the label
        // is the value of the alphabetically first key, which is "cloud" for the first three rows.
        const std::string label = row.info.empty() ? "(none)" : row.info.begin()->second;
        EXPECT_EQ(env()->selectedArea(), row.area) << label;
        EXPECT_EQ(activation_->raised, std::vector<std::string>{"main"}) << label;
        if (row.speedTab) {
            EXPECT_EQ(env()->speedTab(), *row.speedTab) << label;
        }
        if (row.area == Area::applications) {
            EXPECT_EQ(env()->appsTab(), ApplicationsView::Tab::uninstaller) << label;
        }
    }
}

TEST_F(NavigationTest, AClosedMainWindowIsReopenedThroughTheActionOnceOneWasHandedOver) {
    fresh();
    activation_->windowOpen = false;
    env()->handle("kivcleaner://area/files");
    EXPECT_EQ(env()->selectedArea(), Area::files);  // changed, though no window could show it
    std::vector<std::string> opened;
    // Handing the action over does not replay the earlier link: the list checked below holds one
    // "main", from the history link alone.
    env()->setOpenWindowAction([&](const std::string& id) { opened.push_back(id); });
    env()->handle("kivcleaner://tool/history");
    EXPECT_EQ(opened, std::vector<std::string>{"main"});
    EXPECT_TRUE(env()->showHistory());
    activation_->windowOpen = true;
    env()->handle("kivcleaner://area/cloud");
    EXPECT_EQ(opened.size(), 1u);  // an open window is raised instead
}

TEST_F(NavigationTest, EveryToolOpensItsAreaAndTab) {
    using P = PerformanceView::Tab;
    using A = ApplicationsView::Tab;
    using C = ClutterView::Tab;
    struct Row {
        ToolID tool;
        // Empty for a tool that leaves the selection alone, which on a fresh graph means Smart
        // Scan.
        std::optional<Area> area;
        std::function<bool(AppEnvironment&)> shows;
    };
    const auto none = [](AppEnvironment&) { return true; };
    // The inner function outlives the call that makes it, so it copies the tab instead of
    // referring to the parameter.
    const auto speed = [](P tab) { return [tab](AppEnvironment& e) { return e.speedTab() == tab && e.speedStarted(); }; };
    const auto apps = [](A tab) { return [tab](AppEnvironment& e) { return e.appsTab() == tab && e.appsStarted(); }; };
    const auto files = [](C tab) {
        return [tab](AppEnvironment& e) { return e.clutterTab() == tab && e.clutterStarted(); };
    };
    const auto protection = [](ProtectionModel::Tab tab) {
        return [tab](AppEnvironment& e) { return e.protectionModel()->tab() == tab; };
    };
    const auto cloud = [](CloudModel::Tab tab) { return [tab](AppEnvironment& e) { return e.cloudModel()->tab() == tab; }; };
    const auto assistant = [](AssistantModel::Tab tab) {
        return [tab](AppEnvironment& e) { return e.assistantModel()->tab() == tab; };
    };
    const std::vector<Row> rows = {
        {ToolID::smartScan, Area::smartScan, none},
        {ToolID::cleanup, Area::cleanup, none},
        {ToolID::malware, Area::protection, protection(ProtectionModel::Tab::malware)},
        {ToolID::privacy, Area::protection, protection(ProtectionModel::Tab::privacy)},
        {ToolID::freeMemory, Area::speed, speed(P::memory)},
        {ToolID::maintenance, Area::speed, speed(P::maintenance)},
        {ToolID::loginItems, Area::speed, speed(P::loginItems)},
        {ToolID::snapshots, Area::speed, speed(P::snapshots)},
        {ToolID::uninstaller, Area::applications, apps(A::uninstaller)},
        {ToolID::leftovers, Area::applications, apps(A::leftovers)},
        {ToolID::installers, Area::applications, apps(A::installers)},
        {ToolID::updates, Area::applications, apps(A::updates)},
        {ToolID::largeFiles, Area::files, files(C::files)},
        {ToolID::photos, Area::files, files(C::photos)},
        {ToolID::storageMap, Area::storageMap, none},
        {ToolID::cloud, Area::cloud, cloud(CloudModel::Tab::overview)},
        {ToolID::unsync, Area::cloud, cloud(CloudModel::Tab::unsync)},
        {ToolID::health, Area::assistant, assistant(AssistantModel::Tab::health)},
        {ToolID::chat, Area::assistant, assistant(AssistantModel::Tab::chat)},
        {ToolID::history, std::nullopt, [](AppEnvironment& e) { return e.showHistory(); }},
    };
    for (const auto& row : rows) {
        fresh();
        // Moves the tab away from the overview first, so that the row shows the tool switching it
        // back.
        if (row.tool == ToolID::cloud) env()->cloudModel()->setTab(CloudModel::Tab::large);
        env()->openTool(row.tool);
        const std::string name(tool::rawValue(row.tool));
        EXPECT_EQ(env()->selectedArea(), row.area.value_or(Area::smartScan)) << name;
        EXPECT_EQ(activation_->raised, std::vector<std::string>{"main"}) << name;
        EXPECT_TRUE(row.shows(*env())) << name;
        // The raw name has to lead back to the same tool, because links and notifications find
        // tools by it.
        EXPECT_EQ(tool::fromRawValue(name), row.tool);
    }

    // The two that bring no window: screen cleaning starts at once, the Trash question afterwards.
    fresh();
    env()->openTool(ToolID::screenCleaning);
    EXPECT_EQ(screen_->starts, 1);
    fresh();
    env()->openTool(ToolID::emptyTrash);
    EXPECT_TRUE(alerts_->shown.empty());
    // The question comes through posted work, so posts are awaited until an alert shows. The loop
    // also ends when no post arrives, and the size check below then fails before the first entry
    // is read.
    while (alerts_->shown.empty() && main_->awaitPost()) {
    }
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0].message, "The Trash is empty.");
    EXPECT_TRUE(activation_->raised.empty());
    EXPECT_EQ(env()->selectedArea(), Area::smartScan);
    // The 20 rows of the table plus the two tools above. A new tool changes this count and is a
    // reminder to add its row.
    EXPECT_EQ(tool::allCases.size(), 22u);
}

TEST_F(NavigationTest, OpenAreaIntentOpensEachOfTheTenChoices) {
    for (const AreaChoice choice : areaChoice::allCases) {
        fresh();
        // A fresh graph is already on Smart Scan, so starting from another area makes that choice
        // visible as a change too.
        env()->setSelectedArea(Area::tools);
        Intents::openArea(*env(), choice);
        const std::string raw(areaChoice::rawValue(choice));
        EXPECT_EQ(env()->selectedArea(), area::fromRawValue(raw)) << raw;
        EXPECT_EQ(activation_->raised, std::vector<std::string>{"main"});
        EXPECT_EQ(areaChoice::fromRawValue(raw), choice);
    }
    EXPECT_EQ(areaChoice::title(AreaChoice::applications), "Apps");
    EXPECT_FALSE(areaChoice::fromRawValue("menuBar"));
    fresh();
    env()->setSelectedArea(Area::tools);
    // Called without a choice, the intent falls back to Smart Scan.
    Intents::openArea(*env());
    EXPECT_EQ(env()->selectedArea(), Area::smartScan);
}

TEST_F(NavigationTest, SmartScanIntentRestartsAReviewButLeavesARunningScan) {
    fresh();
    const auto flow = env()->smartScanModel()->flow();
    // Showing an empty result puts the flow into review without running a scan.
    flow->show(ScanResult{});
    ASSERT_EQ(flow->phase(), ScanFlowModel::review);
    env()->setSelectedArea(Area::files);
    Intents::runSmartScan(*env());
    EXPECT_EQ(env()->selectedArea(), Area::smartScan);
    EXPECT_EQ(flow->phase(), ScanFlowModel::scanning);
    const auto task = flow->task();
    Intents::runSmartScan(*env());
    // The same task as before means the second request joined the running scan; a restart would
    // have passed the phase check below but not this one.
    EXPECT_EQ(flow->task(), task);
    EXPECT_EQ(flow->phase(), ScanFlowModel::scanning);
    // Both requests raise the window, including the one that left the scan alone.
    EXPECT_EQ(activation_->raised.size(), 2u);
    // Ends the scan that the first intent started, so that it is not left running when the test
    // finishes.
    flow->cancel();
}

TEST_F(NavigationTest, UninstallIntentFindsTheTypedAppInTheTwoFoldersOnlyAndElseSearches) {
    test::makeDirs(root_ + "/Applications/Both.app");
    test::makeDirs(home_ + "/Applications/Both.app");
    test::makeDirs(home_ + "/Applications/Mine Only.app");
    test::makeDirs(root_ + "/Applications/Text Edit.app");
    // What a name that is a path would reach.
    test::makeDirs(dir_ / "opt/x.app");
    test::makeDirs(root_ + "/Applications/a/b.app");
    // This is the folder that the typed name "." would give once the ending is added, so its row
    // shows a refusal and not a missing folder.
    test::makeDirs(root_ + "/Applications/..app");
    struct Row {
        std::string typed;
        std::optional<std::string> chosen;
        std::string search;
    };
    // The typed text is trimmed and loses an app ending in any case, so "  Text Edit.APP \n" looks
    // for Text Edit.app. With the same name in both folders, the one under the root wins over the
    // one in the home. Names that act as paths are not looked up, even where a folder exists, and
    // go to the search without the ending: "a/b.app" becomes "a/b" and "...app" becomes "..".
    // Blanks alone give neither a choice nor a search.
    const std::vector<Row> rows = {
        {"  Text Edit.APP \n", root_ + "/Applications/Text Edit.app", ""},
        {"Mine Only", home_ + "/Applications/Mine Only.app", ""},
        {"Both", root_ + "/Applications/Both.app", ""},
        {"Nowhere", std::nullopt, "Nowhere"},
        {"  ", std::nullopt, ""},
        {"../../opt/x", std::nullopt, "../../opt/x"},
        {"a/b.app", std::nullopt, "a/b"},
        {".", std::nullopt, "."},
        {"...app", std::nullopt, ".."},
    };
    for (const auto& row : rows) {
        fresh();
        Intents::uninstallApp(*env(), row.typed);
        EXPECT_EQ(env()->selectedArea(), Area::applications) << row.typed;
        EXPECT_EQ(env()->appsTab(), ApplicationsView::Tab::uninstaller);
        EXPECT_TRUE(env()->appsStarted());
        EXPECT_EQ(env()->appsModel()->chosenPath(), row.chosen) << row.typed;
        // Choice and search exclude each other: a found app leaves the search empty, so the list
        // is not filtered by the typed name.
        EXPECT_EQ(env()->appsModel()->search(), row.search) << row.typed;
    }
}

}  // namespace
}  // namespace kiv
