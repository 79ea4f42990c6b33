// The results summary in the app's own window: the results page over the built-in sample or a
// result file, on a private X server, clicked and keyed through QTest, with its tiles measured
// against the bento layout and its buttons followed into the flow and the page's services.
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "Items.h"
#include "PageHosts.h"
#include "ScanFlowModelObject.h"
#include "ScanFlowUI/Flow.h"
#include "ScanFlowUI/ResultFile.h"
#include "ScanFlowUI/ResultsSummary.h"
#include "TestSupport/TestSupport.h"
#include "WindowTestSupport.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::descendant;
using test::part;
using test::shown;

// Opens the results page over the built-in sample, or over a file such as the one clusterFile
// writes, and checks its tiles, buttons and answers. Page wraps a fixture and gives the flow
// object, its core model, the page's host and the tiles by id. A test takes the expected tiles
// from the core, finds their items in the window, clicks or keys them, and then reads the model's
// state and the host's call counts. After a clean or a scan it first runs the event loop until the
// host has counted the call.
app::AppOptions results(Area area = Area::cleanup, std::optional<std::string> file = std::nullopt) {
    app::AppOptions o;
    o.page = "results";
    o.area = area;
    o.result = std::move(file);
    return o;
}

// Scene coordinates make items with different parents comparable.
QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Qt Quick's attached objects, such as Accessible and ToolTip, are QObject children of the item
// they belong to, so they are found by class name. An item without one gives an empty string.
QString attached(const QQuickItem* item, const char* type, const char* property) {
    for (const QObject* c : item->children())
        if (c->inherits(type)) return c->property(property).toString();
    return {};
}

// Keeps a reference, so it must not outlive its fixture. Nothing is cached: each call reads the
// page again, which lets a test use the same Page after the phase has changed.
struct Page {
    AppWindowFixture& w;
    qml::ScanFlowModelObject* flow() const { return qobject_cast<qml::ScanFlowModelObject*>(w.page()->property("flow").value<QObject*>()); }
    app::ResultsPageHost* host() const { return qobject_cast<app::ResultsPageHost*>(w.page()->property("host").value<QObject*>()); }
    ScanFlowModel& model() const { return *flow()->core(); }
    QQuickItem* tile(const std::string& id) const { return w.item(QString::fromStdString("TileView." + id)); }
    // The flow's tiles in order, as the core makes them.
    std::vector<ResultTile> tiles() const { return resultsSummary::tiles(model().result(), model().area()); }
};

// A result file in `dir`: one part of three categories (the largest with three symbols), and a
// category of its own that names no symbol.
std::string clusterFile(const test::TempDir& dir) {
    using namespace test;
    const ScanSection s = section("s", "Junk");
    // The sizes fall from big (30 and 30) over mid (20) to small (10), so that the order of the
    // three is settled.
    ScanCategory big = category("big", {30, 30}, s), mid = category("mid", {20}, s), small = category("small", {10}, s);
    big.symbol = "trash";
    mid.symbol = "hammer";
    small.symbol = "paperclip";
    // Made without a section, which is why its tile later has the id "section.category.bare". The
    // empty symbol exercises the fallback.
    ScanCategory bare = category("bare", {5});
    bare.symbol = "";
    const std::string path = dir / "cluster.json";
    // The file lies in the caller's directory, so `dir` has to live as long as a window may read
    // it.
    test::writeFile(path, resultFile::toJSON(result({big, mid, small, bare})).dump());
    return path;
}

