// The main window in the test's own process over an object graph of a temporary home: the
// onboarding gate, the sidebar and its looks, the compact sidebar, the sheets, the rule pack's
// banner and the floating orb's panel, driven by clicks and keys and checked in the item tree and
// the pixels.
#include "KivTidewell/AppEnvironment.h"

#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "AppDelegate.h"
#include "AppEnvironmentObject.h"
#include "EventLoop.h"
#include "FloatingOrbWindow.h"
#include "MainHome.h"
#include "MainWindowModel.h"
#include "MenuBarExtra.h"
#include "PageHosts.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/URLOpener.h"
#include "RulesKit/RuleSigning.h"
#include "ScanFlowUIQml/QtScheduler.h"
#include "TestSupport/TestSupport.h"
#include "WindowTestSupport.h"
#include "kiv/BuildSettings.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::MainHome;
using test::mainHost;
using test::mainPage;
using test::modelOf;
using test::sheet;
using test::shown;

// Gives the object name under which an area's sidebar row is found in the item tree. It is built
// from the raw value and not the title, so a reworded title leaves the lookups working. Only the
// data pointer is passed on, so the raw value has to end in a null byte.
QString rowName(Area a) { return QStringLiteral("SidebarRow.") + QString::fromUtf8(area::rawValue(a).data()); }

TEST(MainWindow, AFreshHomeShowsTheOnboardingUntilItsLastPageAndThenTheSheetAskedFor) {
    MainHome home(false);
    // Stored before the graph is made, so the onboarding opens on this page. A single click on the
    // primary button from here completes it.
    home.setting("onboardingPage", 2);
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.window()->objectName(), "main");
    EXPECT_EQ(w.window()->title(), "Kiv Tidewell");
    EXPECT_TRUE(w.window()->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(w.window()->minimumSize(), QSize(900, 620));
    EXPECT_EQ(w.window()->size(), QSize(1200, 720));
    // The two loaders take turns: while the onboarding is active the main layout is not, and the
    // click further down swaps them.
    EXPECT_TRUE(w.item("onboarding")->property("active").toBool());
    EXPECT_FALSE(w.item("mainLayoutLoader")->property("active").toBool());

    // Both sheets are asked for while the onboarding covers the window. Neither may open yet, but
    // the history request has to be kept, as the end of the test expects its sheet without asking
    // again.
    graph->setShowHistory(true);
    graph->setShowWhatsNew(true);
    w.settle();
    EXPECT_FALSE(w.window()->findChild<QObject*>("historySheet")) << "no sheet over the onboarding";
    EXPECT_FALSE(w.window()->findChild<QObject*>("whatsNewSheet"));
    // Withdrawn before the onboarding ends, so that history is the one request still waiting when
    // the main layout appears.
    graph->setShowWhatsNew(false);
    w.click(w.item("onboardingPrimary"));
    EXPECT_TRUE(graph->settings().hasCompletedOnboarding.value());
    EXPECT_TRUE(shown(w.item("Sidebar")));
    QObject* history = sheet(w, "historySheet");
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->property("visible").toBool());
}

TEST(MainWindow, EachRowSelectsItsAreaAndNoSelectionIsSmartScan) {
    MainHome home;
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    for (Area a : graph->visibleAreas()) {
        SCOPED_TRACE(std::string(area::rawValue(a)));
        w.click(w.item(rowName(a)));
        EXPECT_EQ(graph->selectedArea(), a);
        // Smart Scan, Cleanup and Files show their own screens, the others their places.
        const bool ownScreen = a == Area::smartScan || a == Area::cleanup || a == Area::files;
        // Which item holds the heading depends on the area: Cleanup is read from heroTitle, Speed
        // from placeTitle. Both must show the same title that the area itself reports.
        EXPECT_EQ(w.item(ownScreen ? "heroTitle" : "placeTitle")->property("text").toString().toStdString(),
                  area::title(a));
        EXPECT_EQ(test::attached(w.item(rowName(a)), "QQuickAccessibleAttached", "selected"), "true");
    }
    // The loop has left the last visible area selected. Clearing the selection must therefore
    // change both the heading and the row marked as selected back to Smart Scan.
    graph->setSelectedArea(std::nullopt);
    w.settle();
    EXPECT_EQ(w.item("heroTitle")->property("text").toString(), "Smart Scan");
    EXPECT_EQ(test::attached(w.item(rowName(Area::smartScan)), "QQuickAccessibleAttached", "selected"), "true");
    // Set on the graph and not by a click. The detail empties for this area while the sidebar
    // stays in place.
    graph->setSelectedArea(Area::menuBar);
    w.settle();
    EXPECT_FALSE(shown(w.item("placeContent"))) << "the menu bar's detail is empty";
    EXPECT_TRUE(shown(w.item("Sidebar")));
    EXPECT_EQ(test::attached(w.item("Sidebar"), "QQuickAccessibleAttached", "name"), "Areas");
}

