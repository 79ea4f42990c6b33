// The review panel in the app's own window: the review page over the built-in sample or a result
// file, on a private X server, clicked and keyed through QTest, its rows and menus followed into
// the flow's selection and result and the page's services.
#include <QAccessible>
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "EventLoop.h"
#include "Items.h"
#include "PageHosts.h"
#include "PlatformKit/FileViewer.h"
#include "ScanFlowModelObject.h"
#include "ScanFlowUI/Flow.h"
#include "ScanFlowUI/ResultFile.h"
#include "TestSupport/TestSupport.h"
#include "WindowTestSupport.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::descendant;
using test::part;
using test::shown;
using test::text;

// No file means the built-in sample. The height stays at 720 because the geometry checks are
// worked out from it; the default width of 1200 is enough for the section column, which is gone at
// 989.
app::AppOptions reviewPage(std::optional<std::string> file = std::nullopt, double width = 1200) {
    app::AppOptions o;
    o.page = "review";
    o.result = std::move(file);
    o.size = Size{width, 720};
    return o;
}

// QTest types into widgets only: a window gets its keys one by one.
void type(QQuickWindow* window, const QString& text) {
    // toLatin1 turns a character outside Latin-1 into 0, so the text passed in must stay within
    // that set. The events are processed once, after the last key; callers still settle the window
    // before they read the rows.
    for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    QCoreApplication::processEvents();
}

// Maps the item's own rectangle, from its own origin, so that edges of items with different
// parents can be compared and a centre can serve as a click position in the window.
QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Goes through the same JSON form that the page reads back. The tests declare the directory before
// the window, so it is destroyed after it and the file is there for as long as the page runs.
std::string writeResult(const test::TempDir& dir, const ScanResult& r, const std::string& name = "result.json") {
    const std::string path = dir / name;
    test::writeFile(path, resultFile::toJSON(r).dump());
    return path;
}

// The reason repeats the title, so a popover can be matched to its row: the item "gone" must read
// "Listed because of gone".
ScanItem titled(const std::string& path, const std::string& title, std::int64_t bytes) {
    ScanItem i = test::item(path, bytes);
    i.title = title;
    i.reason = "Listed because of " + title;
    return i;
}

// A thin handle over a window that must outlive it. It keeps no pointers of its own: the page,
// flow and items are looked up on each call, so a change of rows leaves nothing stale in here.
struct Review {
    AppWindowFixture& w;
    // The page hands its flow over as a plain QObject; the cast gives null if it is of another
    // type. model() dereferences the result unchecked, so tests assert w.ok() before they use
    // either.
    qml::ScanFlowModelObject* flow() const {
        return qobject_cast<qml::ScanFlowModelObject*>(w.page()->property("flow").value<QObject*>());
    }
    app::ResultsPageHost* host() const {
        return qobject_cast<app::ResultsPageHost*>(w.page()->property("host").value<QObject*>());
    }
    ScanFlowModel& model() const { return *flow()->core(); }
    QQuickItem* view() const { return w.item("ReviewView"); }
    // A popup of the window, or of one item.
    QObject* popup(const char* name, QObject* owner = nullptr) const {
        // findChild searches the whole tree below the owner. Passing a row as the owner picks that
        // row's own menu, where a search from the window could meet another row's popup of the
        // same name.
        return (owner ? owner : static_cast<QObject*>(w.window()))->findChild<QObject*>(name);
    }
    // A popup that does not exist counts as closed, so a check for false holds whether it was
    // hidden or destroyed. Tests that need it to exist first check for true.
    bool opened(const char* name, QObject* owner = nullptr) const {
        QObject* p = popup(name, owner);
        return p && p->property("opened").toBool();
    }
    // Sets the focus in the model instead of clicking, so a test can start from any category, even
    // one whose row is not on screen. Without the settle the page would still show the former one.
    void focus(const char* category) {
        model().setFocusedCategory(category);
        w.settle();
    }
    // The item column's rows as listed: "# title" for a header, else the item's title.
    std::vector<std::string> rows() const {
        // Reads the list model and not the items on screen, so rows that have scrolled out of view
        // or were never built are included, in the model's order.
        auto* list = flow()->itemRows();
        std::vector<std::string> out;
        for (int r = 0; r < list->count(); ++r) {
            const QModelIndex at = list->index(r);
            const bool header = list->data(at, qml::ItemRowList::IsHeaderRole).toBool();
            out.push_back((header ? "# " : "") + list->data(at, qml::ItemRowList::TitleRole).toString().toStdString());
        }
        return out;
    }
    // Sorted so that comparisons don't depend on the order in which items were ticked; expected
    // lists must be written in sorted order too.
    std::vector<std::string> selection() const { return test::sorted(model().selection()); }
    // A click that opens a popup: its rows are laid out for the frame that first shows it.
    void open(const char* button) {
        w.click(w.item(button));
        w.grab();
    }
};

