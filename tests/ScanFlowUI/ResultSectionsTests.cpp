/*
 * Checks how a result's categories are gathered into parts and how categories are ranked by size.
 * Parts hold indices into the result and not copies, so the same result has to be passed again
 * when a part is asked for its bytes or items. Categories sharing a section id join one part, and
 * a category without a section gets a part made for it. Ranking works on a list of such indices
 * and drops the empty ones.
 */
#include "ScanFlowUI/ResultSections.h"

#include <gtest/gtest.h>

#include "Results.h"

namespace kiv {
namespace {

using test::category;
using test::grouped;
using test::result;
using test::section;

// Turns indices into ids so that failures are readable. An index outside the result makes at()
// throw instead of reading past the end.
std::vector<std::string> idsOf(const ScanResult& r, const CategoryIndices& indices) {
    std::vector<std::string> ids;
    for (auto c : indices) ids.push_back(r.categories.at(c).id);
    return ids;
}

TEST(ResultSectionsTest, AnEmptyResultHasNoSectionsAndNoParts) {
    const auto r = result({});
    EXPECT_FALSE(hasSections(r));
    EXPECT_TRUE(sectioned(r).empty());
}

TEST(ResultSectionsTest, PartsComeInOrderOfFirstAppearanceWithAPartMadeForEachCategoryWithoutOne) {
    // S1 is met at A and again at C, so C joins the part already standing first, and its size is 1
    // + 3 = 4. B has no section and gets a part between S1 and S2.
    const auto r = result({category("A", {1}, section("S1")), category("B", {2}), category("C", {3}, section("S1")),
                           category("D", {4}, section("S2"))});
    EXPECT_TRUE(hasSections(r));
    const auto parts = sectioned(r);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].id(), "S1");
    EXPECT_EQ(idsOf(r, parts[0].categories), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(parts[0].bytes(r), 4);
    // The made section takes its id from the category with "category." in front, and its title and
    // explanation from the category's own texts.
    EXPECT_EQ(parts[1].section, (ScanSection{"category.B", "Title B", "About B"}));
    EXPECT_EQ(idsOf(r, parts[1].categories), (std::vector<std::string>{"B"}));
    EXPECT_EQ(parts[2].id(), "S2");
    EXPECT_EQ(idsOf(r, parts[2].categories), (std::vector<std::string>{"D"}));
}

TEST(ResultSectionsTest, WithoutAnySectionEveryCategoryIsAPartOfItsOwn) {
    const auto r = result({category("A", {1}), category("B", {2})});
    EXPECT_FALSE(hasSections(r));
    const auto parts = sectioned(r);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].id(), "category.A");
    EXPECT_EQ(parts[1].id(), "category.B");
}

TEST(ResultSectionsTest, APartKeepsTheSectionTextsMetFirst) {
    const auto r = result({category("A", {1}, ScanSection{"S", "First", "First why"}),
                           category("B", {1}, ScanSection{"S", "Second", "Second why"})});
    const auto parts = sectioned(r);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].section, (ScanSection{"S", "First", "First why"}));
    EXPECT_EQ(parts[0].categories.size(), 2u);
}

TEST(ResultSectionsTest, AnEmptyPartIsStillListed) {
    // Two ways of being empty: A has one group without items, B has no groups at all.
    const auto r = result({category("A", {}, section("S")), grouped("B", {}, section("S")),
                           category("C", {5}, section("T"))});
    const auto parts = sectioned(r);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].isEmpty(r));
    EXPECT_EQ(parts[0].bytes(r), 0);
    EXPECT_TRUE(parts[0].items(r).empty());
    EXPECT_FALSE(parts[1].isEmpty(r));
}

TEST(ResultSectionsTest, APartsItemsFollowCategoryThenGroupOrderAndPointIntoTheResult) {
    const auto r = result({grouped("A", {{1, 2}, {3}}, section("S")), category("X", {9}, section("other")),
                           grouped("B", {{4}, {5, 6}}, section("S"))});
    // The part list is a temporary, yet the pointers stay good because they point into r.
    const auto items = sectioned(r)[0].items(r);
    std::vector<std::int64_t> sizes;
    for (const auto* i : items) sizes.push_back(i->bytes);
    EXPECT_EQ(sizes, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(items[0], &r.categories[0].groups[0].items[0]);
    EXPECT_EQ(items[5], &r.categories[2].groups[1].items[1]);
}

TEST(ResultSectionsTest, RankingDropsEmptyCategoriesAndKeepsTheOrderOfEqualSizes) {
    const auto r = result({category("A", {5}), category("B", {}), category("C", {9}), category("D", {4, 5}),
                           category("E", {10})});
    // C has 9 bytes and D has 4 + 5 = 9, so they tie and keep the order they were passed in. B has
    // no items and drops out.
    EXPECT_EQ(idsOf(r, ranked(r, {0, 1, 2, 3, 4})), (std::vector<std::string>{"E", "C", "D", "A"}));
    // Passing D before C turns the tie round: the order of the given indices decides, not that of
    // the result.
    EXPECT_EQ(idsOf(r, ranked(r, {3, 2})), (std::vector<std::string>{"D", "C"}));
}

}  // namespace
}  // namespace kiv
