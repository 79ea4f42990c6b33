// The flow screen in the app's own window: the flow page over a model whose scan and clean wait
// for the test, pressed through QTest, each phase's screen read from the item tree and its pixels.
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DesignSystemQml/AccessibilityState.h"
#include "DesignSystemQml/OrbTypes.h"
#include "FlowPage.h"
#include "Items.h"
#include "ScanFlowModelObject.h"
#include "ScanFlowUI/Flow.h"
#include "ScanFlowUI/FlowScreen.h"
#include "ScanFlowUI/ResultsSummary.h"
#include "WindowTestSupport.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::descendant;
using test::part;
using test::shown;
using test::text;
using test::advanceAnimations;

// Reads what a screen reader would be told, from the Accessible object attached to the item.
QString accessible(const QQuickItem* item, const char* property) {
    return test::attached(item, "QQuickAccessibleAttached", property);
}

// Has no confirmation and no links; a test that needs them adds them to its own copy.
ScanFlowScreen cleanupScreen() {
    ScanFlowScreen s;
    s.start = {"archivebox", "Cleanup", "Finds caches and logs.", "Scan",
               {{"archivebox", "Caches"}, {"doc.text", "Logs"}}, {"Fast", "Safe"}};
    s.cleanTitle = "Clean";
    s.reviewAllTitle = "Review All";
    return s;
}

// A flow page over the fakes of `Flow`: the model's jobs run when the test runs its scheduler.
class FlowWindowTest : public testing::Test, public test::Flow {
protected:
    // Raised by callbacks that tests pass to the flow, so a test can tell that a press got
    // through, and how often.
    int settingsOpened = 0;
    int linksRun = 0;

    // Opens a window on a new model that takes the place of the fixture's, so each call begins at
    // the start screen. Tests check ok() on what comes back, as a window that failed is returned
    // too.
    std::unique_ptr<AppWindowFixture> open(ScanFlowScreen screen = cleanupScreen(), bool fullDiskAccess = true,
                                           std::optional<std::string> appearance = std::nullopt, bool reduceMotion = false) {
        FeatureServices s = services();
        s.hasFullDiskAccess = [fullDiskAccess] { return fullDiskAccess; };
        s.openFullDiskAccessSettings = [this] { ++settingsOpened; };
        // The functions below take `scanner` and `cleaner` by value at this moment. A test that
        // scans in several windows must therefore put a new HeldScan into `scanner` before it
        // opens the next one.
        model = ScanFlowModel::make(
            Area::cleanup, std::nullopt, std::move(s),
            [sc = scanner](const ScanContext& c, const ProgressCallback& p, CancellationFlag& f) { return sc->run(c, {}, p, f); },
            [cl = cleaner](const ItemsToClean& items, const ProgressCallback& p, CancellationFlag& f) {
                return cl->run(std::nullopt, items.copy(), p, f);
            },
            main, main->clock());
        liveModel = model.get();
        app::AppOptions o;
        o.page = "flow";
        o.appearance = appearance;
        o.size = Size{1200, 720};
        o.reduceMotion = reduceMotion;
        auto w = std::make_unique<AppWindowFixture>(o, std::make_unique<app::FlowPageHost>(model, std::move(screen)));
        if (w->ok()) {
            // Keys go to the active window.
            w->window()->requestActivate();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w->window()));
        }
        return w;
    }

    // Runs the jobs the model posted and lets the window catch up.
    void settle(AppWindowFixture& w) {
        // The model's jobs run first, because they change what the window then has to show.
        main->runDue();
        w.settle();
    }
    // A key, once the screens the flow left are gone: the app's event loop drops them before any
    // key comes, and their shortcuts would make the key ambiguous.
    static void key(AppWindowFixture& w, Qt::Key k) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.key(k);
    }
    // Like settle, but moves the model's clock on first, which the tests do to see progress they
    // have just reported.
    void settleAfter(AppWindowFixture& w, Seconds s) {
        main->advance(s);
        w.settle();
    }

    // The screen on show and its name in the flow.
    static QQuickItem* screen(AppWindowFixture& w) {
        // Gives the item shown right now. A change of phase puts another one in its place, so
        // tests call this again after each change instead of keeping the pointer.
        return w.item("screen")->property("item").value<QQuickItem*>();
    }
    static QString screenName(AppWindowFixture& w) {
        return qobject_cast<qml::ScanFlowModelObject*>(w.page()->property("flow").value<QObject*>())->screen();
    }

    // Scans and hands the window `r` as the result.
    void scanTo(AppWindowFixture& w, ScanResult r) {
        w.click(w.item("inlineOrb"));
        auto call = nextScan();
        call->finish(std::move(r));
        // A failed ASSERT returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(main->awaitPost());
        settle(w);
    }

    // Cleans what is ticked, through the first tile's clean button, and ends the clean with `report`.
    void cleanTo(AppWindowFixture& w, const std::function<CleanReport(const std::vector<ScanItem>&)>& report) {
        // Worked out from the same result as the window's tiles, to learn the id that the first
        // tile's item is named after.
        const auto tiles = resultsSummary::tiles(model->result(), model->area());
        w.click(part(w.item(QString::fromStdString("TileView." + tiles.front().id)), "clean"));
        auto call = nextClean();
        // `report` gets the items that were really handed to the clean, so a test can give each
        // one its own outcome.
        finishClean(call, report(call->items));
        w.settle();
    }

    // The accessibility state is shared by the whole process; without this, one test's Reduce
    // Motion would carry over into the next.
    void TearDown() override { qml::AccessibilityState::shared().setReduceMotion(false); }
};