TEST(ResultsWindow, TilesStandInTheBentoFramesBelowTheHeader) {
    for (int height : {720, 600}) {
        SCOPED_TRACE(height);
        app::AppOptions o = results();
        o.size = Size{1200, static_cast<double>(height)};
        AppWindowFixture w(o);
        ASSERT_TRUE(w.ok());
        Page page{w};
        const auto m = resultsSummary::metrics(1200, height, 5);
        // The top of the grid is 0.39 of the height: 280.8 for 720 and 234 for 600.
        const double p = height == 720 ? 280.8 : 234;
        // The width is 1200 less 31 at the left and 30 at the right, 1139. The height left at 720
        // is 720 - 280.8 - 30 = 409.2, and tiles stand 16 apart.
        const auto frames = BentoLayout::frames(5, {1139, height - p - 30}, 16);
        const auto tiles = page.tiles();
        // Stops here on another count, since the loop uses the same index for the five frames.
        ASSERT_EQ(tiles.size(), 5u);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            SCOPED_TRACE(tiles[i].id);
            QQuickItem* tile = page.tile(tiles[i].id);
            ASSERT_TRUE(tile);
            EXPECT_TRUE(shown(tile));
            EXPECT_EQ(sceneRect(tile), QRectF(31 + frames[i].x, p + frames[i].y, frames[i].width, frames[i].height));
            // The first tile alone is tall in this layout.
            EXPECT_EQ(tile->property("tall").toBool(), i == 0);
            EXPECT_EQ(attached(tile, "QQuickAccessibleAttached", "name").toStdString(), tiles[i].title);
        }
        // The header: the title 108 × s down, the button 21.5 × s below it.
        QQuickItem* title = part(w.item("header"), "title");
        QQuickItem* reviewAll = w.item("reviewAll");
        // sceneRect reads through its pointer, so a missing item has to stop the test first.
        ASSERT_TRUE(title && reviewAll);
        EXPECT_NEAR(sceneRect(title).top(), m.titleTop, 1e-9);
        EXPECT_NEAR(sceneRect(reviewAll).top() - sceneRect(title).bottom(), m.titleToButton, 1e-9);
        EXPECT_EQ(title->property("text").toString(), "24.02 GB found to review.");
        EXPECT_EQ(reviewAll->property("text").toString(), "Review All");
    }
}

TEST(ResultsWindow, ALongTitleShrinksToFourFifthsBeforeItIsCut) {
    AppWindowFixture w(results());
    ASSERT_TRUE(w.ok());
    QQuickItem* summary = w.item("ResultsSummaryView");
    QQuickItem* title = part(w.item("header"), "title");
    ASSERT_TRUE(summary && title);
    // Words of seven letters joined by spaces, without the last space: 3 words make 23 characters,
    // 17 make 135 and 40 make 319.
    auto words = [](int n) {
        QString t;
        for (int i = 0; i < n; ++i) t += QStringLiteral("wwwwwww ");
        return t.trimmed();
    };
    // Four fifths of 24 is 19.2, and the smallest whole size expected is 20. Three words keep the
    // full size, 17 must land on 21 to 23 and still fit, and 40 reach the lower end and are cut.
    struct Row {
        int words;
        int pixelSize;  // 0: between the two ends
        bool truncated;
    } rows[] = {{3, 24, false}, {17, 0, false}, {40, 20, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.words);
        // Setting the title on the view replaces the one made from the result, so a length can be
        // tried without a result to match. The new size is read after the window has settled.
        summary->setProperty("title", words(r.words));
        w.settle();
        const int size = summary->property("titlePixelSize").toInt();
        if (r.pixelSize) {
            EXPECT_EQ(size, r.pixelSize);
        } else {
            EXPECT_GT(size, 20);
            EXPECT_LT(size, 24);
        }
        EXPECT_LE(title->property("lineCount").toInt(), 2);
        EXPECT_EQ(title->property("truncated").toBool(), r.truncated);
        EXPECT_LE(title->width(), 1139);
    }
}

TEST(ResultsWindow, AGridWithoutHeightShowsNoTileButTheHeaderAndBarStay) {
    app::AppOptions o = results();
    o.size = Size{1200, 250};
    AppWindowFixture w(o);
    ASSERT_TRUE(w.ok());
    // tiles() returns its vector by value, so the loop does not depend on the temporary Page.
    for (const auto& t : Page{w}.tiles()) {
        // A tile that was not built and one that is hidden both pass: descendant gives null
        // without failing, and shown() is false for null.
        QQuickItem* tile = descendant(w.window()->contentItem(), QString::fromStdString("TileView." + t.id));
        EXPECT_FALSE(shown(tile)) << t.id;
    }
    EXPECT_TRUE(shown(w.item("reviewAll")));
    EXPECT_TRUE(shown(w.item("startOver")));
}

