// The summary's tile list and the history sheet's entries as list models: what their rows say,
// and which changes they announce.
#include "HistoryEntries.h"
#include "ResultTileList.h"
#include "ResultsSummaryAdapter.h"
#include "ScanFlowModelObject.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "DesignSystemQml/AreaTypes.h"
#include "EventLoop.h"
#include "ScanFlowUI/Flow.h"

namespace kiv {
namespace {

using namespace test;
using qml::ResultTileList;

// Two categories of one part and a category of its own: "a" holds a ticked, an unticked and a
// locked item; "b" and "c" one ticked item each.
ScanResult parts() {
    // Passing `s` to "a" and "b" joins them in one part. "c" gets no section, so the list makes a
    // part for it, with the id section.category.c.
    const ScanSection s = section("s");
    return result({categoryWith("a", {group("g", {item("/a/1", 30), withSafety(item("/a/2", 20), SafetyLevel::review),
                                                  lockedItem(item("/a/3", 10))})},
                                std::nullopt, s),
                   categoryWith("b", {group("g", {item("/b/1", 40)})}, std::nullopt, s),
                   categoryWith("c", {group("g", {item("/c/1", 5)})})});
}

// Reads the tile list as a view would, by row and role. Flow is a base class, so its model exists
// before `flow` is built over it and outlives it.
class ResultTileListTest : public testing::Test, public Flow {
protected:
    std::unique_ptr<qml::ScanFlowModelObject> flow = std::make_unique<qml::ScanFlowModelObject>(model, ScanFlowScreen{});
    ResultTileList& tiles() { return *flow->tiles(); }
    QVariant role(int row, ResultTileList::Role r) { return tiles().index(row, 0).data(r); }
    std::vector<int> ticked() {
        std::vector<int> out;
        for (int i = 0; i < tiles().count(); ++i) out.push_back(role(i, ResultTileList::TickedCountRole).toInt());
        return out;
    }
};

TEST_F(ResultTileListTest, RowsFollowTheResultAndTheirTicksTheSelectionWhileTheSummaryShows) {
    // Both spies are in place before the first result, so the one reset counted here is the
    // filling of the empty list; the count must still be 1 at the end.
    QSignalSpy resets(&tiles(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&tiles(), &QAbstractItemModel::dataChanged);
    EXPECT_EQ(tiles().count(), 0);
    model->show(parts());
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(tiles().count(), 4);
    std::vector<QString> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(role(i, ResultTileList::TileIDRole).toString());
    // The parts come first, then the categories of the part that has more than one. "c" is alone
    // in its part and gets no second tile.
    EXPECT_EQ(ids, (std::vector<QString>{"section.s", "section.category.c", "category.a", "category.b"}));
    EXPECT_EQ(role(0, ResultTileList::SymbolsRole).toStringList(), (QStringList{"symbol", "symbol"}));
    EXPECT_EQ(role(0, ResultTileList::SectionRole).toString(), "s");
    EXPECT_FALSE(role(0, ResultTileList::CategoryRole).isValid());
    EXPECT_EQ(role(1, ResultTileList::ReviewCategoryRole).toString(), "c") << "a made part opens at its category";
    EXPECT_FALSE(role(1, ResultTileList::ReviewSectionRole).isValid());
    // Part "s" counts /a/1 and /b/1, which makes 2; the other three rows have one ticked item
    // each. The item marked for review and the locked one start unticked.
    EXPECT_EQ(ticked(), (std::vector<int>{2, 1, 1, 1}));
    EXPECT_EQ(tiles().tickedIDs(0), (QStringList{"/a/1", "/b/1"}));

    // Ticking on the summary renews exactly the rows whose count moved.
    flow->toggle("/a/2");
    EXPECT_EQ(ticked(), (std::vector<int>{3, 1, 2, 1}));
    // /a/2 belongs to part "s" and to category "a", so row 0 goes from 2 to 3 and row 2 from 1 to
    // 2, while rows 1 and 3 stay silent.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 2);
    EXPECT_EQ(tiles().tickedIDs(2), (QStringList{"/a/1", "/a/2"}));
    changed.clear();

    // While the review shows, ticks are not counted; back on the summary they are, once.
    flow->openReview(QVariant(), QVariant());
    flow->toggle("/a/1");
    flow->toggle("/c/1");
    EXPECT_EQ(changed.count(), 0);
    flow->backToSummary();
    // From 3, 1, 2, 1: losing /a/1 takes one from rows 0 and 2, and losing /c/1 takes one from row
    // 1. That is three rows moved and three notices; row 3 has none.
    EXPECT_EQ(ticked(), (std::vector<int>{2, 0, 1, 1}));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(resets.count(), 1);
    // A row past the end gives an empty list.
    EXPECT_TRUE(tiles().tickedIDs(9).isEmpty());
}

// A later result keeps the rows that stay, so the summary's tiles are not made again: each row
// announces only the roles that moved, and only a change in number adds or drops rows.
TEST_F(ResultTileListTest, ALaterResultRenewsTheRowsInPlace) {
    model->show(parts());
    // The spies come after the first show, so its reset isn't counted and the rest of the test can
    // ask for none at all.
    QSignalSpy resets(&tiles(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&tiles(), &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&tiles(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&tiles(), &QAbstractItemModel::rowsInserted);

    model->show(parts());
    EXPECT_EQ(changed.count(), 0) << "the same result changes nothing";

    const ScanSection s = section("s");
    const ScanResult grown = result({categoryWith("a", {group("g", {item("/a/1", 30), withSafety(item("/a/2", 20), SafetyLevel::review),
                                                                    lockedItem(item("/a/3", 10))})},
                                                  std::nullopt, s),
                                     categoryWith("b", {group("g", {item("/b/1", 40), item("/b/2", 7)})}, std::nullopt, s),
                                     categoryWith("c", {group("g", {item("/c/1", 5)})})});
    // Only "b" has grown, by /b/2, so just its own row 3 and the row 0 of its part may announce a
    // change.
    model->show(grown);
    ASSERT_EQ(tiles().count(), 4);
    ASSERT_GE(changed.count(), 1);
    for (const auto& c : changed) {
        const int row = c[0].toModelIndex().row();
        const auto roles = c[2].value<QList<int>>();
        EXPECT_TRUE(row == 0 || row == 3) << row;
        // In Qt an empty role list means that every role changed, so the moved roles have to be
        // named. The id must not be among them, since the row still stands for the same tile.
        EXPECT_FALSE(roles.isEmpty());
        EXPECT_FALSE(roles.contains(ResultTileList::TileIDRole));
    }
    EXPECT_EQ(tiles().tickedIDs(3), (QStringList{"/b/1", "/b/2"}));

    model->show(result({categoryWith("c", {group("g", {item("/c/1", 5)})})}));
    // Going from four rows to one is a single notice for all three dropped rows. Row 0 stays and
    // takes on the new tile, whose id is category.c now that the result has no other category.
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(tiles().count(), 1);
    EXPECT_EQ(role(0, ResultTileList::TileIDRole).toString(), "category.c");
    model->show(parts());
    // The three rows come back in one notice too.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(tiles().count(), 4);
    EXPECT_EQ(role(3, ResultTileList::TileIDRole).toString(), "category.b");
    EXPECT_EQ(ticked(), (std::vector<int>{2, 1, 1, 1}));

    // A result without tiles (the flow back at its start) is never a summary: the rows stay for
    // the next result, and no tile hands over an item.
    changed.clear();
    model->show(ScanResult{});
    EXPECT_EQ(tiles().count(), 4);
    EXPECT_TRUE(tiles().tickedIDs(0).isEmpty());
    // This toggle falls on a result without items and leaves no trace: /a/1 is ticked when parts()
    // comes back.
    flow->toggle("/a/1");
    model->show(parts());
    // The kept rows already say what parts() says, so its return announces nothing.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(tiles().tickedIDs(0), (QStringList{"/a/1", "/b/1"}));
    EXPECT_EQ(resets.count(), 0);
}

TEST(ResultsSummaryAdapter, EmblemsArePlacedByTheirTopLeftCorner) {
    qml::ResultsSummaryAdapter summary;
    const QVariantList small = summary.emblems({"trash"}, 300, 200, false);
    ASSERT_EQ(small.size(), 1);
    EXPECT_EQ(small[0].toMap()["x"].toDouble(), 300 - 15 - 54);
    EXPECT_EQ(small[0].toMap()["y"].toDouble(), 15);
    const QVariantMap m = summary.metrics(1200, 600, 3);
    EXPECT_EQ(m["grid"].toMap()["y"].toDouble(), 234);
    EXPECT_EQ(m["tiles"].toList().size(), 3);
    EXPECT_TRUE(m["tiles"].toList()[0].toMap()["tall"].toBool());
    // A count of 1 gives the singular "item".
    EXPECT_EQ(summary.cleanHelp("Remove", 1), "Remove the 1 ticked item of this part");
}

// A history that lives in memory: `records` returns the rows as they are, whatever it is asked
// for, and notes the area so that the test can see what was passed on.
class MemoryHistory : public HistoryStoring {
public:
    void append(const HistoryRecord& r) override { rows.push_back(r); }
    std::vector<HistoryRecord> records(std::optional<Area> area, std::int64_t) override {
        lastArea = area;
        return rows;
    }
    void clear() override {}
    std::vector<HistoryRecord> rows;
    std::optional<Area> lastArea;
};

TEST(HistoryEntries, OpeningAnEntryOpensEveryEntryOfItsKey) {
    auto store = std::make_shared<MemoryHistory>();
    // One record has the id 7 and two have none, so the three rows have only two keys between
    // them.
    for (std::optional<std::int64_t> id : {std::optional<std::int64_t>(7), std::optional<std::int64_t>(), std::optional<std::int64_t>()}) {
        HistoryRecord r;
        r.id = id;
        r.title = "T";
        // More than the 300 details that the entries hand out for a row, to show the cut.
        r.details.resize(450);
        store->rows.push_back(r);
    }
    qml::HistoryStore handle(store);
    qml::HistoryEntries entries;
    entries.setStore(&handle);
    entries.setArea(static_cast<int>(Area::cloud));
    EXPECT_EQ(entries.title(), "Cloud history");
    QSignalSpy loaded(&entries, &qml::HistoryEntries::loadedChanged);
    entries.load();
    // A second load straight after the first must not lead to a second loadedChanged.
    entries.load();
    runLoopUntil([&] { return entries.loaded(); });
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(store->lastArea, Area::cloud);
    ASSERT_EQ(entries.count(), 3);
    EXPECT_EQ(entries.details(0).size(), 300);

    auto open = [&] {
        std::vector<bool> out;
        for (int i = 0; i < 3; ++i) out.push_back(entries.index(i, 0).data(qml::HistoryEntries::ExpandedRole).toBool());
        return out;
    };
    QSignalSpy changed(&entries, &QAbstractItemModel::dataChanged);
    entries.setExpanded(0, true);
    EXPECT_EQ(open(), (std::vector<bool>{true, false, false}));
    // Rows without an id share the key -1, as the sheet keys them.
    entries.setExpanded(2, true);
    EXPECT_EQ(open(), (std::vector<bool>{true, true, true}));
    // Opening key 7 announced row 0, and opening the shared key announced rows 1 and 2: 1 + 2 = 3.
    EXPECT_EQ(changed.count(), 3);
    entries.setExpanded(2, true);
    EXPECT_EQ(changed.count(), 3) << "no change, no notice";
    // Closes key 7 only; the two rows without an id stay open.
    entries.setExpanded(0, false);
    EXPECT_EQ(open(), (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace kiv