CleanReport allRemoved(const std::vector<ScanItem>& items) {
    CleanReport r;
    for (const auto& i : items) r.results.push_back(test::removed(i));
    return r;
}

// With KIV_FLOW_GRABS set, the grabs go there as PNGs, to be looked at.
void keep(const QImage& grab, const char* name) {
    // Without the variable nothing is written, and the tests check the same things.
    if (const char* dir = std::getenv("KIV_FLOW_GRABS")) grab.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

TEST_F(FlowWindowTest, TheStartScreenOffersFullDiskAccessOnlyWithoutItAndScansEitherWay) {
    for (bool access : {true, false}) {
        SCOPED_TRACE(access);
        auto w = open(cleanupScreen(), access);
        ASSERT_TRUE(w->ok());
        EXPECT_EQ(screenName(*w), "start");
        EXPECT_EQ(text(w->item("heroTitle")), "Cleanup");
        EXPECT_EQ(text(w->item("heroSubtitle")), "Finds caches and logs.");
        EXPECT_FALSE(w->page()->property("prefersCompactSidebar").toBool());
        QQuickItem* button = part(w->page(), "fullDiskAccess");
        ASSERT_TRUE(button);
        // The button is in the item tree with and without access, so its visibility is compared
        // and not its presence. The parent counts too, as it may be the one that hides it.
        EXPECT_EQ(shown(button) && shown(button->parentItem()), !access);
        if (!access) {
            EXPECT_EQ(text(button), "Allow Full Disk Access to find everything");
            w->click(button);
            // Only the second pass, without access, presses the button, so the count over both
            // passes is 1.
            EXPECT_EQ(settingsOpened, 1);
        }
        w->click(w->item("inlineOrb"));
        EXPECT_TRUE(nextScan());
        settle(*w);
        EXPECT_EQ(screenName(*w), "scanning");
        EXPECT_TRUE(w->page()->property("prefersCompactSidebar").toBool());
        // Ends the scan that is still held before its scanner is replaced.
        scanner->releaseAll();
        ASSERT_TRUE(main->awaitPost());
        // Count and scanner are renewed together, before the next open() binds a model to the
        // scanner.
        scanCalls = 0;
        scanner = std::make_shared<test::HeldScan>();
    }
}

TEST_F(FlowWindowTest, StartRowsAreTheFirstFourFeaturesOrTheCheckmarkedPoints) {
    // With six features the first four are the rows and the points become the orb's help. Without
    // features the two points are the rows, marked "checkmark", and the help is empty.
    struct Case {
        const char* name;
        std::vector<StartText::Feature> features;
        std::vector<std::string> titles;
        std::string symbol0;
        QString help;
    } cases[] = {
        {"six features",
         {{"archivebox", "A"}, {"doc", "B"}, {"trash", "C"}, {"clock", "D"}, {"hammer", "E"}, {"paperclip", "F"}},
         {"A", "B", "C", "D"}, "archivebox", "Fast. Safe"},
        {"no features", {}, {"Fast", "Safe"}, "checkmark", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanFlowScreen s = cleanupScreen();
        s.start.features = c.features;
        // The second row gets the link in both cases: "B" in the first, "Safe" in the second.
        s.startLinks[c.titles[1]] = [this] { ++linksRun; };
        linksRun = 0;
        auto w = open(s);
        ASSERT_TRUE(w->ok());
        QQuickItem* start = screen(*w);
        // Goes past the rows expected, so that a surplus one is noticed: indexes 4 and 5 in the
        // first case, 2 to 5 in the second.
        for (std::size_t i = 0; i < 6; ++i) {
            QQuickItem* row = descendant(start, QString("featureRow.%1").arg(i));
            if (i >= c.titles.size()) {
                EXPECT_FALSE(row) << i;
                continue;
            }
            ASSERT_TRUE(row) << i;
            EXPECT_EQ(row->property("title").toString().toStdString(), c.titles[i]);
            // Only the row with a link is a button.
            EXPECT_EQ(row->property("hasAction").toBool(), i == 1) << i;
        }
        EXPECT_EQ(part(start, "featureRow.0")->property("symbol").toString().toStdString(), c.symbol0);
        EXPECT_EQ(w->item("orb")->property("help").toString(), c.help);
        // Pressing a row without a link must run nothing, so the count is still 0 before the
        // second row makes it 1.
        w->click(part(start, "featureRow.0"));
        EXPECT_EQ(linksRun, 0);
        w->click(part(start, "featureRow.1"));
        EXPECT_EQ(linksRun, 1);
    }
}

TEST_F(FlowWindowTest, TheWorkingScreenShowsProgressAndStopsByClickOrEscape) {
    auto w = open();
    ASSERT_TRUE(w->ok());
    // Both passes use the same window; the second relies on the first having ended at the start
    // screen.
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey);
        w->click(w->item("inlineOrb"));
        auto call = nextScan();
        settle(*w);
        QQuickItem* working = screen(*w);
        ASSERT_TRUE(working);
        EXPECT_EQ(working->objectName(), "WorkingView");

        // Nothing found and no path: the start screen's subtitle; no fraction: a turning ring.
        call->progress({"Looking", std::nullopt, std::nullopt, 0, 0});
        settleAfter(*w, Seconds(0.1));
        EXPECT_EQ(text(part(working, "heading")), "Looking…");
        EXPECT_EQ(text(part(working, "detail")), "Finds caches and logs.");
        EXPECT_TRUE(part(working, "orb")->property("ring").value<qml::OrbRingValue>().turning());
        EXPECT_EQ(accessible(working, "name"), "Looking…");
        EXPECT_EQ(accessible(working, "description"), "Finds caches and logs.");

        // A path is the detail, on one line cut in the middle; a fraction fills the ring.
        call->progress({"Done", "/home/u/Library/Caches/com.example.app", 0.456, 3, 300});
        settleAfter(*w, Seconds(0.1));
        QQuickItem* detail = part(working, "detail");
        // The message "Done" doesn't become a heading in the way "Looking" did; the general
        // "Scanning…" stands there instead.
        EXPECT_EQ(text(part(working, "heading")), "Scanning…");
        EXPECT_EQ(text(detail), "/home/u/Library/Caches/com.example.app");
        EXPECT_EQ(detail->property("elide").toInt(), Qt::ElideMiddle);
        EXPECT_EQ(detail->property("maximumLineCount").toInt(), 1);
        const auto ring = part(working, "orb")->property("ring").value<qml::OrbRingValue>();
        EXPECT_TRUE(ring.hasFraction());
        // 0.456 is shown as whole percents, 0.46 on the ring, and 46 in the spoken description,
        // which now gives the percentage and not the path.
        EXPECT_DOUBLE_EQ(ring.fraction(), 0.46);
        EXPECT_EQ(accessible(working, "description"), "46 percent");

        if (byKey) key(*w, Qt::Key_Escape);
        else w->click(w->item("inlineOrb"));
        // A click or Escape only raises the scan's cancel flag. The flow is back at the start once
        // the scan itself has ended, which the test does with stop().
        EXPECT_TRUE(call->flag->isCancelled());
        call->stop();
        ASSERT_TRUE(main->awaitPost());
        settle(*w);
        EXPECT_EQ(screenName(*w), "start");
    }
}

