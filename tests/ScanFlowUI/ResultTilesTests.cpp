/*
 * Checks the summary's tiles from their wording to their place on the screen. The tile builder
 * takes a result, a limit and whether headlines count items. It puts out part tiles, category
 * tiles and a lock tile, and the layout then turns a number of tiles into frames. Tiles compare on
 * id, title and item count alone, so the table of cases covers choice and order, while separate
 * tests look at symbols, details and the items behind a tile.
 */
#include "ScanFlowUI/ResultTiles.h"

#include <gtest/gtest.h>

#include "Results.h"

namespace kiv {
namespace {

using test::category;
using test::grouped;
using test::locked;
using test::result;
using test::section;

TEST(ResultTilesTest, Headlines) {
    // The name goes into the headline as given, and the expected text is compared whole.
    struct Case {
        std::int64_t bytes;
        std::int64_t count;
        std::string of, expected;
    };
    // With zero or negative bytes the headline falls back to counting items. Otherwise " found" is
    // added unless the name already ends in that word, in any letter case. A name that is nothing
    // but "Found" still gets it, which gives "Found found". The last name shows that accented
    // letters pass through unchanged.
    const Case cases[] = {
        {0, 1, "Caches", "Caches: 1 item"},
        {0, 3, "Caches", "Caches: 3 items"},
        {0, 0, "Caches", "Caches: 0 items"},
        {-7, 2, "Caches", "Caches: 2 items"},
        {1'500'000, 2, "Caches", "1.5 MB of Caches found"},
        {1'500'000, 2, "Threats Found", "1.5 MB of Threats Found"},
        {1'500'000, 2, "Lost and FOUND", "1.5 MB of Lost and FOUND"},
        {1'500'000, 2, "Found", "1.5 MB of Found found"},
        {1, 1, "Éléments TROUVÉS FOUND", "1 byte of Éléments TROUVÉS FOUND"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResultTiles::headline(c.bytes, c.count, c.of), c.expected) << c.of;
}

// One call of the tile builder and the tiles it must return, in order. The name is printed when
// the comparison fails.
struct TileCase {
    const char* name;
    ScanResult result;
    int limit;
    bool countsItems;
    // Only what tiles compare on: id, title and the number of items.
    std::vector<std::tuple<std::string, std::string, std::size_t>> expected;
};

// Builds tiles from the three compared values and leaves the other members at their defaults,
// which equality ignores.
std::vector<ResultTile> tiles(const std::vector<std::tuple<std::string, std::string, std::size_t>>& rows) {
    std::vector<ResultTile> out;
    for (const auto& [id, title, count] : rows) {
        ResultTile t;
        t.id = id;
        t.title = title;
        t.itemCount = count;
        out.push_back(t);
    }
    return out;
}

TEST(ResultTilesTest, WhichTilesComeInWhatOrder) {
    const auto s = [](const char* id) { return section(id); };
    // In a sectioned result the largest part goes first and the others keep their order. With
    // parts P 10, Q 20 + 10 = 30 and R 30, the first of the equal ones, Q, moves ahead of P while
    // R stays behind it. Places left over go to the leading part's categories, largest first, if
    // it has more than one with items. The lock tile comes last and only if the limit leaves room.
    // Counting items changes the headlines but not the order: a with 300 bytes and 2 items
    // precedes b with 6 bytes and 3 items.
    const std::vector<TileCase> cases = {
        {"no sections: largest first, equal sizes in result order",
         result({category("a", {5}), category("b", {4, 5}), category("c", {9})}), 5, false,
         {{"category.b", "9 bytes of Title b found", 2}, {"category.c", "9 bytes of Title c found", 1},
          {"category.a", "5 bytes of Title a found", 1}}},
        {"one part of four categories: the part, then its categories largest first",
         result({category("a", {1}, s("S")), category("b", {4}, s("S")), category("c", {3}, s("S")),
                 category("d", {2}, s("S"))}),
         5, false,
         {{"section.S", "10 bytes of Section S found", 4}, {"category.b", "4 bytes of Title b found", 1},
          {"category.c", "3 bytes of Title c found", 1}, {"category.d", "2 bytes of Title d found", 1},
          {"category.a", "1 byte of Title a found", 1}}},
        {"one part of one non-empty category: the part alone, then the lock",
         result({category("a", {7}, s("S")), category("e", {}, s("S")), locked("m")}), 5, false,
         {{"section.S", "7 bytes of Section S found", 1}, {"locked", "1 place needs Full Disk Access", 0}}},
        {"parts of 10, 30 and 30: the first 30 moves ahead, then two of its categories",
         result({category("a", {10}, s("P")), category("b", {20}, s("Q")), category("c", {10}, s("Q")),
                 category("d", {30}, s("R"))}),
         5, false,
         {{"section.Q", "30 bytes of Section Q found", 2}, {"section.P", "10 bytes of Section P found", 1},
          {"section.R", "30 bytes of Section R found", 1}, {"category.b", "20 bytes of Title b found", 1},
          {"category.c", "10 bytes of Title c found", 1}}},
        {"a section-less category in a sectioned result is a part of its own",
         result({category("a", {2}, s("S")), category("x", {3})}), 5, false,
         {{"section.category.x", "3 bytes of Title x found", 1}, {"section.S", "2 bytes of Section S found", 1}}},
        {"five or more parts: only parts",
         result({category("a", {1}, s("A")), category("b", {2}, s("B")), category("c", {3}, s("C")),
                 category("d", {4}, s("D")), category("e", {5}, s("E")), category("f", {6}, s("F")),
                 category("f2", {6}, s("F"))}),
         5, false,
         {{"section.F", "12 bytes of Section F found", 2}, {"section.A", "1 byte of Section A found", 1},
          {"section.B", "2 bytes of Section B found", 1}, {"section.C", "3 bytes of Section C found", 1},
          {"section.D", "4 bytes of Section D found", 1}}},
        {"seven categories and two locked: five tiles, no room for the lock",
         result({category("a", {1}), category("b", {2}), category("c", {3}), category("d", {4}), category("e", {5}),
                 category("f", {6}), category("g", {7}), locked("m"), locked("n")}),
         5, false,
         {{"category.g", "7 bytes of Title g found", 1}, {"category.f", "6 bytes of Title f found", 1},
          {"category.e", "5 bytes of Title e found", 1}, {"category.d", "4 bytes of Title d found", 1},
          {"category.c", "3 bytes of Title c found", 1}}},
        {"only locked categories: the lock tile alone", result({locked("m"), locked("n")}), 5, false,
         {{"locked", "2 places need Full Disk Access", 0}}},
        {"parts that are all empty are dropped; nothing found and nothing locked gives no tiles",
         result({category("a", {}, s("S")), grouped("b", {}, s("T"))}), 5,
         false, {}},
        {"limit 0: not even the lock tile", result({category("a", {1}), locked("m")}), 0, false, {}},
        {"a negative limit gives nothing", result({category("a", {1})}), -3, false, {}},
        {"a smaller limit cuts the list", result({category("a", {1}), category("b", {2}), locked("m")}), 1, false,
         {{"category.b", "2 bytes of Title b found", 1}}},
        {"counting items: every headline counts",
         result({category("a", {100, 200}, s("S")), grouped("b", {{1}, {2, 3}}, s("S"))}), 5, true,
         {{"section.S", "Section S: 5 items", 5}, {"category.a", "Title a: 2 items", 2},
          {"category.b", "Title b: 3 items", 3}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultTiles::make(c.result, c.limit, c.countsItems), tiles(c.expected)) << c.name;
}

TEST(ResultTilesTest, WhatEachKindOfTileHolds) {
    // The categories weigh 1, 0, 5 + 6 = 11, 3 and 2 bytes. They are out of size order on purpose,
    // so ranking by size and the order of the result can be told apart.
    const auto r = result({category("small", {1}, section("S")), category("empty", {}, section("S")),
                           grouped("big", {{5}, {6}}, section("S")), category("mid", {3}, section("S")),
                           category("least", {2}, section("S")), locked("m")});
    const auto made = ResultTiles::make(r, 5, false);
    ASSERT_EQ(made.size(), 5u);

    const auto& part = made[0];
    // A part's detail is its section's explanation, while a category tile further down shows the
    // category's own.
    EXPECT_EQ(part.detail, "Why S");
    // Largest first, empty ones left out, three at most.
    EXPECT_EQ(part.symbols, (std::vector<std::string>{"symbol.big", "symbol.mid", "symbol.least"}));
    // A part tile names a section and no category; a category tile does the reverse.
    EXPECT_EQ(part.section, "S");
    EXPECT_EQ(part.category, std::nullopt);
    EXPECT_FALSE(part.isLock);
    ASSERT_EQ(part.items(r).size(), 5u);
    // The items follow the result and not the ranking: the first one belongs to small, although
    // big leads the symbols.
    EXPECT_EQ(part.items(r)[0], &r.categories[0].groups[0].items[0]);

    const auto& big = made[1];
    EXPECT_EQ(big.id, "category.big");
    EXPECT_EQ(big.detail, "About big");
    EXPECT_EQ(big.symbols, (std::vector<std::string>{"symbol.big"}));
    EXPECT_EQ(big.category, "big");
    EXPECT_EQ(big.section, std::nullopt);
    ASSERT_EQ(big.items(r).size(), 2u);
    // The second item lies in the second group, so a category tile gathers items across its
    // groups.
    EXPECT_EQ(big.items(r)[1], &r.categories[2].groups[1].items[0]);

    // Four categories fill the list, so the lock tile finds no room.
    EXPECT_EQ(made[4].id, "category.small");
}

TEST(ResultTilesTest, TheLockTileNamesAtMostThreePlaces) {
    // The categories that go in and the texts expected on the lock tile that comes last.
    struct Case {
        std::vector<ScanCategory> categories;
        std::string title, detail, category;
    };
    // The title counts the locked categories and takes the singular for one. The detail lists up
    // to three titles in result order and adds "and more" from the fourth on. A lock that asks for
    // an administrator is counted and worded like the others. The tile's category is the first
    // locked one, even when an unlocked category precedes it.
    const Case cases[] = {
        {{category("a", {1}), locked("m")},
         "1 place needs Full Disk Access",
         "macOS shows Title m only to apps with Full Disk Access.",
         "m"},
        {{locked("m"), locked("n", Requirement::administrator)},
         "2 places need Full Disk Access",
         "macOS shows Title m, Title n only to apps with Full Disk Access.",
         "m"},
        {{locked("m"), locked("n"), category("a", {1}), locked("o")},
         "3 places need Full Disk Access",
         "macOS shows Title m, Title n, Title o only to apps with Full Disk Access.",
         "m"},
        {{locked("m"), locked("n"), locked("o"), locked("p")},
         "4 places need Full Disk Access",
         "macOS shows Title m, Title n, Title o and more only to apps with Full Disk Access.",
         "m"},
    };
    for (const auto& c : cases) {
        const auto made = ResultTiles::make(result(c.categories), 5, false);
        // back() on an empty list is undefined, so the test has to stop here if no tile was made.
        ASSERT_FALSE(made.empty());
        const auto& lock = made.back();
        EXPECT_TRUE(lock.isLock);
        EXPECT_EQ(lock.id, "locked");
        EXPECT_EQ(lock.title, c.title);
        EXPECT_EQ(lock.detail, c.detail);
        EXPECT_EQ(lock.category, c.category);
        EXPECT_EQ(lock.symbols, (std::vector<std::string>{"lock.fill"}));
        // The tile stands for places that could not be looked into, so it has no items and refers
        // to no categories, although its title counts them.
        EXPECT_EQ(lock.itemCount, 0u);
        EXPECT_TRUE(lock.categories.empty());
    }
}

TEST(ResultTilesTest, TilesCompareOnIdTitleAndItemCountOnly) {
    ResultTile a;
    a.id = "category.x";
    a.title = "X";
    a.itemCount = 2;
    ResultTile b = a;
    // Four members are changed and the tiles still count as equal. A test that cares about these
    // members must compare them itself.
    b.detail = "other";
    b.symbols = {"doc"};
    b.categories = {4};
    b.isLock = true;
    EXPECT_EQ(a, b);
    b.itemCount = 3;
    EXPECT_NE(a, b);
}

TEST(BentoLayoutTest, Frames) {
    // A number of tiles, the area they share and the gap between them, with the frames expected in
    // tile order.
    struct Case {
        const char* name;
        int count;
        Size in;
        double gap;
        std::vector<Rect> expected;
    };
    // With a gap of 16 the numbers come out whole: a column is (332 - 2 * 16) / 3 = 100 wide, half
    // the height is (216 - 16) / 2 = 100, and two columns with the gap between them make 216. The
    // columns therefore start at 0, 116 and 232.
    const Size bento{332, 216};
    // The first tile fills the left column, and the other four go row by row: upper middle, upper
    // right, lower middle, lower right.
    const std::vector<Rect> five = {{0, 0, 100, 216}, {116, 0, 100, 100}, {232, 0, 100, 100},
                                    {116, 116, 100, 100}, {232, 116, 100, 100}};
    // Below five tiles the later ones widen to fill the two right columns; above five no further
    // frames are made. An area without room gives an empty list instead of negative sizes. At a
    // width of 32 a column is (32 - 32) / 3 = 0, and at a height of 10 a half is (10 - 16) / 2 =
    // -3. A single tile needs neither and takes the area as it is.
    const std::vector<Case> cases = {
        {"one", 1, bento, 16, {{0, 0, 332, 216}}},
        {"two", 2, bento, 16, {{0, 0, 100, 216}, {116, 0, 216, 216}}},
        {"three", 3, bento, 16, {{0, 0, 100, 216}, {116, 0, 216, 100}, {116, 116, 216, 100}}},
        {"four", 4, bento, 16, {{0, 0, 100, 216}, {116, 0, 100, 100}, {232, 0, 100, 100}, {116, 116, 216, 100}}},
        {"five", 5, bento, 16, five},
        {"seven give the same five", 7, bento, 16, five},
        {"no gap", 2, {300, 100}, 0, {{0, 0, 100, 100}, {100, 0, 200, 100}}},
        {"no tiles", 0, bento, 16, {}},
        {"a negative count", -1, bento, 16, {}},
        {"no height", 3, {332, 0}, 16, {}},
        {"no width", 1, {0, 216}, 16, {}},
        {"a negative width", 2, {-5, 216}, 16, {}},
        // Narrower than two gaps: the columns would have no or negative width.
        {"two in a grid narrower than its gaps", 2, {20, 216}, 16, {}},
        {"columns of exactly no width", 5, {32, 216}, 16, {}},
        {"one tile keeps the whole area however small", 1, {20, 10}, 16, {{0, 0, 20, 10}}},
        // Lower than one gap: the halves would have negative height; two tiles need no halves.
        {"three in a grid lower than its gap", 3, Size{332, 10}, 16, {}},
        {"two in a grid lower than its gap", 2, {332, 10}, 16, {{0, 0, 100, 10}, {116, 0, 216, 10}}},
    };
    for (const auto& c : cases) EXPECT_EQ(BentoLayout::frames(c.count, c.in, c.gap), c.expected) << c.name;
}

}  // namespace
}  // namespace kiv
