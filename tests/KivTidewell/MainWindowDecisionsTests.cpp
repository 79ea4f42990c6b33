// What the main window decides in plain C++: where the orb panel goes, the sidebar's groups and
// row size, the banner's announcement and link, the release notes and the Smart Scan follow-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KivTidewell/Announcements.h"
#include "KivTidewell/OrbPlacement.h"
#include "KivTidewell/SidebarLayout.h"
#include "KivTidewell/SmartScanFollowUp.h"
#include "KivTidewell/WhatsNew.h"
#include "PlatformKit/TimeZone.h"
#include "TestSupport/ManualScheduler.h"

namespace kiv {
namespace {

using Input = OrbPlacement::Input;
using Rect = OrbPlacement::Rect;

// A 1200 × 720 window at x 100 whose bottom is `room` above the bottom of a 1000-high screen.
Input window(double leading, double room) {
    Input in;
    // y counts downwards from the screen's top. A room of 100 gives y 180 and a bottom edge at
    // 900.
    in.frame = Rect{100, 1000 - room - 720, 1200, 720};
    in.screen = Rect{0, 0, 1600, 1000};
    in.hasSpec = true;
    in.contentLeading = leading;
    return in;
}

// The panel is centred between the sidebar's edge and the window's right edge. With a leading of
// 252 that is 352 to 1300, centre 826, and x is 698, half of a 256 wide panel to the left. A
// leading of 84 moves the centre to 742 and x to 614.
TEST(OrbPlacement, CentresThePanelUnderTheContentAboveTheBottomEdge) {
    // A comparison with NaN is false, so a room that cannot be worked out does not count as too
    // small and keeps the inset of 16.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Input input;
        std::optional<OrbPlacement::Place> place;
    };
    // Takes the input by value, so a row changes its own copy and the others start from the plain
    // window.
    auto with = [](Input in, auto change) {
        change(in);
        return in;
    };
    // y = frame bottom − inset − 128; the frame's bottom is 1000 − room.
    const Case cases[] = {
        {"full sidebar", window(252, 100), OrbPlacement::Place{698, 900 - 16 - 128, 16}},
        {"compact sidebar", window(84, 100), OrbPlacement::Place{614, 900 - 16 - 128, 16}},
        {"10 above the screen's bottom", window(252, 10), OrbPlacement::Place{698, 990 - 72 - 128, 72}},
        {"31.5 above", window(252, 31.5), OrbPlacement::Place{698, std::round(968.5 - 72 - 128), 72}},
        {"exactly 32 above", window(252, 32), OrbPlacement::Place{698, 968 - 16 - 128, 16}},
        {"full screen", with(window(252, 100), [](Input& i) { i.fullScreen = true; }),
         OrbPlacement::Place{698, 900 - 72 - 128, 72}},
        {"no screen", with(window(252, 10), [](Input& i) { i.screen.reset(); }),
         OrbPlacement::Place{698, 990 - 16 - 128, 16}},
        {"no screen, full screen", with(window(252, 10), [](Input& i) { i.screen.reset(), i.fullScreen = true; }),
         OrbPlacement::Place{698, 990 - 72 - 128, 72}},
        {"a room that is not a number is not less", with(window(252, 10), [&](Input& i) { i.screen->height = nan; }),
         OrbPlacement::Place{698, 990 - 16 - 128, 16}},
        {"halves away from zero", with(window(252, 100), [](Input& i) { i.frame->width = 1201; }),
         OrbPlacement::Place{699, 756, 16}},
        {"a sheet", with(window(252, 100), [](Input& i) { i.sheetOpen = true; }), std::nullopt},
        {"minimised", with(window(252, 100), [](Input& i) { i.minimised = true; }), std::nullopt},
        {"hidden", with(window(252, 100), [](Input& i) { i.visible = false; }), std::nullopt},
        {"no spec", with(window(252, 100), [](Input& i) { i.hasSpec = false; }), std::nullopt},
        {"a released window", with(window(252, 100), [](Input& i) { i.frame.reset(); }), std::nullopt},
    };
    // The inset is 72 in full screen or when the room below the window is under 32, and 16
    // otherwise; exactly 32 still gets 16. Positions are rounded with halves going up here: a
    // width of 1201 puts x at 698.5, which becomes 699. No place at all means that no panel is
    // shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrbPlacement::place(c.input), c.place);
    }
}