TEST(MainWindow, RowsShrinkWithTheWindowAndSwitchedOffAreasLeaveNoGap) {
    MainHome home;
    home.rules(R"("switches": {"area.cloud": false, "area.assistant": false, "area.tools": false})");
    auto graph = home.environment();
    // The arithmetic below rests on seven rows, so the test stops here if the switches give
    // another count.
    ASSERT_EQ(graph->visibleAreas().size(), 7u);
    AppWindowFixture w(mainPage(false, Size{1200, 400}), mainHost(graph));
    ASSERT_TRUE(w.ok());
    QQuickItem* main = w.item("mainGroup");
    EXPECT_EQ(main->y(), 67);
    EXPECT_EQ(w.item("bottomGroup")->height(), 0) << "an empty bottom group";
    // A switched-off area has no row item at all, not merely a hidden one. That is why findChild
    // is used here and null is the expected answer.
    EXPECT_EQ(w.window()->findChild<QQuickItem*>(rowName(Area::cloud)), nullptr);

    // Seven rows: 50/10 from 107 + 60 × 7, 40/8 at 107 + 48 × 7, 35/7 at 107 + 30 × 7.
    const struct {
        // The window opens 400 high, so the first entry makes it grow and the next two make it
        // shrink. The row size has to follow the height both ways.
        int height;
        double row, gap;
    } sizes[] = {{527, 50, 10}, {443, 40, 8}, {317, 35, 7}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.height);
        w.window()->resize(1200, s.height);
        // The server answers the resize in its own time.
        runLoopUntil([&] { return w.item("Sidebar")->height() == s.height; });
        w.settle();
        QQuickItem* first = w.item(rowName(Area::smartScan));
        QQuickItem* second = w.item(rowName(Area::cleanup));
        QQuickItem* last = w.item(rowName(Area::storageMap));
        EXPECT_EQ(first->height(), s.row);
        // The distance from one row to the next is 60, 48 and then 42. The seventh row must start
        // six such steps down, at 360, 288 and 252; a place kept for a switched-off area in
        // between would push it further.
        EXPECT_EQ(second->y() - first->y(), s.row + s.gap);
        // Files then Storage Map: the switched-off Cloud was last, so the column simply ends.
        EXPECT_EQ(last->y(), 6 * (s.row + s.gap));
    }
}