TEST(ReviewWindow, ColumnsFollowThePanelsWidth) {
    struct Case {
        double width;
        bool sections;
    } cases[] = {{1200, true}, {989, false}};
    // Each case opens a window of its own, so neither layout is reached by resizing the other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        AppWindowFixture w(reviewPage(std::nullopt, c.width));
        ASSERT_TRUE(w.ok());
        Review r{w};
        QQuickItem* panel = part(r.view(), "panel");
        ASSERT_TRUE(panel);
        // The panel starts at the left edge, 9 below the top, and leaves 10 free on the right and
        // 9 at the bottom: 1190 by 702 at width 1200, 979 by 702 at 989.
        EXPECT_EQ(sceneRect(panel), QRectF(0, 9, c.width - 10, 720 - 18));
        EXPECT_EQ(shown(descendant(r.view(), "SectionColumn")), c.sections);
        QQuickItem* categories = part(r.view(), "CategoryColumn");
        EXPECT_DOUBLE_EQ(categories->width(), 300);
        // The category column keeps its width of 300 in both layouts and only moves: it starts at
        // 259 beside the section column and at 0 without it.
        EXPECT_DOUBLE_EQ(sceneRect(categories).left(), c.sections ? 259 : 0);
        // Headings over each part only in two columns.
        EXPECT_EQ(descendant(r.view(), "heading.SYSTEM JUNK") != nullptr, !c.sections);
        EXPECT_EQ(text(part(r.view(), "title")), "Cleanup Review");
        // Another category's longer note still shows its header from the top.
        r.focus("duplicates");
        // The first term is the panel's top from above, so the header must begin at 66 in the
        // scene. A long note that pushed the header up or centred it would move this edge.
        EXPECT_DOUBLE_EQ(sceneRect(w.item("itemHeader")).top(), 9 + 56 + 1);
    }
}

TEST(ReviewWindow, SectionsFocusTheirFirstCategoryWithItemsAndTheFocusHighlightsItsPart) {
    test::TempDir dir;
    using namespace test;
    const ScanSection s = section("s", "Junk");
    // The empty category comes first in its section, so a click that simply took the section's
    // first category would land on it and fail the check below.
    ScanCategory empty = categoryWith("empty", {}, std::nullopt, s);
    const ScanResult fixture = result({empty, category("full", {5}, s), category("solo", {3})});
    AppWindowFixture w(reviewPage(writeResult(dir, fixture)));
    ASSERT_TRUE(w.ok());
    Review r{w};
    // Starts outside the section, so the click has to move the focus to pass.
    r.focus("solo");
    w.click(w.item("section.s"));
    EXPECT_EQ(r.model().focusedCategory(), "full") << "the empty category before it is skipped";
    EXPECT_TRUE(w.item("section.s")->property("selected").toBool());

    w.click(w.item("section.category.solo"));
    EXPECT_EQ(r.model().focusedCategory(), "solo");
    EXPECT_TRUE(w.item("section.category.solo")->property("selected").toBool());
    EXPECT_FALSE(w.item("section.s")->property("selected").toBool());

    // No focus: the area's header and no rows, in the categories and the items alike.
    r.model().setFocusedCategory(std::nullopt);
    w.settle();
    QQuickItem* header = w.item("categoryHeader");
    EXPECT_EQ(text(part(header, "title")), "Cleanup");
    // One item of 5 bytes and one of 3 make 2 items and 8 bytes; the empty category adds to
    // neither.
    EXPECT_EQ(text(part(header, "note")), "2 items found, 8 bytes in all.");
    // A null result means that the row is not built at all, which is stronger than being hidden.
    EXPECT_FALSE(descendant(w.item("categoryRows"), "category.full"));
    EXPECT_EQ(r.flow()->itemRows()->count(), 0);
    EXPECT_FALSE(shown(w.item("selectButton")));
}