TEST(SidebarLayout, RowsShrinkTogetherDownToSeventyPercent) {
    struct Case {
        int rows;
        double height;
        double rowHeight, rowGap;
    };
    // The scale is (height − 107) / rows / 60, held between 0.7 and 1, and applied to a row of 50
    // and a gap of 10, each then rounded. At 587 with ten rows a row's share is 48, the scale 0.8,
    // and the sizes 40 and 8. A share of 30 would give 0.5 and stops at 0.7, so 35 and 7. No rows
    // gives full size.
    const Case cases[] = {
        {10, 707, 50, 10},           {10, 706, 50, 10},  // 59.9 rounds back up
        {10, 107 + 48 * 10, 40, 8},  {10, 107 + 30 * 10, 35, 7}, {10, 200, 35, 7},
        {4, 107 + 60 * 4, 50, 10},   {4, 107 + 48 * 4, 40, 8},   {1, 107 + 42, 35, 7},
        {0, 100, 50, 10},            {10, 107 + 45 * 10, 38, 8},  // 0.75: 37.5 and 7.5 go up
        {10, 107 + 51 * 10, 43, 9},                               // 0.85: 42.5 and 8.5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows at " + std::to_string(c.height));
        const auto layout = SidebarLayout::sized(c.rows, c.height);
        EXPECT_EQ(layout.rowHeight, c.rowHeight);
        EXPECT_EQ(layout.rowGap, c.rowGap);
    }
}

TEST(SidebarLayout, GroupsKeepOnlyShownAreasAndNeverTheMenuBar) {
    // Starts from the full list of areas, the menu bar's among them, so its absence from both
    // groups below is a real check.
    std::vector<Area> all(area::allCases.begin(), area::allCases.end());
    auto layout = SidebarLayout::make(all, 720);
    EXPECT_EQ(layout.main, (std::vector<Area>{Area::smartScan, Area::cleanup, Area::protection, Area::speed,
                                              Area::applications, Area::files, Area::storageMap, Area::cloud}));
    // These two go to a group of their own, apart from the main list.
    EXPECT_EQ(layout.bottom, (std::vector<Area>{Area::assistant, Area::tools}));

    layout = SidebarLayout::make({Area::smartScan, Area::speed, Area::cloud, Area::menuBar}, 720);
    EXPECT_EQ(layout.main, (std::vector<Area>{Area::smartScan, Area::speed, Area::cloud}));
    // A group with none of its areas shown is empty, and nothing moves over from the main one to
    // fill it.
    EXPECT_TRUE(layout.bottom.empty());
    // Three rows at 720 have about 204 each, far above the 60 they need, so the row stays at its
    // full 50.
    EXPECT_EQ(layout.rowHeight, 50);
}

Announcement announcement(std::string id, std::optional<std::string> link = std::nullopt,
                          std::optional<std::int64_t> minimumBuild = std::nullopt) {
    // Just the id, the link and the minimum build differ between tests; the rest is fixed so that
    // it cannot decide the outcome.
    return Announcement(std::move(id), Announcement::Kind::news, "Title", "Body", std::move(link), std::nullopt,
                        minimumBuild, std::nullopt);
}