TEST_F(FlowWindowTest, EachPhaseShowsItsScreen) {
    auto w = open();
    ASSERT_TRUE(w->ok());
    scanTo(*w, test::sample());
    EXPECT_EQ(screen(*w)->objectName(), "ResultsSummaryView");
    // The screen sets no title for its results, so the default one is expected.
    EXPECT_EQ(text(part(w->item("header"), "title")).toStdString(), flowScreen::defaultResultsTitle(test::sample()));
    w->click(w->item("reviewAll"));
    EXPECT_EQ(screen(*w)->objectName(), "ReviewView");
    w->click(part(w->item("ReviewView"), "back"));
    EXPECT_EQ(screen(*w)->objectName(), "ResultsSummaryView");

    // A failed scan: the message as it came; Try Again scans, Back goes to the start.
    w->click(w->item("startOver"));
    // Starting over asks first; only the second press leaves the results.
    w->click(w->item("confirmStartOver"));
    EXPECT_EQ(screenName(*w), "start");
    w->click(w->item("inlineOrb"));
    nextScan()->fail("The disk went away.");
    ASSERT_TRUE(main->awaitPost());
    settle(*w);
    QQuickItem* failure = screen(*w);
    EXPECT_EQ(failure->objectName(), "FailureView");
    EXPECT_EQ(text(part(failure, "message")), "The scan stopped: The disk went away.");
    EXPECT_TRUE(w->page()->property("prefersCompactSidebar").toBool());
    w->click(part(failure, "tryAgain"));
    // Fails with other words than before, so the message read below can't be the one of the first
    // failure.
    nextScan()->fail("Again.");
    ASSERT_TRUE(main->awaitPost());
    settle(*w);
    EXPECT_EQ(text(part(screen(*w), "message")), "The scan stopped: Again.");
    w->click(part(screen(*w), "back"));
    EXPECT_EQ(screenName(*w), "start");

    // An empty result: "Back" closes the review panel, then "Done" goes to the start.
    scanTo(*w, test::result({}));
    // Set on the model itself, to get the empty screen with the review open, where its button says
    // "Back".
    model->setReviewing(true);
    settle(*w);
    QQuickItem* empty = screen(*w);
    EXPECT_EQ(empty->objectName(), "EmptyResultView");
    EXPECT_EQ(text(part(empty, "emptyTitle")), "Nothing to clean");
    EXPECT_EQ(text(part(empty, "emptyMessage")), "Your Mac has nothing here to remove right now.");
    EXPECT_EQ(text(part(empty, "back")), "Back");
    // Gives the new screen time to finish its fade before the picture is taken.
    advanceAnimations(300);
    keep(w->grab(), "empty");
    w->click(part(empty, "back"));
    EXPECT_FALSE(model->reviewing());
    // The screen is looked up again after the press. Only now, with the review closed, does the
    // button say "Done" and lead to the start.
    EXPECT_EQ(text(part(screen(*w), "back")), "Done");
    key(*w, Qt::Key_Return);
    EXPECT_EQ(screenName(*w), "start");
}