TEST(MainWindow, TheSidebarsLooksHoverSelectionSymbolAndHairline) {
    MainHome home;
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    // The pointer is moved off the rows first, because a hovered row is tinted and would spoil the
    // plain sample.
    w.hoverAway();
    QQuickItem* selected = w.item(rowName(Area::smartScan));
    QQuickItem* plain = w.item(rowName(Area::speed));
    QImage grab = w.grab();
    // Half the selected row's height serves as the sampling height in both rows, which relies on
    // their being equally tall.
    const int y = static_cast<int>(selected->height() / 2);
    // The selected fill is lighter than the backdrop beside it, and brighter at its leading edge.
    const QColor leading = AppWindowFixture::pixel(grab, selected, QPointF(8, y));
    const QColor trailing = AppWindowFixture::pixel(grab, selected, QPointF(selected->width() - 8, y));
    // The same spot in an unselected row. It is the baseline for the selected fill and, later, for
    // the hover tint.
    const QColor bare = AppWindowFixture::pixel(grab, plain, QPointF(8, y));
    EXPECT_GT(leading.lightness(), bare.lightness() + 10);
    EXPECT_GT(leading.lightness(), trailing.lightness());

    // The pointer goes to the far end of the row while the colour is read at x 8, so the tint has
    // to cover the whole row and not just the area around the pointer.
    w.hover(plain, QPointF(plain->width() - 10, y));
    // An image is a snapshot, so each change of hover needs a new grab before its pixels are read.
    grab = w.grab();
    const QColor hovered = AppWindowFixture::pixel(grab, plain, QPointF(8, y));
    EXPECT_GT(hovered.lightness(), bare.lightness()) << "white at 6 % under the pointer";
    // Hovering over the selected row must add nothing: its leading edge has to match the colour
    // taken without the pointer, within 2.
    w.hover(selected, QPointF(selected->width() - 10, y));
    grab = w.grab();
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, selected, QPointF(8, y)), leading, 2);

    // The selected symbol takes the accent's tint; the others stay near white.
    w.hoverAway();
    grab = w.grab();
    // Finds the strongest blue cast among the bright pixels of a 16 by 16 square in the symbol. A
    // pixel of 180, 200, 240 has lightness 210 and counts as 60, while pure white counts as 0. The
    // lambda reads the current grab by reference.
    auto tint = [&](QQuickItem* row) {
        QQuickItem* mark = test::child(row, "symbol");
        int most = 0;
        for (int dy = 4; dy < 20; ++dy)
            for (int dx = 4; dx < 20; ++dx) {
                const QColor c = AppWindowFixture::pixel(grab, mark, QPointF(dx, dy));
                // The lightness limit keeps dark backdrop between the strokes out of the result. A
                // pixel of 20, 30, 70 has a blue excess of 50 but a lightness of only 45, so it is
                // skipped.
                if (c.lightness() > 150) most = std::max(most, c.blue() - c.red());
            }
        return most;
    };
    EXPECT_GT(tint(selected), tint(plain) + 20);

    // The hairline: clear near the top, brightest a little above the middle.
    // Beside it is the sidebar's own backdrop, clear of the rows.
    QQuickItem* hairline = w.item("SidebarHairline");
    QQuickItem* sidebar = w.item("Sidebar");
    // The line is compared with the backdrop at the same height, not with a fixed colour, so
    // shading along the sidebar does not matter. Using one value for both items needs their tops
    // to be level.
    auto line = [&](double at) { return AppWindowFixture::pixel(grab, hairline, QPointF(0, at)).lightness(); };
    auto beside = [&](double at) { return AppWindowFixture::pixel(grab, sidebar, QPointF(sidebar->width() - 4, at)).lightness(); };
    const double peak = hairline->height() * 0.44;
    EXPECT_GT(line(peak), beside(peak) + 10);
    EXPECT_LT(std::abs(line(20) - beside(20)), 3);
    // The picture is written only when the variable names a folder, and the result of saving does
    // not affect the test.
    if (const char* dir = std::getenv("KIV_SCREENSHOTS")) grab.save(QString::fromUtf8(dir) + "/main-full.png");
}

// A screen that asks for the compact sidebar, made inside the detail.
QQuickItem* compactVoter(AppWindowFixture& w) {
    // The component uses the app's own engine, so the design system import resolves as it does for
    // real screens. The source comes from the string; the address serves as its base and needs no
    // file behind it.
    QQmlComponent component(&w.app()->engine());
    component.setData("import QtQuick\nimport Kiv.DesignSystem\nItem { FlowChrome.prefersCompactSidebar: true }",
                      QUrl(QStringLiteral("qrc:/test/compact.qml")));
    // Created in the context of the detail. The caller owns the result and must give it a visual
    // parent. A failed creation, or an object that is no item, comes back as null.
    auto* item = qobject_cast<QQuickItem*>(component.create(qmlContext(w.item("detail"))));
    return item;
}

