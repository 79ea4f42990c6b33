// The summary's numbers: where the header and the grid sit for a screen height, which tiles are
// tall, where emblems go, what a tile's clean button takes and says.
#include <gtest/gtest.h>

#include "ScanFlowUI/Flow.h"
#include "ScanFlowUI/FlowScreen.h"
#include "ScanFlowUI/Results.h"
#include "ScanFlowUI/ResultsSummary.h"

namespace kiv {
namespace {

using namespace test;
using namespace resultsSummary;

// The rows fit these rules: the scale is height / 720 but at most 1, the title's distances shrink
// with it, and the grid starts at 0.39 of the height, held between 230 and 282. It ends 30 above
// the bottom. At 720 that is 280.8 for the top and 720 - 280.8 - 30 = 409.2 for the height; at 250
// the remainder would be -10 and becomes 0.
TEST(ResultsSummary, TheHeaderAndGridFollowTheScreensHeight) {
    struct Row {
        double height;
        double scale, titleToButton, titleTop, gridTop, gridHeight;
    } rows[] = {
        {720, 1, 21.5, 108, 280.8, 409.2},
        {360, 0.5, 10.75, 54, 230, 100},
        {600, 600.0 / 720, 21.5 * 600 / 720, 108 * 600.0 / 720, 234, 336},
        {900, 1, 21.5, 108, 282, 588},
        {250, 250.0 / 720, 21.5 * 250 / 720, 108 * 250.0 / 720, 230, 0},
        {100, 100.0 / 720, 21.5 * 100 / 720, 15, 230, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.height);
        const Metrics m = metrics(1000, r.height, 5);
        EXPECT_DOUBLE_EQ(m.scale, r.scale);
        EXPECT_DOUBLE_EQ(m.titleToButton, r.titleToButton);
        EXPECT_DOUBLE_EQ(m.titleTop, r.titleTop);
        EXPECT_DOUBLE_EQ(m.grid.x, 31);
        EXPECT_DOUBLE_EQ(m.grid.y, r.gridTop);
        // The left margin is 31 and the right one 30, which together take 61 from the width.
        EXPECT_DOUBLE_EQ(m.grid.width, 1000 - 61);
        EXPECT_DOUBLE_EQ(m.grid.height, r.gridHeight);
        // A grid without height shows no tile; the header does not depend on it.
        EXPECT_EQ(m.tiles.empty(), r.gridHeight <= 0);
    }
    // Here 50 - 61 would be negative, so the width is held at 0 and no tiles are laid out.
    EXPECT_TRUE(metrics(50, 720, 3).tiles.empty()) << "a screen narrower than the margins";
    EXPECT_DOUBLE_EQ(metrics(50, 720, 3).grid.width, 0);
}

TEST(ResultsSummary, TilesSitInTheBentoFramesAndOnlyFullHeightOnesAreTall) {
    // The grid a screen of 1200 by 720 leaves: 1200 - 61 = 1139 wide, and 409.2 high as in the
    // first row of the test above.
    const Size grid{1139, 409.2};
    // Runs past five to cover counts for which the layout returns fewer frames than tiles asked
    // for.
    for (std::size_t count = 0; count <= 7; ++count) {
        SCOPED_TRACE(count);
        const Metrics m = metrics(1200, 720, count);
        const auto frames = BentoLayout::frames(static_cast<int>(count), grid, 16);
        ASSERT_EQ(m.tiles.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // The frames are computed from a size alone, so they are relative to the grid's corner
            // and not to the screen's.
            EXPECT_EQ(m.tiles[i].frame, frames[i]);
            // The first tile spans the full height in each layout. With two tiles the second does
            // so too, as nothing sits below it.
            EXPECT_EQ(m.tiles[i].tall, i == 0 || count == 2) << i;
        }
    }
}

TEST(ResultsSummary, TheProtectionAreaCountsItemsAndTheOthersShowSizes) {
    // Category a has 5,000,000 bytes against 1,000,000 for b, so it is the front tile in each
    // area, whichever way the headline is worded.
    const ScanResult r = result({category("a", {2'000'000, 3'000'000}), category("b", {1'000'000})});
    EXPECT_EQ(tiles(r, Area::protection).front().title, "Title a: 2 items");
    for (Area a : {Area::cleanup, Area::files, Area::smartScan, Area::cloud})
        EXPECT_EQ(tiles(r, a).front().title, "5 MB of Title a found") << area::rawValue(a);
    EXPECT_EQ(tiles(r, Area::cleanup).size(), 2u);
}

TEST(ResultsSummary, TickedItemsAreTheTilesSelectedUnlockedItemsInOrder) {
    const ScanResult r =
        result({categoryWith("c", {group("g0", {item("/c/1", 1), lockedItem(item("/c/2", 2)), item("/c/3", 3)}),
                                   group("g1", {item("/c/4", 4)})}),
                categoryWith("d", {group("g2", {item("/d/1", 5)})})});
    const auto all = tiles(r, Area::cleanup);
    // A reference into the list, so the list has to outlive it. c comes first with 1 + 2 + 3 + 4 =
    // 10 bytes against 5 for d.
    const ResultTile& c = all.at(0);
    ASSERT_EQ(c.id, "category.c");
    // Returns the ids of the ticked items, and on the way checks that both ways of counting agree
    // with the list: one looks at the selection directly, the other uses ticks and figures
    // prepared beforehand.
    auto ids = [&](const ItemIDSet& selection) {
        std::vector<std::string> out;
        for (const auto* i : tickedItems(c, r, selection)) out.push_back(i->id);
        EXPECT_EQ(tickedCount(c, r, selection), out.size());
        EXPECT_EQ(tickedCount(c, r, ticksOf(r, selection), figures(r)), out.size()) << "from the figures";
        return out;
    };
    auto set = [](std::initializer_list<const char*> names) {
        ItemIDSet s;
        for (const char* id : names) s.insert(id);
        return s;
    };
    EXPECT_EQ(ids(set({})), std::vector<std::string>{});
    EXPECT_EQ(ids(set({"/c/2"})), std::vector<std::string>{}) << "ticked but locked";
    EXPECT_EQ(ids(set({"/d/1"})), std::vector<std::string>{}) << "another tile's item";
    // The ids go in out of order, but the answer follows the result. The locked /c/2 and the other
    // tile's /d/1 drop out.
    EXPECT_EQ(ids(set({"/c/4", "/c/2", "/c/1", "/d/1"})), (std::vector<std::string>{"/c/1", "/c/4"}));
}

TEST(ResultsSummary, TheFiguresMadeInOnePassGiveTheSameTilesAndHeadline) {
    const ScanSection s = section("s");
    // Between them these cover sections mixed with a section-less category, a locked category, a
    // locked item, an empty category, and items that add up to zero bytes.
    const ScanResult results[] = {
        result({category("a", {9, 1}, s), category("b", {3}, s), category("c", {50}), locked("d")}),
        result({category("a", {2'000'000, 3'000'000}),
                categoryWith("b", {group("g", {lockedItem(item("/b/1", 7)), item("/b/2", 0)})}), category("e", {})}),
        result({category("z", {0, 0})}),
    };
    for (const auto& r : results) {
        const Figures f = figures(r);
        EXPECT_EQ(f.itemCount, flowScreen::itemCount(r));
        EXPECT_EQ(flowScreen::defaultResultsTitle(f.bytes, f.itemCount), flowScreen::defaultResultsTitle(r));
        // The flags are indexed one by one below, so a list of the wrong length must end the test
        // first.
        ASSERT_EQ(f.locked.size(), f.itemCount);
        // The position runs across the whole result, category by category, group by group. It must
        // advance in that order, since the flags carry no ids of their own.
        std::size_t p = 0;
        for (const auto& c : r.categories)
            for (const auto& g : c.groups)
                for (const auto& i : g.items) EXPECT_EQ(bool(f.locked[p++]), i.isLocked()) << i.id;
        // One area that counts items and one that shows sizes, so both kinds of headline are
        // compared.
        for (Area a : {Area::protection, Area::cleanup}) {
            const auto plain = tiles(r, a), made = tiles(r, a, f);
            ASSERT_EQ(made.size(), plain.size());
            for (std::size_t i = 0; i < plain.size(); ++i) {
                EXPECT_EQ(made[i], plain[i]);
                // Equality of tiles ignores symbols and categories, so they need checks of their
                // own.
                EXPECT_EQ(made[i].symbols, plain[i].symbols);
                EXPECT_EQ(made[i].categories, plain[i].categories);
            }
        }
    }
}

TEST(ResultsSummary, ReviewOpensATilesPartOrCategory) {
    const ScanSection s = section("s");
    // Part s adds up to 9 + 3 = 12 bytes, so the part made for c with 50 comes before it, and the
    // lock tile closes the list.
    const ScanResult r = result({category("a", {9}, s), category("b", {3}, s), category("c", {50}), locked("d")});
    const auto all = tiles(r, Area::cleanup);
    std::vector<std::pair<std::string, ReviewTarget>> targets;
    for (const auto& t : all) targets.emplace_back(t.id, reviewTarget(t, r));
    // A made part's tile opens at its category: the result has no section of that id.
    EXPECT_EQ(targets, (std::vector<std::pair<std::string, ReviewTarget>>{
                           {"section.category.c", {"c", std::nullopt}},
                           {"section.s", {std::nullopt, "s"}},
                           {"locked", {"d", std::nullopt}},
                       }));
    // A part of the result's own with a single category keeps its section.
    const ScanResult own = result({category("a", {9}, s), category("b", {3}, section("t"))});
    // Each part here has one category but a real section, so the target names the section and
    // leaves the category empty.
    for (const auto& t : tiles(own, Area::cleanup)) EXPECT_EQ(reviewTarget(t, own), (ReviewTarget{std::nullopt, t.section})) << t.id;
}

TEST(ResultsSummary, TheCleanTooltipCountsTheTickedItems) {
    // The singular is used for exactly one item; zero takes the plural. The verb is whatever the
    // caller passes in.
    EXPECT_EQ(cleanHelp("Clean", 1), "Clean the 1 ticked item of this part");
    EXPECT_EQ(cleanHelp("Clean", 3), "Clean the 3 ticked items of this part");
    EXPECT_EQ(cleanHelp("Remove", 0), "Remove the 0 ticked items of this part");
}

TEST(ResultsSummary, EmblemsOfSmallAndTallTiles) {
    ResultTile none, one, two, three;
    one.symbols = {"a"};
    two.symbols = {"a", "b"};
    three.symbols = {"a", "b", "c"};
    // A small tile: one 54-point emblem 15 from the top and the right, "doc" without symbols.
    EXPECT_EQ(emblems(none, {300, 200}, false), (std::vector<Emblem>{{"doc", {300 - 15 - 27, 15 + 27}, 54}}));
    // A small tile shows the first symbol only, at x = 300 - 15 - 27 = 258 and y = 15 + 27 = 42,
    // where 27 is half the emblem.
    EXPECT_EQ(emblems(three, {300, 200}, false), (std::vector<Emblem>{{"a", {258, 42}, 54}}));
    ResultTile unnamed;
    unnamed.symbols = {""};
    // An empty name is treated like a missing one, so the tile is not left without an emblem.
    EXPECT_EQ(emblems(unnamed, {300, 200}, false).front().symbol, "doc") << "a category that names no symbol";
    // A tall tile: the cluster on (0.5 w, 0.574 h), side emblems d away, the main one drawn last.
    const Size wide{400, 500}, narrow{100, 500};
    const double cy = 0.574 * 500;
    EXPECT_EQ(emblems(none, wide, true), (std::vector<Emblem>{{"doc", {200, cy}, 102}}));
    EXPECT_EQ(emblems(one, wide, true), (std::vector<Emblem>{{"a", {200, cy}, 102}}));
    // On the wide tile 200 - 27 - 8 = 165 is cut to 108, so a lone side emblem sits to the left at
    // 92. The main one is last in the list and so lies on top.
    EXPECT_EQ(emblems(two, wide, true), (std::vector<Emblem>{{"b", {200 - 108, cy}, 54}, {"a", {200, cy}, 102}}));
    // d = min(0.5 w − 27 − 8, 108): capped on a wide tile, 15 on one 100 wide.
    EXPECT_EQ(emblems(three, narrow, true),
              (std::vector<Emblem>{{"b", {35, cy}, 54}, {"c", {65, cy}, 54}, {"a", {50, cy}, 102}}));
}

TEST(ResultsSummary, TextsOfATile) {
    ResultTile plain, lock;
    lock.isLock = true;
    EXPECT_FALSE(showsDetail(plain, false));
    EXPECT_TRUE(showsDetail(plain, true));
    EXPECT_TRUE(showsDetail(lock, false)) << "the lock tile always explains itself";
    // The title's width depends on the flag only where there is room. At 200 wide both give the
    // width less 40, which is 160. At 500 the one gives 460 and the other just 247. At 30 the
    // result would be -10 and is held at 0.
    EXPECT_DOUBLE_EQ(titleWidth({500, 200}, false), 247);
    EXPECT_DOUBLE_EQ(titleWidth({500, 200}, true), 460);
    EXPECT_DOUBLE_EQ(titleWidth({200, 200}, false), 160);
    EXPECT_DOUBLE_EQ(titleWidth({30, 200}, true), 0);
    EXPECT_DOUBLE_EQ(detailWidth({500, 200}), 303);
    EXPECT_DOUBLE_EQ(detailWidth({200, 200}), 160);
}

}  // namespace
}  // namespace kiv