TEST_F(FlowWindowTest, AQuestionHoldsTheCleanUntilTheDestructiveButton) {
    ScanFlowScreen s = cleanupScreen();
    // Has a question as soon as there is something to clean, so even the single ticked item of the
    // first tile is held back.
    s.confirmation = [](const std::vector<ScanItem>& items) -> std::optional<std::string> {
        if (items.empty()) return std::nullopt;
        return "Remove " + std::to_string(items.size()) + " item?";
    };
    auto w = open(s);
    ASSERT_TRUE(w->ok());
    scanTo(*w, test::sample());
    const auto tiles = resultsSummary::tiles(model->result(), model->area());
    // Found once and pressed in every pass and once more after them, which relies on the summary
    // staying the same screen when a question is dismissed.
    QQuickItem* clean = part(w->item(QString::fromStdString("TileView." + tiles.front().id)), "clean");

    // Cancel, Escape and a click outside all leave the summary as it was, nothing cleaned.
    for (const char* dismissal : {"cancel", "escape", "outside"}) {
        SCOPED_TRACE(dismissal);
        w->click(clean);
        QQuickItem* dialog = w->item("questionTitle");
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(shown(dialog));
        EXPECT_EQ(text(dialog), "Remove 1 item?");
        EXPECT_EQ(text(w->item("confirmClean")), "Clean");
        // The last of the three ways presses near the left edge of the screen, away from the
        // dialog.
        if (std::string(dismissal) == "cancel") w->click(w->item("cancelClean"));
        else if (std::string(dismissal) == "escape") key(*w, Qt::Key_Escape);
        else w->click(w->item("screen"), QPointF(5, 300));
        // Lets the dialog finish closing, as its visibility is checked next.
        advanceAnimations(500);
        EXPECT_EQ(w->page()->property("flow").value<QObject*>()->property("question").toString(), "");
        // Looks at visibility, since the dialog's items can stay in the tree after it has closed.
        EXPECT_FALSE(shown(w->item("questionTitle")));
        EXPECT_EQ(cleaner->count(), 0u);
        EXPECT_EQ(screenName(*w), "summary");
    }
    w->click(clean);
    w->click(w->item("confirmClean"));
    auto call = nextClean();
    // One item goes, as the question said, though the sample holds more: only what is ticked in
    // the first tile.
    ASSERT_EQ(call->items.size(), 1u);
    EXPECT_EQ(call->items[0].path, "/c/a");
    finishClean(call, allRemoved(call->items));
    w->settle();
    EXPECT_EQ(screenName(*w), "done");
}