TEST(ResultsWindow, SmallTilesWearOneEmblemAndTallOnesACluster) {
    test::TempDir dir;
    AppWindowFixture w(results(Area::cleanup, clusterFile(dir)));
    ASSERT_TRUE(w.ok());
    Page page{w};
    std::vector<std::string> ids;
    for (const auto& t : page.tiles()) ids.push_back(t.id);
    // The tiles for parts come first, the category without a section among them, and then the
    // categories of "s". The checks below rely on these ids.
    ASSERT_EQ(ids, (std::vector<std::string>{"section.s", "section.category.bare", "category.big", "category.mid",
                                             "category.small"}));

    // Small: one 54-point emblem 15 from the top and the right; "doc" for a category without one.
    for (auto [id, symbol] : {std::pair{"category.mid", "hammer"}, {"section.category.bare", "doc"}}) {
        SCOPED_TRACE(id);
        QQuickItem* tile = page.tile(id);
        QQuickItem* emblem = part(tile, "emblem.0");
        ASSERT_TRUE(emblem);
        EXPECT_FALSE(descendant(tile, "emblem.1"));
        EXPECT_EQ(emblem->property("symbol").toString(), symbol);
        EXPECT_EQ(emblem->width(), 54);
        const QRectF e = sceneRect(emblem), t = sceneRect(tile);
        EXPECT_DOUBLE_EQ(e.top() - t.top(), 15);
        EXPECT_DOUBLE_EQ(t.right() - e.right(), 15);
    }

    // Tall: the main emblem on (0.5 w, 0.574 h), the second at the left and the third at the
    // right, d away, and the main one drawn over them.
    QQuickItem* tall = page.tile("section.s");
    ASSERT_TRUE(tall && tall->property("tall").toBool());
    const double cx = 0.5 * tall->width(), cy = 0.574 * tall->height();
    // Half an emblem is 27, and 8 stays free at the tile's edge: in a tile 200 wide d is 65, the
    // left centre is at 35 and the emblem starts at 8. From a width of 286 on, d stays at 108.
    const double d = std::min(0.5 * tall->width() - 27 - 8, 108.0);
    // Listed in drawing order, not by size: the main emblem is the last one, emblem.2.
    struct Expected {
        const char* name;
        const char* symbol;
        double x, size;
    } expected[] = {{"emblem.0", "hammer", cx - d, 54}, {"emblem.1", "paperclip", cx + d, 54}, {"emblem.2", "trash", cx, 102}};
    // Starts below 0, so that the first child of the parent is accepted.
    int lastIndex = -1;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        QQuickItem* emblem = part(tall, e.name);
        ASSERT_TRUE(emblem);
        EXPECT_EQ(emblem->property("symbol").toString(), e.symbol);
        EXPECT_EQ(emblem->width(), e.size);
        EXPECT_DOUBLE_EQ(emblem->x() + e.size / 2, e.x);
        EXPECT_DOUBLE_EQ(emblem->y() + e.size / 2, cy);
        // Siblings of equal z are painted in child order, so a higher index means drawn on top.
        const int at = static_cast<int>(emblem->parentItem()->childItems().indexOf(emblem));
        EXPECT_GT(at, lastIndex) << "drawn after the emblems before it";
        lastIndex = at;
    }
    EXPECT_TRUE(shown(part(tall, "detail")));
    EXPECT_FALSE(shown(part(page.tile("category.mid"), "detail"))) << "a small tile keeps its explanation for the review";
}

TEST(ResultsWindow, TheLockTileOnlyAllowsAccessAndAlwaysExplains) {
    // This window does not ask for logging. It stays open beside the logged one, and the end of
    // the test shows that its host counts the click as well.
    AppWindowFixture w(results());
    ASSERT_TRUE(w.ok());
    Page page{w};
    QQuickItem* lock = page.tile("locked");
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->property("tall").toBool());
    EXPECT_TRUE(shown(part(lock, "allowAccess")));
    EXPECT_FALSE(shown(part(lock, "review")));
    EXPECT_FALSE(shown(part(lock, "clean")));
    QQuickItem* detail = part(lock, "detail");
    EXPECT_TRUE(shown(detail)) << "even in a small rectangle";
    EXPECT_EQ(detail->property("text").toString(), "macOS shows Mail attachments only to apps with Full Disk Access.");

    // Printed when asked for, and counted either way.
    app::AppOptions logged = results();
    logged.logServices = true;
    AppWindowFixture l(logged);
    ASSERT_TRUE(l.ok());
    test::TempDir dir;
    const std::string errors = dir / "stderr";
    // Flushed before the switch, so that older output does not end up in the file.
    std::fflush(stderr);
    // Keeps a second descriptor on the real stderr, the one way back once freopen has taken the
    // stream to the file.
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_TRUE(std::freopen(errors.c_str(), "w", stderr));
    l.click(Page{l}.tile("locked") ? part(Page{l}.tile("locked"), "allowAccess") : nullptr);
    // Has to come before the descriptor is put back: text still buffered would otherwise go to the
    // real stderr and be missing from the file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(Page{l}.host()->calls("openFullDiskAccessSettings"), 1);
    // Compares the whole file, so one click has to print one line and nothing else.
    EXPECT_EQ(test::readFile(errors), "service: openFullDiskAccessSettings\n");

    w.click(part(lock, "allowAccess"));
    EXPECT_EQ(page.host()->calls("openFullDiskAccessSettings"), 1);
    EXPECT_FALSE(page.model().reviewing());
}