TEST(MainWindow, TheCompactSidebarNarrowsHidesTheCornerAndMovesTheOrb) {
    // With reduced motion the final sizes must be there after settling alone. Without it the
    // animations are first moved on by 400 milliseconds, both when narrowing and when widening.
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        MainHome home;
        // A banner is needed so that there is something in the corner for the compact sidebar to
        // hide.
        home.rules(R"("announcements": [{"id": "n", "kind": "news", "title": "News", "body": "Read."}])");
        auto graph = home.environment();
        AppWindowFixture w(mainPage(reduceMotion), mainHost(graph));
        ASSERT_TRUE(w.ok());
        graph->floatingOrb().setSpec(FloatingOrb::Spec{"Scan", "", AreaTheme::brand, true, FloatingOrb::None{}, "o", [] {}});
        w.settle();
        auto* orbWindow = modelOf(w)->orbWindow();
        ASSERT_TRUE(orbWindow && orbWindow->panel()->isVisible());
        // The panel's place beside the full sidebar, against which both the shift and the return
        // are measured.
        const int fullX = orbWindow->panel()->x();
        EXPECT_TRUE(shown(w.item("AnnouncementBanner")));

        // The pointer owns the voter, and being declared after the window it is destroyed before
        // it, even if an assertion ends the test early.
        std::unique_ptr<QQuickItem> voter(compactVoter(w));
        ASSERT_TRUE(voter);
        // This sets the visual parent only, so deleting the item stays with the pointer above.
        voter->setParentItem(w.item("detail"));
        w.settle();
        if (!reduceMotion) test::advanceAnimations(400);
        QQuickItem* title = test::child(w.item(rowName(Area::cleanup)), "title");
        EXPECT_EQ(w.item("Sidebar")->width(), 84);
        EXPECT_EQ(title->opacity(), 0);
        EXPECT_FALSE(shown(w.item("AnnouncementBanner")));
        EXPECT_FALSE(shown(w.item("historyButton")));
        EXPECT_EQ(graph->floatingOrb().contentLeading(), 84);
        EXPECT_EQ(w.item("detail")->y(), 0);
        // The orb is centred over the detail, so it moves by half the change in sidebar width:
        // (252 − 84) / 2 = 84. In a window 1200 wide the centre goes from 252 + 948 / 2 = 726 to
        // 84 + 1116 / 2 = 642. That this equals the compact width is a coincidence.
        EXPECT_EQ(orbWindow->panel()->x(), fullX - 84);
        EXPECT_EQ(test::child(w.item(rowName(Area::cleanup)), "symbol")->x(), 14);
        // The title becomes the tooltip, shown after its delay.
        QQuickItem* cleanup = w.item(rowName(Area::cleanup));
        // Leaving first makes the next hover a fresh entry into the row, which starts the
        // tooltip's delay.
        w.hoverAway();
        w.hover(cleanup);
        runLoopUntil([&] { return test::attached(cleanup, "QQuickToolTipAttached", "visible") == "true"; });
        EXPECT_EQ(test::attached(cleanup, "QQuickToolTipAttached", "text"), "Cleanup");
        if (const char* dir = std::getenv("KIV_SCREENSHOTS"); dir && !reduceMotion)
            w.grab().save(QString::fromUtf8(dir) + "/main-compact.png");

        // Destroying the item withdraws its request. With no other item asking, the full width,
        // the banner, the history button and the orb's old place must all return.
        voter.reset();
        w.settle();
        if (!reduceMotion) test::advanceAnimations(400);
        EXPECT_EQ(w.item("Sidebar")->width(), 252);
        EXPECT_TRUE(shown(w.item("AnnouncementBanner")));
        EXPECT_TRUE(shown(w.item("historyButton")));
        EXPECT_EQ(orbWindow->panel()->x(), fullX);
    }
}