TEST(ReviewWindow, CategoryRowsShowTheirTicksAndALockedOneNeedsAccess) {
    // In the narrow layout the rows of all four categories can be looked up side by side without
    // moving the focus between them.
    AppWindowFixture w(reviewPage(std::nullopt, 989));
    ASSERT_TRUE(w.ok());
    Review r{w};
    struct Case {
        const char* category;
        bool tick;
        const char* help;
    } cases[] = {
        {"category.trash", true, "All ticked"},
        {"category.xcodeJunk", true, "Some ticked"},  // its risky item is not ticked
        {"category.duplicates", false, ""},
        {"category.mailAttachments", false, ""},
    };
    // A locked category never shows a tick, whatever the selection holds.
    r.model().setSelected("/Users/sample/Library/Caches/mail-never-listed", true);
    w.settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        QQuickItem* row = w.item(c.category);
        ASSERT_TRUE(row);
        QQuickItem* tick = part(row, "checkbox");
        EXPECT_EQ(shown(tick), c.tick);
        // The tooltip is read only where a tick shows; the empty texts in the other cases are
        // placeholders and are not compared.
        if (c.tick) {
            EXPECT_EQ(test::attached(tick, "QQuickToolTipAttached", "text"), c.help);
        }
    }
    QQuickItem* locked = w.item("category.mailAttachments");
    EXPECT_TRUE(shown(part(locked, "needsAccess")));
    // The access note takes the place of the size on a locked row.
    EXPECT_FALSE(shown(part(locked, "size")));
    QQuickItem* needs = part(locked, "needsAccessText");
    EXPECT_EQ(text(needs), "Needs access");
    EXPECT_EQ(needs->property("color").value<QColor>(), QColor(0xF5, 0xA6, 0x23));

    // Unticking the trash takes its tick away; a click anywhere on a row focuses it.
    r.flow()->toggleAll({"/Users/sample/.Trash/Old Invoices", "/Users/sample/.Trash/Screen Recording 2024-03-02.mov"});
    w.settle();
    EXPECT_FALSE(shown(part(w.item("category.trash"), "checkbox")));
    w.click(w.item("category.trash"));
    EXPECT_EQ(r.model().focusedCategory(), "trash");
    // The row's delegate carries whether it is focused.
    EXPECT_TRUE(w.item("category.trash")->parentItem()->property("focused").toBool());
}

TEST(ReviewWindow, ALockedCategoryShowsItsHeaderAndTheNoticeOnly) {
    test::TempDir dir;
    using namespace test;
    // Two locks with different requirements: the first needs an administrator, the second uses the
    // helper's default, whose notice offers the Full Disk Access settings.
    ScanCategory admin = locked("root", Requirement::administrator);
    ScanCategory fda = locked("mail");
    const ScanResult fixture = result({fda, admin, category("open", {1})});
    AppWindowFixture w(reviewPage(writeResult(dir, fixture)));
    ASSERT_TRUE(w.ok());
    Review r{w};
    r.focus("mail");
    EXPECT_EQ(text(part(w.item("itemHeader"), "title")), "Title mail");
    QQuickItem* notice = w.item("lockNotice");
    EXPECT_TRUE(shown(notice));
    EXPECT_FALSE(shown(w.item("selectButton")));
    EXPECT_EQ(r.flow()->itemRows()->count(), 0);
    // The list has no rows here, yet the text for an empty list must stay away: the notice already
    // explains why nothing is listed.
    EXPECT_FALSE(shown(w.item("emptyText")));
    w.click(part(notice, "button"));
    // The host counts calls by name, so the click is proved by its count and not by any settings
    // window.
    EXPECT_EQ(r.host()->calls("openFullDiskAccessSettings"), 1);

    r.focus("root");
    EXPECT_TRUE(shown(w.item("lockNotice")));
    EXPECT_FALSE(descendant(w.item("lockNotice"), "button")) << "no button for the administrator";
}