TEST_F(FlowWindowTest, WithoutAQuestionTheCleanStartsAtOnce) {
    auto w = open();
    ASSERT_TRUE(w->ok());
    scanTo(*w, test::sample());
    const auto tiles = resultsSummary::tiles(model->result(), model->area());
    w->click(part(w->item(QString::fromStdString("TileView." + tiles.front().id)), "clean"));
    auto call = nextClean();
    settle(*w);
    EXPECT_EQ(screenName(*w), "cleaning");
    EXPECT_EQ(text(part(screen(*w), "heading")), "Removing…");
    // Ends the held clean, so that it isn't still waiting when the test is over.
    finishClean(call, allRemoved(call->items));
}

TEST_F(FlowWindowTest, TheDoneScreenListsWhatWasNotRemoved) {
    // 250 items, 250 problems: 200 rows, the gold mark, and "Back to the Results" while items remain.
    std::vector<std::int64_t> sizes(250, 10);
    ScanCategory big = test::grouped("big", {sizes});
    // Safe items are ticked from the start, so the clean gets all 250 of them.
    for (auto& i : big.groups[0].items) i.safety = SafetyLevel::safe;
    auto w = open();
    ASSERT_TRUE(w->ok());
    scanTo(*w, test::result({big}));
    cleanTo(*w, [](const std::vector<ScanItem>& items) {
        CleanReport r;
        for (const auto& i : items) r.results.push_back({i, ItemOutcome::failed("busy")});
        return r;
    });
    QQuickItem* done = screen(*w);
    ASSERT_EQ(done->objectName(), "DoneView");
    EXPECT_EQ(text(part(done, "headline")), "Nothing was removed");
    EXPECT_EQ(text(part(done, "detail")), "0 items removed.");
    EXPECT_TRUE(shown(part(done, "notRemoved")));
    // Rows count from 0, so 199 is the last of the 200 shown, and the other 50 problems have no
    // row.
    EXPECT_TRUE(descendant(done, "notRemoved.199"));
    EXPECT_FALSE(descendant(done, "notRemoved.200"));
    EXPECT_EQ(text(part(part(done, "notRemoved.0"), "reason")), "busy");
    // The height of the list is bounded, however many rows it has.
    EXPECT_LE(part(done, "notRemovedList")->height(), 160);
    EXPECT_TRUE(shown(part(done, "backToResults")));
    EXPECT_TRUE(w->page()->property("prefersCompactSidebar").toBool());
    // The new screen fades in.
    advanceAnimations(300);
    const QImage grab = w->grab();
    keep(grab, "done-problems");
    // Inside the disc, beside the mark cut out of its middle.
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, part(done, "icon"), QPointF(12, 32)), QColor(0xF5A623), 24);
    w->click(part(done, "backToResults"));
    EXPECT_EQ(screenName(*w), "summary");

    // Everything removed: the white check, no list, no way back, and Return presses Done.
    cleanTo(*w, allRemoved);
    done = screen(*w);
    EXPECT_EQ(text(part(done, "detail")), "250 items removed.");
    EXPECT_FALSE(shown(part(done, "notRemoved")));
    EXPECT_FALSE(shown(part(done, "backToResults")));
    advanceAnimations(300);
    const QImage clean = w->grab();
    keep(clean, "done");
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(clean, part(done, "icon"), QPointF(12, 32)), QColor(Qt::white), 24);
    key(*w, Qt::Key_Return);
    EXPECT_EQ(screenName(*w), "start");
}