TEST(MainWindow, HistoryListsTheDatabaseAndHidesTheOrbWhileOpen) {
    MainHome home;
    auto graph = home.environment();
    HistoryRecord r;
    r.area = Area::cleanup;
    r.title = "Caches";
    r.itemCount = 3;
    r.bytes = 1000;
    // The same record is appended twice with different titles, so the sheet opens over a history
    // that is not empty.
    graph->database()->append(r);
    r.title = "Logs";
    graph->database()->append(r);
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    graph->floatingOrb().setSpec(FloatingOrb::Spec{"Scan", "", AreaTheme::brand, true, FloatingOrb::None{}, "o", [] {}});
    w.settle();
    QQuickView* panel = modelOf(w)->orbWindow()->panel();
    EXPECT_TRUE(panel->isVisible());
    // The transient parent tells the window manager to keep the panel above the main window.
    EXPECT_EQ(panel->transientParent(), w.window());

    w.click(w.item("historyButton"));
    EXPECT_TRUE(graph->showHistory());
    runLoopUntil([&] {
        QQuickItem* content = w.window()->contentItem();
        // Searches the visual tree through childItems, since a popup's content need not be a
        // QObject child of the window. It is a std::function because a plain lambda cannot call
        // itself by name.
        std::function<bool(QQuickItem*)> has = [&](QQuickItem* i) {
            for (QQuickItem* c : i->childItems())
                if (c->objectName() == "HistoryView.content" || has(c)) return true;
            return false;
        };
        return has(content);
    });
    w.settle();
    // From here on this local hides the sheet helper of the same name.
    QQuickItem* sheet = w.item("HistoryView.content");
    EXPECT_EQ(sheet->width(), 620);
    EXPECT_EQ(sheet->height(), 560);
    EXPECT_FALSE(panel->isVisible()) << "a sheet hides the orb";

    w.key(Qt::Key_Escape);
    EXPECT_FALSE(graph->showHistory());
    // One turn later the orb is back.
    QCoreApplication::processEvents();
    w.settle();
    EXPECT_TRUE(panel->isVisible());
}

TEST(MainWindow, WhatsNewListsTheLastSeenVersionsNotesOrNothing) {
    for (const char* version : {"2.0.0", ""}) {
        SCOPED_TRACE(version);
        MainHome home;
        // For the empty version nothing is stored at all, which is a different case from storing
        // an empty string.
        if (*version) home.setting("lastSeenVersion", std::string(version));
        auto graph = home.environment();
        AppWindowFixture w(mainPage(), mainHost(graph));
        ASSERT_TRUE(w.ok());
        // Keys go to the active window, as the user's would.
        w.window()->requestActivate();
        // Return goes to the active window, so continuing without activation would make the check
        // on closing meaningless.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
        graph->setShowWhatsNew(true);
        w.settle();
        // With no stored version the heading simply ends after the app's name and a space.
        EXPECT_EQ(w.item("whatsNewHeading")->property("text").toString(), QStringLiteral("What's new in Kiv Tidewell ") + version);
        ASSERT_TRUE(sheet(w, "whatsNewSheet"));
        EXPECT_EQ(sheet(w, "whatsNewSheet")->property("notes").toList().size(), *version ? 6 : 0);
        if (*version) {
            // Looked up only for the version with notes, because the other case has an empty list
            // and so no first note.
            EXPECT_EQ(test::child(w.item("note.0"), "noteTitle")->property("text").toString(), "Protection");
        }
        w.key(Qt::Key_Return);
        EXPECT_FALSE(graph->showWhatsNew());
    }
}