// report.docx by its title, notes.txt by its /Documents/ path, other neither; then the order of
// File 2, File 10 and two equal sizes; a second, titled group.
ScanResult searchFixture() {
    using namespace test;
    // The first group is untitled and the second has a title and a subtitle. The sizes are 30, 20,
    // 30, 20 and then 50, 5: the ties show whether sorting is stable, and the second group adds up
    // to 55.
    ScanCategory files = categoryWith(
        "files", {group("g0", {titled("/a/File 10", "File 10", 30), titled("/a/report.docx", "report.docx", 20),
                               titled("/a/File 2", "File 2", 30), titled("/Users/u/Documents/notes.txt", "notes.txt", 20)}),
                  {"g1", "Old things", std::string("2 items"), {titled("/b/other", "other", 50), titled("/b/more", "more", 5)}}});
    // One untitled group gets no header, while two untitled groups each get one; these two
    // categories cover both sides of that rule. The last category has no groups at all, for the
    // empty text.
    ScanCategory single = categoryWith("single", {group("only", {titled("/s/one", "one", 1), titled("/s/two", "two", 2)})});
    ScanCategory twoUntitled = categoryWith("two", {group("a", {titled("/t/a", "a", 1)}), group("b", {titled("/t/b", "b", 1)})});
    ScanCategory none = categoryWith("none", {});
    return result({files, single, twoUntitled, none});
}

TEST(ReviewWindow, SearchFindsTitlesAndPathsAndEscapeLeavesTheSearchFirst) {
    test::TempDir dir;
    AppWindowFixture w(reviewPage(writeResult(dir, searchFixture())));
    ASSERT_TRUE(w.ok());
    // Keys go to the focused item of an active window, so the test waits for activation before it
    // types or checks for active focus.
    w.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    Review r{w};
    r.focus("files");

    w.click(w.item("searchButton"));
    QQuickItem* field = w.item("searchField");
    EXPECT_TRUE(shown(field));
    EXPECT_TRUE(field->hasActiveFocus());
    // Capitals against lower-case titles: "DOC" matches "report.docx" by title and
    // "/Users/u/Documents/notes.txt" by path, so the search ignores case. Nothing in the second
    // group matches, and its header goes with its items.
    type(w.window(), "DOC");
    w.settle();
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"# Items", "report.docx", "notes.txt"}));
    // These keys are added to what is already in the field, so the query becomes "DOCzq".
    type(w.window(), "zq");
    w.settle();
    EXPECT_TRUE(r.rows().empty());
    EXPECT_EQ(text(w.item("emptyText")), "No item matches \u201CDOCzq\u201D.");

    // Escape in the field stops searching and shows everything again; the review stays.
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(shown(w.item("searchField")));
    EXPECT_EQ(r.view()->property("query").toString(), "");
    EXPECT_TRUE(r.model().reviewing());
    // Two headers and six items, all back once the query is cleared.
    EXPECT_EQ(r.rows().size(), 8u);
    // The search button stops a search as well.
    w.click(w.item("searchButton"));
    type(w.window(), "x");
    w.click(w.item("searchButton"));
    EXPECT_FALSE(r.view()->property("searching").toBool());
    EXPECT_EQ(r.view()->property("query").toString(), "");

    // With no query left, an empty category gets its own wording and not the one about a failed
    // match.
    r.focus("none");
    EXPECT_EQ(text(w.item("emptyText")), "Nothing here.");

    // Out of the search, Escape and Back both return to the summary, changing nothing else.
    const auto selection = r.selection();
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(r.model().reviewing());
    EXPECT_EQ(r.model().focusedCategory(), "none");
    EXPECT_EQ(r.selection(), selection);
    // Escape has already left the review, so it is turned on again to give Back something to
    // leave.
    r.model().setReviewing(true);
    w.settle();
    w.click(part(w.item("ReviewView"), "back"));
    EXPECT_FALSE(r.model().reviewing());
}

TEST(ReviewWindow, TheSortMenuMarksTheOrderAndOrdersByNameOrSize) {
    test::TempDir dir;
    AppWindowFixture w(reviewPage(writeResult(dir, searchFixture())));
    ASSERT_TRUE(w.ok());
    Review r{w};
    r.focus("files");
    // Larger first; equal sizes keep their order.
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"# Items", "File 10", "File 2", "report.docx", "notes.txt", "# Old things",
                                                  "other", "more"}));
    // Looks at the opacity because an unmarked choice keeps its checkmark item in place, only
    // transparent. The item is looked up anew on each call, so the lambda also works after the
    // menu is reopened.
    auto checkmark = [&](const char* choice) { return part(w.item(choice), "checkmark")->opacity(); };
    r.open("sortButton");
    EXPECT_TRUE(r.opened("sortMenu"));
    EXPECT_EQ(checkmark("choice.Size"), 1);
    EXPECT_EQ(checkmark("choice.Name"), 0);
    w.click(w.item("choice.Name"));
    EXPECT_FALSE(r.opened("sortMenu"));
    EXPECT_EQ(text(w.item("sortTitle")), "Name");
    // Numbers in names compare by value: 2 comes before 10, where a plain comparison of characters
    // would put "File 10" first.
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"# Items", "File 2", "File 10", "notes.txt", "report.docx", "# Old things",
                                                  "more", "other"}));
    // The current order again only closes the menu.
    r.open("sortButton");
    EXPECT_EQ(checkmark("choice.Name"), 1);
    w.click(w.item("choice.Name"));
    EXPECT_FALSE(r.opened("sortMenu"));
    EXPECT_EQ(text(w.item("sortTitle")), "Name");
    // Escape closes the menu and leaves the review open.
    w.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    r.open("sortButton");
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(r.opened("sortMenu"));
}

