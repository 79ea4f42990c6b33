/*
 * Checks the parts a review panel is built from: column widths, wording, the running tally of
 * ticks, the section and category columns, and the filtered and sorted item rows. The tally is fed
 * one tick at a time next to a live model, then compared with both that model and a full recount.
 * The item rows are one object updated through a series of queries and orders, so what an earlier
 * update left behind would show in a later one. The remaining tests call functions on hand-built
 * results.
 */
#include "ScanFlowUI/ReviewPanel.h"

#include <gtest/gtest.h>

#include "ScanFlowUI/Flow.h"

namespace kiv {
namespace {

using namespace test;

class ReviewPanelTest : public testing::Test, public Flow {};

ScanItem titled(std::string path, std::string title, std::int64_t bytes) {
    ScanItem i = item(std::move(path), bytes);
    i.title = std::move(title);
    return i;
}

// Works on its own copy and returns it, so it can be nested with the other item makers.
ScanItem admin(ScanItem i) {
    i.privilege = Privilege::admin;
    return i;
}

// The panel is the window width less 10, and a third column needs both sections and a panel of at
// least 980: 989 gives 979 and falls short, 990 gives 980 and fits. Sectioned results that fall
// short list headings instead. The category column takes 36 % of the panel up to 300, so 700 gives
// 252, while 833.33 gives 299.9988, which the tolerance of 0.01 accepts as 300.
TEST(ReviewLayout, ThreeColumnsFromAPanelOf980OnlyForSectionedResults) {
    struct Case {
        double width;
        bool hasSections;
        bool showsSections, listsHeadings;
        double categoriesWidth;
    } cases[] = {
        {989, true, false, true, 300},  // a panel of 979
        {990, true, true, false, 300},
        {2000, false, false, false, 300},
        {710, false, false, false, 252},  // 36 % of 700
        {843.33, true, false, true, 300},  // 36 % reaches the cap just below 843.34
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto m = reviewLayout::metrics(c.width, c.hasSections);
        EXPECT_DOUBLE_EQ(m.panelWidth, c.width - 10);
        EXPECT_EQ(m.showsSections, c.showsSections);
        EXPECT_EQ(m.listsHeadings, c.listsHeadings);
        EXPECT_EQ(m.sectionsWidth, c.showsSections ? 258 : 0);
        EXPECT_NEAR(m.categoriesWidth, c.categoriesWidth, 0.01);
    }
}

TEST(ReviewText, CountsNotesAndWords) {
    EXPECT_EQ(reviewText::selectionCount(0), "No Items Selected");
    EXPECT_EQ(reviewText::selectionCount(1), "1 Item Selected");
    EXPECT_EQ(reviewText::selectionCount(3), "3 Items Selected");
    EXPECT_EQ(reviewText::title(Area::cleanup), "Cleanup Review");

    // Locked items count in the area's note.
    EXPECT_EQ(reviewText::areaNote(result({categoryWith("c", {group("g", {lockedItem(item("/a", 2'000'000))})})})),
              "1 item found, 2 MB in all.");
    // The locked category adds nothing to the count or the size; the two items of 1000 bytes make
    // 2 KB, as units are decimal.
    EXPECT_EQ(reviewText::areaNote(result({category("a", {1000, 1000}), locked("b")})), "2 items found, 2 KB in all.");

    EXPECT_EQ(reviewText::emptyText(""), "Nothing here.");
    // The query is quoted with its spaces, not trimmed.
    EXPECT_EQ(reviewText::emptyText(" x "), "No item matches \u201C x \u201D.");
    EXPECT_EQ(reviewText::sortOrder("Name"), ReviewSortOrder::name);
    // The match is exact: a lower-case "name" is not recognised and falls back to the size order.
    EXPECT_EQ(reviewText::sortOrder("name"), ReviewSortOrder::size);
    // A group with an empty title gets a general word in place of a blank heading.
    EXPECT_EQ(reviewText::groupTitle({"g", "", std::nullopt, {}}), "Items");
}

// The sizes 100, 200, 400 and 800 give a different sum for each set of items, so counting a wrong
// item cannot go unnoticed in the bytes.
TEST_F(ReviewPanelTest, TheTallyFollowsEachTickAsAFullCountWouldAndNeverCountsLockedItems) {
    const ScanResult r = result({categoryWith("c", {group("g0", {item("/a", 100), admin(item("/b", 200)),
                                                                 lockedItem(admin(item("/l", 400)))}),
                                                    group("g1", {item("/d", 800)})}),
                                 categoryWith("locked", {group("g", {lockedItem(item("/x", 1))})})});
    model->show(r);
    // Ticks locked items directly by id, which toggling would not do, so the tally must leave them
    // out by itself.
    model->setSelection(ItemIDSet{"/l", "/x"});
    ReviewTally tally;
    tally.recount(model->result(), model->selection());
    EXPECT_EQ(tally.count(), 0u) << "locked ids in the selection";
    EXPECT_EQ(reviewText::selectWord(tally.category(1)), "None") << "a category of locked items only";
    EXPECT_FALSE(tally.needsAdministrator());

    const auto& c = model->result().categories[0];
    // Each step toggles one item by group and position and gives the state expected afterwards.
    // Ticking "/b" turns g0 on, since its third item is locked and does not count, while the
    // category stays mixed until "/d" is ticked. Unticking "/b" also takes the administrator need
    // away again.
    struct Step {
        std::size_t g, i;
        std::size_t count;
        bool administrator;
        TriState g0, category;
    } steps[] = {
        {0, 0, 1, false, TriState::mixed, TriState::mixed},
        {0, 1, 2, true, TriState::on, TriState::mixed},
        {1, 0, 3, true, TriState::on, TriState::on},
        {0, 1, 2, false, TriState::mixed, TriState::mixed},
        {0, 2, 2, false, TriState::mixed, TriState::mixed},  // a locked item's tick does nothing
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.count);
        const ScanItem& i = c.groups[s.g].items[s.i];
        model->toggle(i);
        // The order matters: the model is toggled first and the tally is then told the state that
        // resulted, not the state that was wanted.
        tally.ticked(0, s.g, i, model->isSelected(i));
        ReviewTally full;
        // Counted from nothing after each step, so an error the running tally gathers over several
        // ticks shows up as a difference.
        full.recount(model->result(), model->selection());
        for (const ReviewTally* t : {&tally, &full}) {
            EXPECT_EQ(t->count(), s.count);
            EXPECT_EQ(t->count(), model->selectedItems().size());
            EXPECT_EQ(t->bytes(), model->selectedBytes());
            EXPECT_EQ(t->needsAdministrator(), s.administrator);
            EXPECT_EQ(t->group(0, 0), s.g0);
            EXPECT_EQ(t->category(0), s.category);
            EXPECT_EQ(t->category(0), model->state(c.items()));
        }
    }
}

TEST(ReviewColumns, SectionKeysFocusAndCategoryRows) {
    const ScanSection junk = section("junk", "System Junk");
    ScanCategory empty = category("empty", {}, junk);
    // Leaves the category without even an empty group.
    empty.groups.clear();
    const ScanResult r = result({empty, category("logs", {5}, junk), category("mail", {3})});
    // "empty" and "logs" share one section, and "mail" has none and forms a part of its own, hence
    // two parts from three categories.
    const auto parts = sectioned(r);
    ASSERT_EQ(parts.size(), 2u);

    // A category without a section gets a key made from its own id; an id that is not in the
    // result gets none.
    EXPECT_EQ(reviewColumns::selectedSectionKey(r, "mail"), "category.mail");
    EXPECT_EQ(reviewColumns::selectedSectionKey(r, "logs"), "junk");
    EXPECT_EQ(reviewColumns::selectedSectionKey(r, "gone"), std::nullopt);
    EXPECT_EQ(reviewColumns::sectionFocus(parts[0], r), "logs") << "the first non-empty category";

    using Row = reviewColumns::CategoryRow;
    // A category row carries its index in the result. With the first flag set, the rows are the
    // two categories of the focused category's section, and without a focus there are none.
    EXPECT_EQ(reviewColumns::categoryRows(r, parts, "logs", true, false), (std::vector<Row>{{std::nullopt, 0}, {std::nullopt, 1}}));
    EXPECT_TRUE(reviewColumns::categoryRows(r, parts, std::nullopt, true, false).empty());
    // With the second flag set, all parts are listed under headings. A heading row carries a title
    // and the number 0, which is not an index: "Title mail" has 0 as well, although it heads the
    // second part.
    EXPECT_EQ(reviewColumns::categoryRows(r, parts, std::nullopt, false, true),
              (std::vector<Row>{{"System Junk", 0}, {std::nullopt, 0}, {std::nullopt, 1}, {"Title mail", 0}, {std::nullopt, 2}}));

    EXPECT_EQ(reviewColumns::categoryHeader(r, Area::cleanup, parts, "logs", true),
              (reviewColumns::Header{"System Junk", "Why junk"}));
    // Without a focus the header speaks for the whole area: 5 and 3 bytes make 8 in two items.
    EXPECT_EQ(reviewColumns::categoryHeader(r, Area::cleanup, parts, std::nullopt, true),
              (reviewColumns::Header{"Cleanup", "2 items found, 8 bytes in all."}));
}

// Turns rows into titles, with "# " before a header. Rows hold positions and not items, so the
// category passed in must be the one the rows were last updated for.
std::vector<std::string> listed(const ReviewRows& rows, const ScanCategory& c) {
    std::vector<std::string> out;
    for (const auto& row : rows.rows())
        out.push_back(row.header ? "# " + reviewText::groupTitle(c.groups[row.group]) : c.groups[row.group].items[row.item].title);
    return out;
}

TEST(ReviewRowsTest, SearchHeadersAndOrdersAfterEachChange) {
    ScanItem docs = titled("/Users/u/Documents/notes.txt", "notes.txt", 10);
    const ScanResult r = result({categoryWith(
        "files", {group("g0", {titled("/a/File 10", "File 10", 30), titled("/a/report.docx", "report.docx", 10),
                               titled("/a/File 2", "File 2", 30), titled("/a/Caf\u00E9", "Caf\u00E9", 5)}),
                  {"g1", "Old", std::nullopt, {docs, titled("/b/other", "other", 50)}}})});
    const auto& c = r.categories[0];
    const platform::NameOrder names("en_US");
    ReviewRows rows(names);
    // In size order the two items of 30 bytes keep their given order, "File 10" before "File 2";
    // in name order 2 precedes 10. "DOC" finds "report.docx" by title and "notes.txt" by its
    // Documents folder, whatever the case of the letters.
    struct Case {
        const char* query;
        ReviewSortOrder order;
        std::vector<std::string> listed;
        bool anyVisible;
    } cases[] = {
        {"", ReviewSortOrder::size, {"# Items", "File 10", "File 2", "report.docx", "Caf\u00E9", "# Old", "other", "notes.txt"}, true},
        {"", ReviewSortOrder::name, {"# Items", "Caf\u00E9", "File 2", "File 10", "report.docx", "# Old", "notes.txt", "other"}, true},
        // The title, or else the path; a group without a match has no header.
        {"DOC", ReviewSortOrder::name, {"# Items", "report.docx", "# Old", "notes.txt"}, true},
        // Composed and decomposed letters are one.
        {"CAFE\u0301", ReviewSortOrder::size, {"# Items", "Caf\u00E9"}, true},
        {"zzz", ReviewSortOrder::size, {}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.query);
        rows.update(r, 0, k.query, k.order);
        EXPECT_EQ(listed(rows, c), k.listed);
        EXPECT_EQ(rows.anyVisible(), k.anyVisible);
    }

    // A single untitled group has no header; a locked category and no focus list nothing.
    const ScanResult single = result({category("one", {1, 2}), locked("locked")});
    // Told before the first update with another result: the focus is index 0 in both, so the index
    // does not reveal the change.
    rows.resultChanged();
    rows.update(single, 0, "", ReviewSortOrder::size);
    // The helper's titles are positions here, so the larger second item, "1", comes first.
    EXPECT_EQ(listed(rows, single.categories[0]), (std::vector<std::string>{"1", "0"}));
    rows.update(single, 1, "", ReviewSortOrder::size);
    EXPECT_TRUE(rows.rows().empty());
    rows.update(single, std::nullopt, "", ReviewSortOrder::name);
    EXPECT_TRUE(rows.rows().empty());
    EXPECT_FALSE(rows.anyVisible());
}

TEST(NameOrderKeys, KeysOrderAsTheComparisonDoes) {
    const platform::NameOrder names("en_US");
    const std::vector<std::string> titles = {"File 2", "file 10", "File 10", "Äpfel", "apfel", "", "Zebra", "z", "x 007", "x 7"};
    for (const auto& a : titles)
        for (const auto& b : titles) {
            // Keys are compared as plain strings. That comparison may return a number of any size,
            // so it is reduced to -1, 0 or 1 before it is set against the direct one. All 100
            // ordered pairs are tried, including each title with itself.
            const int byKey = names.sortKey(a).compare(names.sortKey(b));
            const int byName = names.compare(a, b);
            EXPECT_EQ((byKey > 0) - (byKey < 0), byName) << a << " / " << b;
        }
}

}  // namespace
}  // namespace kiv