TEST_F(FlowWindowTest, UnderReduceMotionAPhaseChangeIsCompleteInTheNextFrame) {
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        auto w = open();
        ASSERT_TRUE(w->ok());
        // Set after open(), which passes its own reduceMotion, false here, on to the window.
        qml::AccessibilityState::shared().setReduceMotion(reduce);
        w->click(w->item("inlineOrb"));
        auto call = nextScan();
        settle(*w);
        // Just one frame goes by: with motion the fade must still be under way, and under Reduce
        // Motion the screen must already be fully opaque.
        advanceAnimations(test::animationFrame);
        QQuickItem* working = screen(*w);
        ASSERT_EQ(working->objectName(), "WorkingView");
        if (reduce) EXPECT_EQ(working->opacity(), 1);
        else EXPECT_LT(working->opacity(), 1);
        // The emblem floats only with motion; under Reduce Motion it stands raised.
        QQuickItem* emblem = part(working, "emblem");
        const double before = working->property("lift").toDouble();
        // Long enough for the fade to end either way, and for `lift` to have moved from its
        // earlier value when motion is on.
        advanceAnimations(1200);
        EXPECT_EQ(working->opacity(), 1);
        if (reduce) EXPECT_EQ(working->property("lift").toDouble(), before);
        else EXPECT_GT(working->property("lift").toDouble(), before);
        EXPECT_TRUE(emblem);
        call->stop();
        ASSERT_TRUE(main->awaitPost());
        settle(*w);
        // The next pass opens a new window, whose model must get a scanner that hasn't been used.
        scanCalls = 0;
        scanner = std::make_shared<test::HeldScan>();
    }
}

TEST_F(FlowWindowTest, ScreensLookRightInBothAppearances) {
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        // Opened without full disk access, and with Reduce Motion, so that a grab right after a
        // change of phase shows the finished screen and not a fade.
        auto w = open(cleanupScreen(), false, appearance, true);
        ASSERT_TRUE(w->ok());
        const std::string a = appearance;
        keep(w->grab(), ("start-" + a).c_str());
        w->click(w->item("inlineOrb"));
        auto call = nextScan();
        call->progress({"Looking in caches", "~/Library/Caches", 0.25, 12, 4096});
        settleAfter(*w, Seconds(0.1));
        const QImage working = w->grab();
        keep(working, ("working-" + a).c_str());
        // The heading is drawn white on the backdrop.
        EXPECT_GT(part(screen(*w), "heading")->width(), 0);
        call->fail("The scan could not read the home folder.");
        ASSERT_TRUE(main->awaitPost());
        settle(*w);
        const QImage failure = w->grab();
        keep(failure, ("failure-" + a).c_str());
        // The failure's icon has the same gold as the Done screen's mark for problems, and must
        // have it in light and in dark.
        EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(failure, part(screen(*w), "icon"), QPointF(12, 44)), QColor(0xF5A623), 24);
        scanCalls = 0;
        scanner = std::make_shared<test::HeldScan>();
    }
}

}  // namespace
}  // namespace kiv