TEST(ReviewWindow, GroupHeadersTickTheirWholeGroupWhateverTheSearchShows) {
    test::TempDir dir;
    AppWindowFixture w(reviewPage(writeResult(dir, searchFixture())));
    ASSERT_TRUE(w.ok());
    Review r{w};
    r.focus("single");
    // The rows come as "two", "one" since the default order puts 2 bytes before 1.
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"two", "one"})) << "no header for one untitled group";
    r.focus("two");
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"# Items", "a", "# Items", "b"}));

    r.focus("files");
    // Sets the view's properties directly, so no typing and no active window are needed; the
    // filtering that follows is the same.
    r.view()->setProperty("searching", true);
    r.view()->setProperty("query", "other");
    w.settle();
    ASSERT_EQ(r.rows(), (std::vector<std::string>{"# Old things", "other"}));
    // The group is the second in its category but the only one listed, so its number follows what
    // is shown and not its place in the result.
    QQuickItem* header = w.item("group.0");
    EXPECT_EQ(text(part(header, "size")), "55 bytes") << "the whole group's size";
    EXPECT_EQ(text(part(header, "subtitle")), "2 items");
    // Starts from nothing ticked, so the first click must tick the group and the second must
    // untick it.
    r.model().setSelection({});
    w.settle();
    w.click(header);
    EXPECT_EQ(r.selection(), (std::vector<std::string>{"/b/more", "/b/other"})) << "the hidden item too";
    EXPECT_EQ(part(header, "checkbox")->property("checkState").toInt(), 0);  // PanelCheckboxState.on
    w.click(header);
    EXPECT_TRUE(r.selection().empty());
}

TEST(ReviewWindow, TheSelectMenuAppliesEachChoiceAndCloses) {
    AppWindowFixture w(reviewPage());
    ASSERT_TRUE(w.ok());
    Review r{w};
    r.focus("duplicates");
    const std::string movies = "/Users/sample/Movies/Holiday.mp4", desktop = "/Users/sample/Desktop/Holiday.mp4",
                      copy = "/Users/sample/Downloads/Holiday copy.mp4", tax = "/Users/sample/Documents/Tax Return 2023.pdf",
                      tax2 = "/Users/sample/Downloads/Tax Return 2023.pdf";
    // No duplicate is ticked when the sample opens, so the first choice below has to change
    // something.
    EXPECT_EQ(text(w.item("selectWord")), "None");
    struct Case {
        const char* choice;
        std::vector<std::string> duplicates;
        const char* word;
    } cases[] = {
        {"All", {desktop, tax, tax2, copy, movies}, "All"},
        {"None", {}, "None"},
        {"All but the oldest copy", {desktop, tax2, copy}, "Some"},
        {"Recommended", {}, "None"},  // duplicates are never safe
    };
    // Ticked from the start in another category, and expected in each result, to show that a
    // choice stays within the focused category.
    const std::string other = "/Users/sample/.Trash/Old Invoices";
    // The cases share one window and each starts from the selection the former left. "None"
    // therefore has five ticks to clear and "Recommended" three, so neither passes by doing
    // nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        r.open("selectButton");
        ASSERT_TRUE(r.opened("selectMenu"));
        EXPECT_EQ(w.item("selectChoices")->property("choices").toList().size(), 4);
        w.click(w.item(QString("choice.") + c.choice));
        EXPECT_FALSE(r.opened("selectMenu"));
        // There are three copies of Holiday and two of the tax return. Leaving out the oldest of
        // each, in Movies and in Documents, turns five items into three.
        std::vector<std::string> expected = c.duplicates;
        expected.push_back(other);
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> got;
        // The sample has further ticked items, so only the duplicates and the one trash item are
        // kept for the comparison.
        for (const auto& id : r.selection())
            if (id == other || id.find("Holiday") != std::string::npos || id.find("Tax") != std::string::npos) got.push_back(id);
        EXPECT_EQ(got, expected) << "other categories untouched";
        EXPECT_EQ(text(w.item("selectWord")), c.word);
    }
}