TEST(Announcements, TheFirstDueAndOpenOneInPackOrder) {
    auto zone = platform::makeTimeZone("UTC");
    const Date today = dateFromSeconds(1'700'000'000);
    // The one that needs build 900 stands first, so a choice that looked at the order alone would
    // pick it.
    const std::vector<Announcement> pack = {announcement("later-build", std::nullopt, 900), announcement("a"),
                                            announcement("b")};
    // Build 412 is below 900, so the first is passed over and the next in the pack is taken.
    EXPECT_EQ(chooseAnnouncement(pack, {}, 412, today, *zone)->id, "a");
    // The second argument holds the ids already closed.
    EXPECT_EQ(chooseAnnouncement(pack, {"a"}, 412, today, *zone)->id, "b");
    EXPECT_EQ(chooseAnnouncement(pack, {"A"}, 412, today, *zone)->id, "a") << "ids compare exactly";
    // Build 900 meets a minimum of 900, and the announcement comes back into play in its own place
    // at the front of the pack.
    EXPECT_EQ(chooseAnnouncement(pack, {"a"}, 900, today, *zone)->id, "later-build");
    // With both others closed, the one for a later build is still not offered to build 412.
    EXPECT_FALSE(chooseAnnouncement(pack, {"a", "b"}, 412, today, *zone));
    EXPECT_FALSE(chooseAnnouncement({}, {}, 412, today, *zone));
}

TEST(Announcements, OnlyAnExactHttpsAddressGetsAButton) {
    // The scheme must be https in small letters, followed by two slashes and a host that is not
    // empty; a space anywhere in the address rules it out. An empty link is treated like a missing
    // one.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"https://kiv.example/news", true},
        {"https://kiv.example", true},
        {"http://kiv.example/news", false},
        {"HTTPS://kiv.example/news", false},
        {"Https://kiv.example", false},
        {"https:kiv.example", false},
        {"https://", false},
        {"https:///path", false},
        {"https://kiv.example/a b", false},
        {"javascript:alert(1)", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [link, button] : cases) {
        SCOPED_TRACE(link.value_or("(none)"));
        auto got = announcementLink(announcement("x", link));
        EXPECT_EQ(got.has_value(), button);
        if (button) {
            // The address is handed on exactly as it was written in the announcement.
            EXPECT_EQ(*got, *link);
        }
    }
}

TEST(WhatsNew, TwoVersionsHaveTheirNotesWordForWordAndOthersNone) {
    using Note = WhatsNew::Note;
    // Whole notes are compared, so the symbol, title, text and order all count. Neighbouring
    // string pieces are joined with nothing between them, which is why a piece that breaks inside
    // a sentence ends in a space.
    const std::vector<Note> v210 = {
        {"macwindow", "A new main window",
         "A new home for Smart Scan, clearer scan results and review, and a new app icon."},
        {"hand.raised", "Anonymous usage counts",
         "The app now sends anonymous usage counts, to learn what to make better. They never include file names or "
         "your email. Turn them off in Settings \u203A Your data."}};
    const std::vector<Note> v200 = {
        {"shield.lefthalf.filled", "Protection",
         "A malware check against Apple's XProtect list of known Mac malware, a privacy cleanup, and a watch on the "
         "folders new programs arrive in. It is not a full antivirus."},
        {"heart.text.square", "Assistant",
         "Mac Health grades your Mac and says what to do next. Ask questions about your Mac in plain words; the "
         "assistant only looks and changes nothing."},
        {"icloud", "Cloud", "See what your cloud drives keep on this Mac, and free up space by keeping big files online only."},
        {"square.grid.2x2", "App updates and more",
         "Updates for apps from the App Store and the web, apps grouped by store or maker, similar and blurry photos, "
         "and Time Machine snapshots."},
        {"wrench.and.screwdriver", "Tools",
         "Every tool in one place, with favorites. Screen cleaning, Shortcuts, a Finder menu for uninstalling, and "
         "read-only tools for AI apps."},
        {"menubar.rectangle", "Menu bar",
         "Processor, battery, network, Bluetooth and drives at a glance, with a speed test and one-click eject."}};
    EXPECT_EQ(WhatsNew::notes("2.1.0"), v210);
    EXPECT_EQ(WhatsNew::notes("2.0.0"), v200);
    // Fails when notes for a further version are added, a reminder to give them their expected
    // text here too.
    EXPECT_EQ(WhatsNew::notes().size(), 2u);
    // The version must match in full: 2.1 does not find the notes of 2.1.0.
    for (const char* other : {"2.1", "2.0.1", "1.9.0", ""}) EXPECT_TRUE(WhatsNew::notes(other).empty()) << other;
}

// The smallest result that holds something: one category with one group with one item of 10 bytes.
// The tests tell results apart by the item's path.
ScanResult resultOf(const std::string& path) {
    ScanResult r;
    ScanCategory c;
    c.id = "c";
    c.title = "C";
    ScanGroup g;
    g.id = "g";
    ScanItem item;
    item.path = path;
    item.bytes = 10;
    g.items.push_back(item);
    c.groups.push_back(g);
    r.categories.push_back(c);
    return r;
}

// The follow-ups' targets as a log of what each step did, over a real Leftovers flow.
class RecordingTargets final : public FollowUpTargets {
public:
    RecordingTargets() {
        // A real flow whose scan and clean return empty results, so nothing on disk is read or
        // removed. main can be used here because members are initialised before the constructor's
        // body runs.
        leftovers = ScanFlowModel::make(
            Area::applications, std::nullopt, FeatureServices{},
            [](const ScanContext&, const ProgressCallback&, CancellationFlag&) { return ScanResult{}; },
            [](const ItemsToClean&, const ProgressCallback&, CancellationFlag&) { return CleanReport{}; },
            main);
    }
    // Reading is not logged, and neither is asking for the leftovers flow, so the log holds just
    // the changes in their order. What happens to that flow has to be checked on the flow itself.
    const std::optional<SmartScanResult>& smartScanSummary() override { return summary; }
    void setSelectedArea(Area area) override { log.push_back("area " + std::string(area::rawValue(area))); }
    void setSpeedTab(PerformanceView::Tab tab) override { log.push_back("speed " + std::string(PerformanceView::rawValue(tab))); }
    void setSpeedStarted(bool s) override { log.push_back(s ? "speed started" : "speed not started"); }
    void setAppsTab(ApplicationsView::Tab tab) override { log.push_back("apps " + std::string(ApplicationsView::rawValue(tab))); }
    void setAppsStarted(bool s) override { log.push_back(s ? "apps started" : "apps not started"); }
    ScanFlowModel& leftoversFlow() override { return *leftovers; }
    const ScanFlowModel::Phase& malwarePhase() override { return malware; }
    // Logs the number of items, so handing over an empty result gives "threats 0" and can be told
    // from not handing one over.
    void showThreats(ScanResult r) override { log.push_back("threats " + std::to_string(r.items().size())); }
    void setProtectionTab(ProtectionModel::Tab tab) override {
        log.push_back("protection " + std::string(ProtectionModel::rawValue(tab)));
    }
    void showUpdates(std::vector<AppUpdate> u) override { log.push_back("updates " + std::to_string(u.size())); }

    std::shared_ptr<test::ManualScheduler> main = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<ScanFlowModel> leftovers;
    std::optional<SmartScanResult> summary;
    // A plain field, so a test can put the malware flow in a given phase without running a scan.
    ScanFlowModel::Phase malware = ScanFlowModel::start;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST(SmartScanFollowUp, EachFindingSwitchesItsAreaLastAndHandsOverWhatHelps) {
    SmartScanResult full;
    full.leftovers = resultOf("/Users/u/Library/Caches/gone.app");
    full.threats = ScanResult{};  // an empty result is handed over too
    const AppUpdate update{InstalledApp{}, "1.0", "2.0", AppUpdate::AppStore{*platform::URL::fromString("https://apps.apple.com/x")}};
    // The same update twice, so the log can show that the whole list was passed on.
    full.updates = std::vector<AppUpdate>{update, update};
    SmartScanResult bare;  // no part checked

    struct Case {
        const char* name;
        std::optional<SmartScanResult> summary;
        ScanFlowModel::Phase malware;
        SmartScanFinding finding;
        Log log;
    };
    // The area comes last in each row, so its tab and data are in place before the view changes.
    // Threats are handed over unless the malware flow is scanning or cleaning, where they would
    // replace work in progress; a done or failed flow takes them. A part that was not checked is
    // left out, and the tab opens all the same.
    const Case cases[] = {
        {"leftovers", full, ScanFlowModel::start, SmartScanFinding::leftovers,
         {"apps leftovers", "apps started", "area applications"}},
        {"threats over a done flow", full, ScanFlowModel::done, SmartScanFinding::threats,
         {"threats 0", "protection malware", "area protection"}},
        {"threats over a failed flow", full, ScanFlowModel::Phase::failed("x"), SmartScanFinding::threats,
         {"threats 0", "protection malware", "area protection"}},
        {"threats while scanning", full, ScanFlowModel::scanning, SmartScanFinding::threats,
         {"protection malware", "area protection"}},
        {"threats while cleaning", full, ScanFlowModel::cleaning, SmartScanFinding::threats,
         {"protection malware", "area protection"}},
        {"threats without a summary", std::nullopt, ScanFlowModel::start, SmartScanFinding::threats,
         {"protection malware", "area protection"}},
        {"updates", full, ScanFlowModel::start, SmartScanFinding::updates,
         {"updates 2", "apps updates", "apps started", "area applications"}},
        {"updates without an updates part", bare, ScanFlowModel::start, SmartScanFinding::updates,
         {"apps updates", "apps started", "area applications"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New targets for each row, so the log and the leftovers flow start empty.
        RecordingTargets t;
        t.summary = c.summary;
        t.malware = c.malware;
        followUp::openFinding(t, c.finding);
        EXPECT_EQ(t.log, c.log);
    }
}

TEST(SmartScanFollowUp, LeftoversGoOnlyToAFlowThatHasDoneNothing) {
    SmartScanResult found;
    found.leftovers = resultOf("/Users/u/Library/Caches/gone.app");
    SmartScanResult none;
    none.leftovers = ScanResult{};

    RecordingTargets fresh;
    fresh.summary = found;
    followUp::openFinding(fresh, SmartScanFinding::leftovers);
    // A flow still at its start takes the summary's leftovers and goes straight to review, with no
    // second scan.
    EXPECT_EQ(fresh.leftovers->phase(), ScanFlowModel::review);
    EXPECT_EQ(fresh.leftovers->result(), *found.leftovers);

    // A flow showing its own scan keeps it.
    RecordingTargets own;
    own.summary = found;
    // Puts the flow in the state of having a result of its own before the finding is opened.
    own.leftovers->show(resultOf("/Users/u/Library/Caches/own.app"));
    followUp::openFinding(own, SmartScanFinding::leftovers);
    EXPECT_EQ(own.leftovers->result().items()[0].path, "/Users/u/Library/Caches/own.app");

    // A summary with an empty leftovers result and no summary at all come to the same: the flow
    // stays at its start, ready to scan. Threats differ here, as an empty result of theirs is
    // handed over.
    for (const auto& summary : {std::optional<SmartScanResult>(none), std::optional<SmartScanResult>()}) {
        RecordingTargets empty;
        empty.summary = summary;
        followUp::openFinding(empty, SmartScanFinding::leftovers);
        EXPECT_EQ(empty.leftovers->phase(), ScanFlowModel::start);
        // The tab and the area are still switched, though there was nothing to hand over.
        EXPECT_EQ(empty.log, (Log{"apps leftovers", "apps started", "area applications"}));
    }
}

TEST(SmartScanFollowUp, SpeedOpensOnMaintenanceAndOtherAreasKeepTheirTabs) {
    RecordingTargets t;
    followUp::openFromSmartScan(t, Area::speed);
    // Speed is the one of the two areas here that gets a tab and is marked as started; the area
    // again comes last.
    EXPECT_EQ(t.log, (Log{"speed maintenance", "speed started", "area speed"}));
    t.log.clear();
    followUp::openFromSmartScan(t, Area::applications);
    // No tab and no started flag is touched, so the area opens as the user left it.
    EXPECT_EQ(t.log, (Log{"area applications"}));
}

}  // namespace
}  // namespace kiv