TEST(ResultsWindow, ReviewOpensTheReviewAtTheTilesPartOrCategory) {
    test::TempDir dir;
    const std::string file = clusterFile(dir);
    struct Row {
        const char* tile;
        const char* focused;
    } rows[] = {
        {"section.s", "big"},
        {"category.small", "small"},
        {"section.category.bare", "bare"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tile);
        AppWindowFixture w(results(Area::cleanup, file));
        ASSERT_TRUE(w.ok());
        Page page{w};
        // "mid" is the answer of no row, so the focus checked below must have been set by the
        // click.
        page.model().setFocusedCategory("mid");
        w.click(part(page.tile(r.tile), "review"));
        EXPECT_TRUE(page.model().reviewing());
        EXPECT_EQ(page.model().focusedCategory(), r.focused);
        EXPECT_TRUE(shown(w.item("ReviewView")));
        // The review takes the summary's place, so the summary must be gone, not just covered.
        EXPECT_FALSE(descendant(w.window()->contentItem(), "ResultsSummaryView"));
        // Back shows the summary again, with nothing else changed.
        w.click(part(w.item("ReviewView"), "back"));
        EXPECT_FALSE(page.model().reviewing());
        EXPECT_TRUE(shown(w.item("ResultsSummaryView")));
    }
}

TEST(ResultsWindow, TheCleanButtonShowsOnlyWithTickedItemsAndHandsOverExactlyThose) {
    AppWindowFixture w(results());
    ASSERT_TRUE(w.ok());
    Page page{w};
    QQuickItem* junk = page.tile("section.systemJunk");
    QQuickItem* duplicates = page.tile("section.category.duplicates");
    ASSERT_TRUE(junk && duplicates);

    // Duplicates are never ticked by default: only Review.
    EXPECT_TRUE(shown(part(duplicates, "review")));
    // The button exists but is hidden: part would fail if there were none.
    EXPECT_FALSE(shown(part(duplicates, "clean")));
    // A locked item ticked by hand still gives no clean.
    page.model().setSelected("/Users/sample/Library/Caches/com.spotify.client/Data", true);
    w.settle();
    // The count stays at 3 with the locked item ticked, so the text counts what would be cleaned,
    // not what is ticked.
    EXPECT_EQ(attached(part(junk, "clean"), "QQuickToolTipAttached", "text"), "Clean the 3 ticked items of this part");
    // Ticks one item, which is enough to bring up the button. The text below then uses the
    // singular.
    page.flow()->toggle("/Users/sample/Desktop/Holiday.mp4");
    w.settle();
    QQuickItem* clean = part(duplicates, "clean");
    EXPECT_TRUE(shown(clean));
    EXPECT_EQ(clean->property("text").toString(), "Clean");
    EXPECT_EQ(attached(clean, "QQuickToolTipAttached", "text"), "Clean the 1 ticked item of this part");

    // The System Junk tile hands over its three ticked, unlocked items in order.
    w.click(part(junk, "clean"));
    // The shell hears of a clean last, after its history row.
    runLoopUntil([&] { return page.host()->calls("cleaned") == 1; });
    EXPECT_EQ(page.model().phase(), ScanFlowModel::done);
    const auto cleans = page.host()->cleans();
    // The list is indexed next, so an empty one has to stop the test here.
    ASSERT_EQ(cleans.size(), 1u);
    std::vector<std::string> handed;
    for (const auto& i : cleans[0]) handed.push_back(i.path);
    // Holiday.mp4 is still ticked, but it belongs to another tile and must not be handed over. The
    // locked Spotify item is missing as well, although it was ticked by hand.
    EXPECT_EQ(handed, (std::vector<std::string>{"/Users/sample/Library/Caches/com.apple.Safari/WebKitCache",
                                                "/Users/sample/Library/Caches/com.apple.Safari/fsCachedData",
                                                "/Users/sample/Library/Developer/Xcode/DerivedData/Tidewell-abcd"}));
    EXPECT_EQ(page.host()->calls("history.append"), 1);
    EXPECT_EQ(page.host()->calls("cleaned"), 1);
    // The sample removes nothing: the three items handed over all come back with a reason, and the
    // flow still reaches its done phase.
    EXPECT_EQ(page.flow()->notRemoved().size(), 3);
    EXPECT_EQ(page.flow()->notRemoved().front().toMap()["reason"].toString(), "Skipped: This is a sample.");
}