TEST(ReviewWindow, AChoiceListWithoutACurrentChoiceKeepsItsCheckmarkColumn) {
    AppWindowFixture w(reviewPage());
    ASSERT_TRUE(w.ok());
    Review r{w};
    r.focus("trash");
    r.open("selectButton");
    QQuickItem* list = w.item("selectChoices");
    ASSERT_TRUE(list);
    EXPECT_GE(list->width(), 180);
    for (const char* name : {"choice.All", "choice.None", "choice.Recommended"}) {
        SCOPED_TRACE(name);
        QQuickItem* mark = part(w.item(name), "checkmark");
        // Invisible but still 11 wide: the choices keep the room for a mark, so their titles start
        // 8 to the right of it, at the same place as in a menu that has a current choice.
        EXPECT_EQ(mark->opacity(), 0);
        EXPECT_EQ(mark->width(), 11);
        EXPECT_DOUBLE_EQ(sceneRect(part(w.item(name), "title")).left(), sceneRect(mark).right() + 8);
    }
}

TEST(ReviewWindow, RowsTickRevealExplainAndIgnore) {
    test::TempDir dir;
    using namespace test;
    ScanItem plain = titled("/r/plain", "plain", 10);
    ScanItem iconed = titled("/r/iconed", "iconed", 20);
    iconed.iconPath = "/Applications/Some.app";
    ScanItem lockedOne = lockedItem(titled("/r/locked", "locked one", 30));
    ScanItem gone = titled("/r/gone", "gone", 40);
    ScanItem menued = titled("/r/menued", "menued", 50);
    const ScanResult fixture = result({categoryWith("rows", {group("g", {plain, iconed, lockedOne, gone, menued})})});
    // Shared with the window, so the test can read afterwards which paths were revealed without a
    // real file manager being opened.
    auto viewer = std::make_shared<platform::FakeFileViewer>();
    AppWindowFixture w(reviewPage(writeResult(dir, fixture)), viewer);
    ASSERT_TRUE(w.ok());
    Review r{w};
    r.focus("rows");
    // Clears whatever the result came with, so the selections below contain only what the clicks
    // and actions add.
    r.model().setSelection({});
    w.settle();

    QQuickItem* row = w.item("item./r/plain");
    w.click(part(row, "toggle"));
    EXPECT_EQ(r.selection(), std::vector<std::string>{"/r/plain"});
    EXPECT_EQ(text(w.item("selectionText")), "1 Item Selected");
    w.click(part(w.item("item./r/plain"), "toggle"));
    EXPECT_TRUE(r.selection().empty());

    // A locked row: neither a click nor the default action changes anything.
    QQuickItem* locked = w.item("item./r/locked");
    // The click goes to the very spot that ticks an ordinary row, so the lock and not a missed
    // target is what keeps the selection empty.
    w.click(part(locked, "toggle"));
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(locked);
    ASSERT_TRUE(spoken && spoken->actionInterface());
    // Runs the press action that assistive technology would use, which does not pass through the
    // mouse handling and so needs its own check.
    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    w.settle();
    EXPECT_TRUE(r.selection().empty());
    EXPECT_EQ(spoken->text(QAccessible::Name), "locked one, 30 bytes");
    EXPECT_TRUE(spoken->text(QAccessible::Description).startsWith("locked. ")) << "the value leads";
    // An unlocked row's default action ticks it.
    QAccessibleInterface* plainSpoken = QAccessible::queryAccessibleInterface(w.item("item./r/plain"));
    // This tick is left on and must survive both ignored items below.
    plainSpoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    w.settle();
    EXPECT_EQ(r.selection(), std::vector<std::string>{"/r/plain"});

    EXPECT_EQ(part(w.item("item./r/iconed"), "icon")->property("path").toString(), "/Applications/Some.app");

    // The reason popover: Show in Finder leaves it open; Never Show This Again closes it first.
    QQuickItem* goneRow = w.item("item./r/gone");
    w.click(part(goneRow, "info"));
    EXPECT_TRUE(goneRow->property("showsReason").toBool());
    EXPECT_EQ(text(w.item("reasonText")), "Listed because of gone");
    EXPECT_EQ(text(w.item("reasonPath")), "/r/gone");
    // The reveal may reach the viewer after the click returns, so the loop below waits for the
    // first recorded path before it is compared.
    w.click(w.item("reasonShowInFinder"));
    while (viewer->revealed().empty()) std::this_thread::yield();
    EXPECT_EQ(viewer->revealed(), std::vector<std::string>{"/r/gone"});
    EXPECT_TRUE(goneRow->property("showsReason").toBool());
    bool closedFirst = false;
    // Only this change: the row is gone afterwards.
    auto watch = QObject::connect(r.flow(), &qml::ScanFlowModelObject::resultChanged, [&] {
        // Read while the signal is being sent, when the row still exists. Looking after the click
        // would be too late, since the row may be destroyed with its item; that is also why the
        // connection is dropped right after it.
        closedFirst = !goneRow->property("showsReason").toBool();
    });
    w.click(w.item("reasonNeverShow"));
    QObject::disconnect(watch);
    EXPECT_TRUE(closedFirst);
    // By size, 50, 30, 20 and 10: the item of 40 bytes is gone from its place between the first
    // two.
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"menued", "locked one", "iconed", "plain"}));
    // The row leaves at once, but the rule may be handed to the host later, so the test runs the
    // loop until the call is counted.
    runLoopUntil([&] { return r.host()->calls("ignoreList.addIgnoreRule") == 1; });

    // The context menu acts at once.
    QQuickItem* menuRow = w.item("item./r/menued");
    QTest::mouseClick(w.window(), Qt::RightButton, {}, sceneRect(menuRow).center().toPoint());
    w.settle();
    // Looked up under the row itself, so that a menu belonging to another row cannot answer.
    ASSERT_TRUE(r.opened("contextMenu", menuRow));
    w.click(qobject_cast<QQuickItem*>(r.popup("menuNeverShow", menuRow)));
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"locked one", "iconed", "plain"}));
    EXPECT_EQ(r.selection(), std::vector<std::string>{"/r/plain"}) << "the ignored item leaves the selection";
    runLoopUntil([&] { return r.host()->calls("ignoreList.addIgnoreRule") == 2; });
}

