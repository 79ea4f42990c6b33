/*
 * Drives the item-level logic of the review screen through tables of cases: which select choices a
 * category offers, what applying one does to the selection, how items are sorted, and what texts a
 * row shows and speaks. The selection cases go through the fixture's model, whose selection is
 * set, changed by the choice and read back. The other tests call free functions on hand-built
 * items and share nothing. A trace names the case that failed.
 */
#include "ScanFlowUI/ReviewItems.h"

#include <gtest/gtest.h>

#include "CleanerCore/Bytes.h"
#include "ScanFlowUI/Flow.h"

namespace kiv {
namespace {

using namespace test;

class ReviewItemsTest : public testing::Test, public Flow {};

TEST_F(ReviewItemsTest, SelectChoicesByCategory) {
    const std::vector<std::string> three = {"All", "None", "Recommended"};
    // Copies the three shared choices before adding the last one, so no case sees another's extra
    // choice and the extra one is expected at the end.
    auto plus = [&](const char* last) {
        auto c = three;
        c.push_back(last);
        return c;
    };
    // The extra choice hangs on the exact id: "photos.flawed" shares a prefix with
    // "photos.similar" but gets three choices, and so does "Duplicates" with a capital letter.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"duplicates", plus("All but the oldest copy")},
        {"photos.similar", plus("All but the best photo")},
        {"photos.flawed", three},
        {"Duplicates", three},
        {"caches", three},
    };
    for (const auto& [id, choices] : cases) {
        SCOPED_TRACE(id);
        // The category has no groups, so the choices must come from its id and not from its items.
        EXPECT_EQ(selectChoices(categoryWith(id, {}, std::nullopt, section("media"))), choices);
    }
}

TEST_F(ReviewItemsTest, EachChoiceTouchesOnlyTheCategorysUnlockedItems) {
    // "/s" safe, "/r" review, "/k" risky, "/l" locked and safe; two groups, like duplicate sets.
    const ScanCategory mixed = categoryWith(
        "duplicates", {group("g1", {item("/s", 1), withSafety(item("/r", 1), SafetyLevel::review)}),
                       group("g2", {withSafety(item("/k", 1), SafetyLevel::risky), lockedItem(item("/l", 1))})});
    // With nothing but locked items, "None" must leave a tick on "/l1" and "All" must add none.
    const ScanCategory allLocked = categoryWith("caches", {group("g", {lockedItem(item("/l1", 1)), lockedItem(item("/l2", 1))})});
    // The second item is risky rather than review; neither is safe, so "Recommended" has to clear
    // both and tick nothing.
    const ScanCategory reviewOnly =
        categoryWith("caches", {group("g", {withSafety(item("/r1", 1), SafetyLevel::review),
                                            withSafety(item("/r2", 1), SafetyLevel::risky)})});
    // The category is held by reference, so the categories above must outlive the table. The ids
    // in after are in sorted order, because they are compared with a sorted list.
    struct Case {
        const char* name;
        const ScanCategory& category;
        std::vector<std::string> before;
        std::string choice;
        std::vector<std::string> after;
    };
    // "/other" belongs to no item of the category and must survive each choice. For "All but the
    // oldest copy", "/s" and "/k" are first in their groups and end clear, "/r" gets ticked, and
    // "/l" is passed over as locked, which leaves "/r" alone. "Recommended" drops "/r" and "/k",
    // adds "/s", and skips "/l" although it is safe.
    const std::vector<Case> cases = {
        {"All", mixed, {"/other"}, "All", {"/k", "/other", "/r", "/s"}},
        {"None", mixed, {"/other", "/s", "/l", "/r"}, "None", {"/l", "/other"}},
        {"Recommended", mixed, {"/other", "/r", "/k"}, "Recommended", {"/other", "/s"}},
        {"All but the oldest copy", mixed, {"/s"}, "All but the oldest copy", {"/r"}},
        {"All but the best photo", mixed, {}, "All but the best photo", {"/r"}},
        {"None on locked items only", allLocked, {"/l1"}, "None", {"/l1"}},
        {"All on locked items only", allLocked, {}, "All", {}},
        {"Recommended on review items only", reviewOnly, {"/r1", "/r2"}, "Recommended", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole selection, so a case does not inherit the ticks of the one before.
        model->setSelection(ItemIDSet(c.before.begin(), c.before.end()));
        applySelectChoice(*model, c.category, c.choice);
        EXPECT_EQ(sorted(model->selection()), c.after);
    }
}

TEST_F(ReviewItemsTest, NameOrderComparesDigitsByValueAndBothOrdersAreStable) {
    auto titled = [](std::string path, std::string title, std::int64_t bytes) {
        ScanItem i = item(std::move(path), bytes);
        i.title = std::move(title);
        return i;
    };
    // Both orders contain ties. By name, 2 comes before 3 and 10, and "Disk 2" equals "DISK 2", so
    // "/2" stays ahead of "/5". By size, the two items of 7 bytes come first as "/2", "/4", then
    // those of 5 as "/1", "/3", "/5", in their given order.
    const std::vector<ScanItem> items = {titled("/1", "Disk 10", 5), titled("/2", "Disk 2", 7), titled("/3", "disk 3", 5),
                                         titled("/4", "Archive", 7), titled("/5", "DISK 2", 5)};
    // A fixed locale keeps the expected order independent of the machine's settings.
    const platform::NameOrder names("en_US");
    struct Case {
        ReviewSortOrder order;
        std::vector<std::string> paths;
    };
    for (const auto& c : std::vector<Case>{{ReviewSortOrder::name, {"/4", "/2", "/5", "/3", "/1"}},
                                           {ReviewSortOrder::size, {"/2", "/4", "/1", "/3", "/5"}}}) {
        SCOPED_TRACE(c.order == ReviewSortOrder::name ? "name" : "size");
        // Sorting moves pointers and not items, so the items must stay in place while this list is
        // used. It is rebuilt per case, since stability is judged against the original order.
        std::vector<const ScanItem*> shown;
        for (const auto& i : items) shown.push_back(&i);
        sortItems(shown, c.order, names);
        std::vector<std::string> paths;
        for (const auto* i : shown) paths.push_back(i->path);
        EXPECT_EQ(paths, c.paths);
    }
}

TEST_F(ReviewItemsTest, RowTexts) {
    // Path, size, title and reason are the same for each row, so a difference in the texts can
    // come only from the arguments.
    auto make = [](SafetyLevel safety, Privilege privilege, std::int64_t flags, std::optional<std::string> subtitle,
                   std::optional<std::string> icon = std::nullopt) {
        ScanItem i = item("/Users/u/Library/Caches/App", 2'500'000);
        i.title = "App";
        i.reason = "Caches rebuild themselves.";
        i.safety = safety;
        i.privilege = privilege;
        i.flags.rawValue = flags;
        i.subtitle = std::move(subtitle);
        i.iconPath = std::move(icon);
        return i;
    };
    const std::string size = Bytes::string(2'500'000);
    struct Case {
        const char* name;
        ScanItem item;
        bool selected;
        std::optional<std::string> note;
        std::string spokenLabel, spokenValue, iconPath;
    };
    // The note is the subtitle when the item is locked or its owner runs, and the reason when a
    // locked or risky item has no subtitle. A safe or review item that is neither locked nor in
    // use has no note, even with a subtitle. A locked item is spoken as "locked" whether it is
    // selected or not, and the path stands in for a missing icon.
    const std::vector<Case> cases = {
        {"safe, with a subtitle, owner idle", make(SafetyLevel::safe, Privilege::user, 0, "2 folders"), true,
         std::nullopt, "App, " + size, "ticked", "/Users/u/Library/Caches/App"},
        {"owner running", make(SafetyLevel::safe, Privilege::user, ItemFlags::ownerRunning, "App is open"), false,
         "App is open", "App, " + size, "not ticked", "/Users/u/Library/Caches/App"},
        {"locked with a subtitle", make(SafetyLevel::safe, Privilege::user, ItemFlags::locked, "Needs access"), true,
         "Needs access", "App, " + size, "locked", "/Users/u/Library/Caches/App"},
        {"locked without one", make(SafetyLevel::review, Privilege::user, ItemFlags::locked, std::nullopt), false,
         "Caches rebuild themselves.", "App, " + size, "locked", "/Users/u/Library/Caches/App"},
        {"risky and for an administrator", make(SafetyLevel::risky, Privilege::admin, 0, std::nullopt), false,
         "Caches rebuild themselves.", "App, " + size + ", warning, needs an administrator password", "not ticked",
         "/Users/u/Library/Caches/App"},
        {"administrator only", make(SafetyLevel::review, Privilege::admin, 0, "x"), false, std::nullopt,
         "App, " + size + ", needs an administrator password", "not ticked", "/Users/u/Library/Caches/App"},
        {"its own icon", make(SafetyLevel::safe, Privilege::user, 0, std::nullopt, "/Applications/App.app"), false,
         std::nullopt, "App, " + size, "not ticked", "/Applications/App.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemRowText row = itemRowText(c.item, c.selected);
        EXPECT_EQ(row.note, c.note);
        EXPECT_EQ(row.spokenLabel, c.spokenLabel);
        EXPECT_EQ(row.spokenValue, c.spokenValue);
        EXPECT_EQ(row.iconPath, c.iconPath);
        // Expected from the item itself: a review item shows no warning, although it is not safe
        // either.
        EXPECT_EQ(row.showsWarning, c.item.safety == SafetyLevel::risky);
        EXPECT_EQ(row.showsAdministrator, c.item.privilege == Privilege::admin);
        EXPECT_EQ(row.size, size);
        // The hint is the reason even in rows whose note is empty or is the subtitle.
        EXPECT_EQ(row.hint, "Caches rebuild themselves.");
        EXPECT_EQ(row.infoLabel, "Why App is listed");
    }
}

}  // namespace
}  // namespace kiv
