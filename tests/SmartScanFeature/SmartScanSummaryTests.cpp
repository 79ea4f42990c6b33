// The summary's tiles over constructed results and selections, the start and question texts, and
// the layout's numbers.
#include <gtest/gtest.h>

#include "SmartScanFeature/SmartScanSummary.h"
#include "TestSupport/ManualScheduler.h"

namespace kiv {
namespace {

using Preset = SmartScanModel::Preset;
using Review = SummaryTile::Review;

// A safe item removed to the Trash with user rights. Later cases address an item as rule and path
// joined by a bar, such as "junk.caches|/c/b", so paths under one rule have to differ.
ScanItem item(const std::string& path, std::int64_t bytes, const std::string& rule = "junk.caches") {
    return ScanItem(path, std::nullopt, std::nullopt, bytes, SafetyLevel::safe, RemovalMethod::trash, Privilege::user,
                    rule, "/anchor", "why");
}

// A result with one category and one group, both named by the id. With no items it still counts as
// a part that ran and found nothing, which the tiles tell apart from an absent one.
ScanResult part(const std::string& id, std::vector<ScanItem> items) {
    return ScanResult{{ScanCategory{id, id, "symbol", "", {ScanGroup{id, id, std::nullopt, std::move(items)}},
                                    std::nullopt, std::nullopt}},
                      dateFromSeconds(1)};
}

// Any task will do, since the tiles show how many there are; front() needs the task list to be
// non-empty.
SpeedTask task() { return SpeedTasks::all().front(); }

// The same update n times over, as only the count reaches the tile texts. The address has to
// parse, because the optional from fromString is dereferenced unchecked.
std::vector<AppUpdate> someUpdates(std::size_t n) {
    AppUpdate u{InstalledApp{}, "1", "2", AppUpdate::AppStore{*platform::URL::fromString("https://apps.example/x")}};
    return std::vector<AppUpdate>(n, u);
}

// A flow whose scan and clean return empty values, so its results come from show(). The scheduler
// is declared before the model because members initialize in order and make() takes it.
struct Flow {
    std::shared_ptr<test::ManualScheduler> main = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<ScanFlowModel> model = ScanFlowModel::make(
        Area::smartScan, std::nullopt, FeatureServices{}, [](auto&, auto&, auto&) { return ScanResult{}; },
        [](auto&, auto&, auto&) { return CleanReport{}; }, main);
};

// Joins both lines so that one comparison covers them. The blank tiles before the summary expect
// "– /  ", which is a sub of one space.
std::string texts(const SummaryTile& t) { return t.status + " / " + t.sub; }

TEST(SmartScanSummaryTiles, ReadAsTheResultAndTheSelectionSay) {
    const auto junk = part("caches", {item("/c/a", 1000), item("/c/b", 3000)});
    const auto leftovers = part("leftovers", {item("/l/a", 5000, "apps.leftover")});
    // Junk adds up to 1000 + 3000 bytes, read as 4 KB in decimal units. Threats and updates are
    // present but empty, so those parts ran and found nothing.
    SmartScanResult full{junk, leftovers, part("large", {item("/big", 80'000'000)}),
                         std::vector<SpeedTask>{task()}, part("threats", {}), std::vector<AppUpdate>{}, {}};
    // The parts left out stay unset, and their tiles read "Turned off in Settings".
    SmartScanResult quick{junk};
    // Puts both categories into one result. Threats take precedence in the text: 1 threat with 3
    // suspicious items reads just "1 threat / to remove".
    auto withThreats = [&](std::size_t threats, std::size_t suspicious) {
        SmartScanResult r = full;
        std::vector<ScanItem> t, s;
        for (std::size_t i = 0; i < threats; ++i) t.push_back(item("/t/" + std::to_string(i), 1));
        for (std::size_t i = 0; i < suspicious; ++i) s.push_back(item("/s/" + std::to_string(i), 1));
        r.threats = ScanResult{{part("threats", t).categories[0], part("suspicious", s).categories[0]}, {}};
        return r;
    };
    // With n = 0 the updates part is still present, only empty; the case for a missing part resets
    // it itself. Emptying the leftovers lets the updates take over the Apps tile.
    auto updates = [&](std::size_t n, bool withLeftovers) {
        SmartScanResult r = full;
        r.updates = someUpdates(n);
        if (!withLeftovers) r.leftovers = part("leftovers", {});
        return r;
    };
    // A summary that exists with every part unset, unlike the nullopt of the first case, which
    // gives blank tiles.
    SmartScanResult noParts{};
    // Parts that ran and found nothing, except for the unset threats, so Protection alone reads as
    // turned off.
    SmartScanResult empty{part("caches", {}), std::nullopt, part("large", {}), std::vector<SpeedTask>{},
                          std::nullopt,       std::vector<AppUpdate>{}};
    SmartScanResult threeTasks = full;
    threeTasks.speedTasks = std::vector<SpeedTask>(3, task());

    struct Case {
        std::string name;
        std::optional<SmartScanResult> summary;
        std::function<void(ScanFlowModel&)> edit;  // after the default selection
        std::vector<std::string> expected;         // the five tiles' texts
    };
    // Unticking the 3000 byte item leaves "1 KB ticked" while the status keeps the full 4 KB. In
    // the last case the flow shows only leftovers while the summary still holds the junk, so "No
    // junk" proves that Cleanup reads the flow's current items.
    const std::vector<Case> cases = {
        {"before the summary", std::nullopt, nullptr,
         {"– /  ", "– /  ", "– /  ", "– /  ", "– /  "}},
        {"all ticked", full, nullptr,
         {"4 KB of junk / to clean", "No threats / found", "1 task / to run", "5 KB of leftovers / to remove",
          "80 MB of large files / to look at"}},
        {"none ticked", full, [](ScanFlowModel& f) { f.setSelection({}); },
         {"4 KB of junk / none ticked", "No threats / found", "1 task / to run", "5 KB of leftovers / to remove",
          "80 MB of large files / to look at"}},
        {"part ticked", full, [](ScanFlowModel& f) { f.setSelected("junk.caches|/c/b", false); },
         {"4 KB of junk / 1 KB ticked to clean"}},
        {"quick", quick, nullptr,
         {"4 KB of junk / to clean", "– / Turned off in Settings", "– / Turned off in Settings",
          "– / Turned off in Settings", "– / Turned off in Settings"}},
        {"nothing ran", noParts, nullptr,
         {"– / Turned off in Settings", "– / Turned off in Settings", "– / Turned off in Settings",
          "– / Turned off in Settings", "– / Turned off in Settings"}},
        {"nothing found", empty, nullptr,
         {"No junk / found", "– / Turned off in Settings", "Up to date / nothing to run",
          "No leftovers / and your apps are up to date", "No large files / found"}},
        {"1 threat", withThreats(1, 3), nullptr, {"", "1 threat / to remove"}},
        {"2 threats", withThreats(2, 0), nullptr, {"", "2 threats / to remove"}},
        {"1 suspicious", withThreats(0, 1), nullptr, {"", "No threats / 1 suspicious item to look at"}},
        {"2 suspicious", withThreats(0, 2), nullptr, {"", "No threats / 2 suspicious items to look at"}},
        {"3 tasks", threeTasks, nullptr, {"", "", "3 tasks / to run"}},
        {"3 updates, no leftovers", updates(3, false), nullptr, {"", "", "", "3 app updates / to install"}},
        {"1 update, no leftovers", updates(1, false), nullptr, {"", "", "", "1 app update / to install"}},
        {"no updates part, no leftovers", [&] { auto r = updates(0, false); r.updates.reset(); return r; }(), nullptr,
         {"", "", "", "No leftovers / found"}},
        {"leftovers and 1 update", updates(1, true), nullptr,
         {"", "", "", "5 KB of leftovers / to remove, and 1 update to install"}},
        {"leftovers and 2 updates", updates(2, true), nullptr,
         {"", "", "", "5 KB of leftovers / to remove, and 2 updates to install"}},
        {"all junk cleaned", full, [&](ScanFlowModel& f) { f.show(leftovers); },
         {"No junk / found"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new flow for each case, so that no selection carries over.
        Flow flow;
        if (c.summary) flow.model->show(c.summary->removable());
        // Has to follow show(), which sets the default selection that the edit changes.
        if (c.edit) c.edit(*flow.model);
        const auto tiles = SummaryTiles::make(c.summary, *flow.model);
        // Stops here on a wrong count, since the loop below indexes the tiles unchecked.
        ASSERT_EQ(tiles.size(), 5u);
        // Expected texts may be fewer than five, and an empty one skips its tile, so a case lists
        // only what it is about.
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            if (!c.expected[i].empty()) {
                EXPECT_EQ(texts(tiles[i]), c.expected[i]) << tiles[i].label;
            }
    }
}

TEST(SmartScanSummaryTiles, CheckboxesAndReviewTargets) {
    const auto junk = part("caches", {item("/c/a", 1000), item("/c/b", 3000)});
    Flow flow;
    // Before the summary only Speed has a "Review" button, and no tile a checkbox.
    for (const auto& t : SummaryTiles::make(std::nullopt, *flow.model)) {
        EXPECT_FALSE(t.state) << t.label;
        // Comparing the two booleans checks both directions: Speed must have the button and the
        // others must not.
        EXPECT_EQ(t.review.has_value(), t.area == Area::speed) << t.label;
    }
    // The first category has no groups, so the Review target "caches" below shows that an empty
    // category is passed over. Large files and speed tasks are unset.
    SmartScanResult r{ScanResult{{ScanCategory{"empty", "e", "s", "", {}, std::nullopt, std::nullopt},
                                  junk.categories[0]},
                                 {}},
                      part("leftovers", {}), std::nullopt, std::nullopt, part("threats", {}),
                      someUpdates(3)};
    flow.model->show(r.removable());
    auto tiles = SummaryTiles::make(r, *flow.model);
    EXPECT_EQ(tiles[0].label, "Cleanup");
    EXPECT_EQ(tiles[0].state, TriState::on);
    EXPECT_EQ(tiles[0].review, (Review{Review::Kind::reviewPanel, "caches"}));
    EXPECT_EQ(tiles[1].review, (Review{Review::Kind::finding, std::nullopt, SmartScanFinding::threats}));
    // Speed keeps its Review even though its part did not run; Files, equally unset, has none.
    EXPECT_EQ(tiles[2].review->area, Area::speed);
    // No leftover left and updates found: the updates, not the leftovers, and no checkbox.
    EXPECT_FALSE(tiles[3].state);
    EXPECT_EQ(tiles[3].review, (Review{Review::Kind::finding, std::nullopt, SmartScanFinding::updates}));
    EXPECT_FALSE(tiles[4].review);
    EXPECT_EQ(tiles[0].accessibilityLabel(), "Cleanup: 4 KB of junk to clean");
    EXPECT_EQ(tiles[0].checkboxLabel(), "Include Cleanup in Clean");

    // The toggle is the flow's: part ticked is mixed, toggling a mixed tile ticks it all.
    flow.model->setSelected("junk.caches|/c/a", false);
    // Tiles are made from the selection at that moment, so they are made again after each change.
    tiles = SummaryTiles::make(r, *flow.model);
    EXPECT_EQ(tiles[0].state, TriState::mixed);
    EXPECT_EQ(checkboxValue(*tiles[0].state), "partly ticked");
    // The flow toggles exactly the items that the tile carries.
    flow.model->toggleAll(std::span<const ScanItem* const>(*tiles[0].items));
    EXPECT_EQ(SummaryTiles::make(r, *flow.model)[0].state, TriState::on);
}

TEST(SmartScanTexts, StartSubtitlesQuestionsAndLayout) {
    EXPECT_EQ(smartScanText::start(Preset::quick, 14).subtitle,
              "Only junk: caches, logs and other files your Mac makes again by itself.");
    EXPECT_EQ(smartScanText::start(Preset::mine, 14).subtitle,
              "The checks chosen in Settings: junk, leftovers, speed, large files, malware and app updates.");
    EXPECT_EQ(smartScanText::start(Preset::security, 14).subtitle,
              "A quick malware check of background programs, apps and browser extensions.");
    EXPECT_EQ(smartScanText::start(Preset::tuneUp, 14).subtitle, "Speed, leftovers of removed apps and app updates.");
    // The second argument decides the symbol: 13 gives the plain speedometer and 14 the gauge.
    EXPECT_EQ(smartScanText::start(Preset::mine, 13).features[1].symbol, "speedometer");
    EXPECT_EQ(smartScanText::start(Preset::mine, 14).features[1].symbol, "gauge.with.dots.needle.67percent");

    const std::vector<ScanItem> trash{item("/t/a", 1, "junk.trash")};
    // Two rules count as Trash, the third item's default rule does not, hence "2 items" out of
    // three.
    const std::vector<ScanItem> two{item("/t/a", 1, "junk.trash"), item("/v/.Trashes/b", 1, "junk.external-trash"),
                                    item("/c", 1)};
    EXPECT_EQ(smartScanText::trashQuestion(trash), "Empty the Trash too? The 1 item in it cannot be put back.");
    EXPECT_EQ(smartScanText::trashQuestion(two), "Empty the Trash too? The 2 items in it cannot be put back.");
    // "junk.trashy" merely begins like a Trash rule, so a prefix match would wrongly ask here.
    EXPECT_FALSE(smartScanText::trashQuestion({item("/c", 1), item("/d", 1, "junk.trashy")}));

    // The widths fit together with gaps of 16: 3 × 341 + 2 × 16 = 1055, and 2 × 519.5 + 16 = 1055.
    // In the next check a window 300 narrower takes 100 off each third and 150 off each half.
    EXPECT_EQ(SummaryLayout::make(1116, 720), (SummaryLayout{1055, 230, 164, 341, 519.5, 89}));
    EXPECT_EQ(SummaryLayout::make(816, 620), (SummaryLayout{755, 180, 164, 241, 369.5, 89}));
    // Short windows keep the tiles at 150 and the header at 120.
    EXPECT_EQ(SummaryLayout::make(816, 400).tileHeight, 150);
    EXPECT_EQ(SummaryLayout::make(816, 400).headerHeight, 120);
}

}  // namespace
}  // namespace kiv