TEST(ReviewWindow, TheFooterCountsTheSelectionAndTheQuestionComesBeforeTheClean) {
    app::AppOptions o = reviewPage();
    // This text becomes the title of the question checked below.
    o.confirm = "Move these to the Trash?";
    AppWindowFixture w(o);
    ASSERT_TRUE(w.ok());
    w.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    Review r{w};
    QQuickItem* clean = w.item("clean");
    EXPECT_EQ(text(w.item("selectionText")), "5 Items Selected");
    EXPECT_EQ(text(w.item("selectionSize")), "4.8 GB");
    EXPECT_FALSE(shown(w.item("administratorNotice")));
    // The administrator's item brings the key, exactly while it is ticked.
    const QString admin = "/Library/Caches/com.apple.iconservices.store";
    // The first toggle adds the item and the second takes it out, which brings the selection back
    // to the sample's own before the next part.
    r.flow()->toggle(admin);
    w.settle();
    EXPECT_TRUE(shown(w.item("administratorNotice")));
    r.flow()->toggle(admin);
    w.settle();
    EXPECT_FALSE(shown(w.item("administratorNotice")));

    // Nothing ticked: disabled, and Return does nothing.
    r.model().setSelection({"/Users/sample/Library/Caches/com.spotify.client/Data"});
    w.settle();
    EXPECT_EQ(text(w.item("selectionText")), "No Items Selected") << "a locked item never counts";
    EXPECT_EQ(text(w.item("selectionSize")), "0 KB");
    EXPECT_FALSE(clean->isEnabled());
    w.key(Qt::Key_Return);
    EXPECT_FALSE(r.opened("reviewQuestion"));

    // Asked first; Cancel changes nothing.
    r.model().setSelection({"/Users/sample/.Trash/Old Invoices"});
    w.settle();
    EXPECT_TRUE(clean->isEnabled());
    w.click(clean);
    ASSERT_TRUE(r.opened("reviewQuestion"));
    EXPECT_EQ(text(w.item("questionTitle")), "Move these to the Trash?");
    EXPECT_EQ(text(w.item("confirmClean")), "Clean");
    w.click(w.item("cancelClean"));
    EXPECT_FALSE(r.opened("reviewQuestion"));
    // Still in the review phase with no clean recorded, so asking alone has started nothing.
    EXPECT_EQ(r.model().phase(), ScanFlowModel::review);
    EXPECT_EQ(r.selection(), std::vector<std::string>{"/Users/sample/.Trash/Old Invoices"});
    EXPECT_TRUE(r.host()->cleans().empty());

    // Return asks too; the clean title cleans the selection as it stands.
    w.key(Qt::Key_Return);
    ASSERT_TRUE(r.opened("reviewQuestion"));
    w.click(w.item("confirmClean"));
    // The clean finishes after the click has returned; reading the host's record before this call
    // is counted could find it empty.
    runLoopUntil([&] { return r.host()->calls("cleaned") == 1; });
    const auto cleans = r.host()->cleans();
    // One clean in all, although the question was opened twice: the cancelled one left no trace.
    ASSERT_EQ(cleans.size(), 1u);
    ASSERT_EQ(cleans[0].size(), 1u);
    EXPECT_EQ(cleans[0][0].path, "/Users/sample/.Trash/Old Invoices");
}