TEST(ResultsWindow, ReturnReviewsEverythingAndStartOverAsksFirst) {
    AppWindowFixture w(results());
    ASSERT_TRUE(w.ok());
    // Keys go to the active window.
    w.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    Page page{w};
    // The page asks for the compact sidebar while it shows a result. The same property is false
    // again below, once the flow is back at its start.
    EXPECT_TRUE(w.page()->property("prefersCompactSidebar").toBool());
    // Remembered to show that Review All opens the review without moving the focus, unlike a
    // tile's button.
    const auto focus = page.model().focusedCategory();
    w.key(Qt::Key_Return);
    EXPECT_TRUE(page.model().reviewing());
    EXPECT_EQ(page.model().focusedCategory(), focus) << "neither a category nor a section";
    page.flow()->backToSummary();
    w.settle();

    w.click(w.item("startOver"));
    QQuickItem* question = w.item("confirmationMessage");
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(page.model().phase(), ScanFlowModel::review) << "nothing happens before the answer";
    // The same key opened the review a moment ago. With the question up it must not reach the
    // button behind it.
    w.key(Qt::Key_Return);
    EXPECT_FALSE(page.model().reviewing()) << "the question is modal";
    w.click(w.item("cancel"));
    // Covers the Return above as well as the cancel: neither may count as a yes.
    EXPECT_EQ(page.model().phase(), ScanFlowModel::review);
    w.click(w.item("startOver"));
    w.click(w.item("confirmStartOver"));
    EXPECT_EQ(page.model().phase(), ScanFlowModel::start);
    EXPECT_FALSE(descendant(w.window()->contentItem(), "ResultsSummaryView"));
    EXPECT_FALSE(w.page()->property("prefersCompactSidebar").toBool());

    // Scanning again finds the same result, and the summary shows once more.
    w.click(w.item("scan"));
    // The page opened with a result already there, so the count reaches 1 with this scan.
    runLoopUntil([&] { return page.host()->calls("scanned") == 1; });
    EXPECT_EQ(page.model().phase(), ScanFlowModel::review);
    w.settle();
    EXPECT_TRUE(shown(w.item("ResultsSummaryView")));
    // The counts run over the whole test, so 1 also says that opening the page and starting over
    // made no context.
    EXPECT_EQ(page.host()->calls("makeContext"), 1);
    EXPECT_EQ(page.host()->calls("scanned"), 1);
}

TEST(ResultsWindow, TheProtectionAreaCountsItemsAndAResultWithoutCategoriesIsEmpty) {
    AppWindowFixture w(results(Area::protection));
    ASSERT_TRUE(w.ok());
    // In this area the tile's title gives the number of items after the part's name.
    EXPECT_EQ(part(Page{w}.tile("section.systemJunk"), "title")->property("text").toString(), "System Junk: 6 items");

    test::TempDir dir;
    const std::string file = dir / "empty.json";
    // A valid file with no categories, which is a result with nothing in it and not a failure to
    // read one.
    test::writeFile(file, R"({"categories": []})");
    AppWindowFixture e(results(Area::cleanup, file));
    ASSERT_TRUE(e.ok());
    EXPECT_TRUE(shown(e.item("EmptyResultView")));
    EXPECT_EQ(part(e.item("EmptyResultView"), "emptyTitle")->property("text").toString(), "Nothing to clean");
}

}  // namespace
}  // namespace kiv