TEST(MainWindow, TheBannerShowsTheFirstAnnouncementUntilClosedAcrossRestarts) {
    MainHome home;
    // The rules check takes links only under the maker's web host; the last two have none.
    const std::string site = std::string("https://") + BuildSettings::webHost;
    // The raw string is closed and reopened around the site, so each link becomes the host
    // followed by /1 or /2. The first entry has its own button title, the second a link without
    // one, and the last two neither.
    home.rules(R"("announcements": [
        {"id": "first", "kind": "news", "title": "First", "body": "One.", "link": ")" + site + R"(/1", "buttonTitle": "Read"},
        {"id": "second", "kind": "survey", "title": "Second", "body": "Two.", "link": ")" + site + R"(/2"},
        {"id": "third", "kind": "news", "title": "Third", "body": "Three."},
        {"id": "fourth", "kind": "newsletter", "title": "Fourth", "body": "Four."}])");
    {
        // The inner scope destroys this window and graph before the next graph is made over the
        // same home. What is closed afterwards can then be known only from what was stored.
        auto graph = home.environment();
        AppWindowFixture w(mainPage(), mainHost(graph));
        ASSERT_TRUE(w.ok());
        EXPECT_EQ(w.item("bannerTitle")->property("text").toString(), "First");
        EXPECT_EQ(w.item("bannerLink")->property("text").toString(), "Read");
        w.click(w.item("bannerLink"));
        // The home's opener records the addresses. Comparing the whole list also proves that one
        // click opens one link.
        EXPECT_EQ(home.opener->opened, (std::vector<std::string>{site + "/1"}));
        EXPECT_EQ(test::attached(w.item("bannerClose"), "QQuickAccessibleAttached", "name"), "Close");
        w.click(w.item("bannerClose"));
        EXPECT_EQ(w.item("bannerTitle")->property("text").toString(), "Second");
        // The second announcement brings no button title, so the default wording stands in.
        EXPECT_EQ(w.item("bannerLink")->property("text").toString(), "Learn More");
        EXPECT_GE(w.item("areaScreen")->y(), w.item("AnnouncementBanner")->height());
    }
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.item("bannerTitle")->property("text").toString(), "Second") << "the first stays closed";
    // The run starts with the second announcement showing. Each close brings up the next one, and
    // the close after the loop uses up the list and hides the banner.
    for (const char* next : {"Third", "Fourth"}) {
        w.click(w.item("bannerClose"));
        EXPECT_EQ(w.item("bannerTitle")->property("text").toString(), next);
        EXPECT_FALSE(shown(w.item("bannerLink"))) << "no button for " << next;
    }
    w.click(w.item("bannerClose"));
    EXPECT_FALSE(shown(w.item("AnnouncementBanner")));
}

TEST(MainWindow, TheOrbPanelFollowsOneWindowAndTakesClicksOnlyOnTheOrb) {
    MainHome home;
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    // The orb's action holds this counter by reference. The spec is cleared at the end of the
    // test, while the counter still exists.
    int presses = 0;
    graph->floatingOrb().setSpec(
        FloatingOrb::Spec{"Scan", "Scan now", AreaTheme::brand, true, FloatingOrb::None{}, "o", [&] { ++presses; }});
    w.settle();
    auto* orbWindow = modelOf(w)->orbWindow();
    QQuickView* panel = orbWindow->panel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->flags().testFlag(Qt::Tool));
    // Without focus of its own the panel leaves the keyboard with the main window when the orb is
    // clicked.
    EXPECT_TRUE(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(panel->size(), QSize(256, 256));
    // The panel is 256 square with its centre at 128, 128. A point 60 to the right lies outside
    // the mask and one 40 to the right lies inside, so the edge of the clickable area falls
    // between them.
    EXPECT_FALSE(panel->mask().contains(QPoint(128 + 60, 128))) << "the corners take no clicks";
    EXPECT_TRUE(panel->mask().contains(QPoint(128 + 40, 128)));
    // The orb is centred over the detail and measured up from the bottom of the frame. For a frame
    // at 100, 50 of 1200 by 720, x is 100 + 252 + 474 − 128 = 698 and y is 642 less the inset,
    // whose fraction is cut off.
    const QRect f = w.window()->frameGeometry();
    EXPECT_EQ(panel->position(), QPoint(static_cast<int>(std::round(f.x() + 252 + (f.width() - 252) / 2.0 - 128)),
                                        f.y() + f.height() - static_cast<int>(graph->floatingOrb().centreInset()) - 128));

    // QTest hands the click to the panel itself, without the window system applying the mask, so
    // the panel's own items must ignore this point too.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(128 + 60, 128));
    EXPECT_EQ(presses, 0);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(128, 128));
    EXPECT_EQ(presses, 1);

    const int watches = orbWindow->watchCount();
    orbWindow->attach(w.window());
    EXPECT_EQ(orbWindow->watchCount(), watches) << "watched once";
    QQuickWindow other;
    other.resize(900, 620);
    other.show();
    orbWindow->attach(&other);
    // An unchanged count after moving to another window means that the old window's watches were
    // dropped as the new ones were made.
    EXPECT_EQ(orbWindow->watchCount(), watches);
    // Taken after the change of window, so any later difference could only come from a watch still
    // on the old one.
    const QPoint placed = panel->position();
    w.window()->setPosition(w.window()->position() + QPoint(40, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->position(), placed) << "the old window's moves no longer count";

    // Clearing the spec must hide the panel at once, without a turn of the event loop.
    graph->floatingOrb().setSpec(std::nullopt);
    EXPECT_FALSE(panel->isVisible());
}