TEST(ReviewWindow, WhatChangedBehindTheSummaryShowsOnceTheReviewOpens) {
    app::AppOptions o = reviewPage();
    o.page = "results";
    AppWindowFixture w(o);
    ASSERT_TRUE(w.ok());
    Review r{w};
    ASSERT_FALSE(r.model().reviewing());
    // These changes reach the model while the summary is showing, so the review has to pick them
    // up when it opens and cannot rely on having seen them happen.
    r.model().setFocusedCategory("trash");
    r.flow()->toggle("/Users/sample/.Trash/Old Invoices");
    w.settle();
    // Both arguments are invalid variants, so no category is named and the focus set above stays:
    // the rows are the trash's.
    r.flow()->openReview(QVariant(), QVariant());
    w.settle();
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"# Your Trash", "Screen Recording 2024-03-02.mov", "Old Invoices"}));
    EXPECT_FALSE(w.item("item./Users/sample/.Trash/Old Invoices")->property("isSelected").toBool());
    // One of the two trash items is still ticked, so the category keeps its tick.
    EXPECT_TRUE(shown(part(w.item("category.trash"), "checkbox")));
    // The sample starts with 5 selected, and one was unticked behind the summary.
    EXPECT_EQ(text(w.item("selectionText")), "4 Items Selected");
}

TEST(ReviewWindow, AHundredThousandItemsBuildOnlyTheRowsInView) {
    test::TempDir dir;
    ScanGroup big{"big", "", std::nullopt, {}};
    big.items.reserve(100'000);
    // Each path is unique, while the sizes only run from 1 to 997 and repeat, so sorting also has
    // to deal with many ties.
    for (int i = 0; i < 100'000; ++i) big.items.push_back(test::item("/many/" + std::to_string(i), 1 + i % 997));
    AppWindowFixture w(reviewPage(writeResult(dir, test::result({test::categoryWith("many", {big})}))));
    ASSERT_TRUE(w.ok());
    Review r{w};
    r.focus("many");
    auto* list = qobject_cast<QQuickItem*>(w.item("ItemColumn"));
    ASSERT_TRUE(list);
    // One untitled group has no header, so the row count equals the item count exactly.
    EXPECT_EQ(r.flow()->itemRows()->count(), 100'000);
    // Rows made, whether on screen or kept in the list's cache.
    auto built = [&] {
        int n = 0;
        // A std::function because the lambda calls itself to go down the whole tree; each matching
        // name adds 1.
        std::function<void(QQuickItem*)> count = [&](QQuickItem* i) {
            for (QQuickItem* c : i->childItems()) {
                n += c->objectName().startsWith("item./many/");
                count(c);
            }
        };
        count(list);
        return n;
    };
    // The first row, one in the middle and the last valid index, so the limit is checked at both
    // ends and after long jumps.
    for (int at : {0, 50'000, 99'999}) {
        SCOPED_TRACE(at);
        // Invoked by name, as the method belongs to the QML list view. Mode 0 puts the row at the
        // beginning of the view, as far as the list's end allows.
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 0));
        w.settle();
        // The lower bound keeps the test from passing on an empty list, for which the upper one
        // would hold as well.
        EXPECT_GT(built(), 0);
        EXPECT_LT(built(), 100);
    }
}

}  // namespace
}  // namespace kiv