TEST(MainWindow, OpeningTheShownAreaFromSmartScanRecordsOneEvent) {
    MainHome home;
    auto graph = home.environment();
    // Counted relative to the start, since the graph may already have events queued by then.
    const auto before = graph->usage().queued().size();
    graph->openFromSmartScan(Area::cleanup);
    // By the second call Cleanup is already the shown area, so it must add nothing to the queue.
    graph->openFromSmartScan(Area::cleanup);
    EXPECT_EQ(graph->usage().queued().size(), before + 1);
    // Opening Speed this way does more than select it: the maintenance tab is chosen and the area
    // counts as started.
    graph->openFromSmartScan(Area::speed);
    EXPECT_EQ(graph->speedTab(), PerformanceView::Tab::maintenance);
    EXPECT_TRUE(graph->speedStarted());
}

// Qt's messages while it lives, passed on to the handler before it.
class CapturedMessages {
public:
    // Qt takes a plain function pointer, so the handler and its state are static. Only one
    // instance may live at a time: a nested one would store capture itself as the previous
    // handler, and passing a message on would then call itself without end.
    CapturedMessages() { previous_ = qInstallMessageHandler(&CapturedMessages::capture); }
    ~CapturedMessages() { qInstallMessageHandler(previous_); }
    // Returns a copy of a list that all instances share and that a new instance does not clear.
    QStringList lines() const { return seen(); }

private:
    static QStringList& seen() {
        static QStringList list;
        return list;
    }
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Debug output is left out; information, warnings and worse are kept.
        if (type != QtDebugMsg) seen().append(text);
        // The pointer is null until the first constructor has stored the old handler. A message
        // arriving before that is recorded but not passed on.
        if (previous_) previous_(type, context, text);
    }
    static inline QtMessageHandler previous_ = nullptr;
};

// This program's desktop has no tray and no watcher on its bus: the item counts as absent, so
// closing the main window ends the app even with the menu-bar switch on, and nothing warns.
TEST(MainWindow, WithoutATrayTheSwitchOnMakesNoItemAndTheLastWindowQuits) {
    MainHome home;
    home.setting("menuBarEnabled", true);
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    // Installed once the window is up, so only messages from the delegate's start onwards count.
    // The delegate is declared later and is thus destroyed while capturing is still on.
    CapturedMessages warnings;
    app::AppDelegate delegate(modelOf(w)->environment());
    bool done = false;
    // Connected before the start, so that a signal sent from within start itself is not missed.
    QObject::connect(&delegate, &app::AppDelegate::launched, [&done] { done = true; });
    delegate.start();
    // The number of turns is bounded, so a launch that does not finish fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 1200 && !done; ++i) w.settle();
    ASSERT_TRUE(done);
    EXPECT_FALSE(delegate.statusItem());
    // The menu bar object exists even so; what is absent is the status item, and the object
    // reports itself as not shown.
    ASSERT_TRUE(delegate.menuBar());
    EXPECT_FALSE(delegate.menuBar()->shown());
    // This application-wide switch of Qt is what makes closing the last window end the app.
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
}

}  // namespace
}  // namespace kiv
