// The first run and the first start after an update, in the main window over a fixture home: the
// onboarding's pages driven by Return and clicks, its place kept across restarts, its access page
// following the privacy database's file in the home's own system folder, and the What's New sheet.
#include "MainHome.h"

#include <QQuickItem>
#include <QQuickView>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "EventLoop.h"
#include "FloatingOrbWindow.h"
#include "KivTidewell/WhatsNew.h"
#include "OnboardingModelObject.h"
#include "PermissionsKit/Permissions.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::MainHome;
using test::mainHost;
using test::modelOf;
using test::sheet;
using test::shown;

app::AppOptions mainPage(const char* appearance = "light") {
    app::AppOptions o = test::mainPage();
    o.appearance = appearance;
    return o;
}

// Keys go to the active window, as the user's would.
void activate(AppWindowFixture& w) {
    w.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
}

// Whether an item of that name hangs in the window's visual tree, with no failure when not.
bool present(const AppWindowFixture& w, const QString& name) {
    std::function<bool(QQuickItem*)> has = [&](QQuickItem* i) {
        for (QQuickItem* c : i->childItems())
            if (c->objectName() == name || has(c)) return true;
        return false;
    };
    return has(w.window()->contentItem());
}

void save(AppWindowFixture& w, const QString& name) {
    if (const char* dir = std::getenv("KIV_SCREENSHOTS")) w.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The onboarding as it shows: which page, its header, its controls and the dots' spoken label.
class Onboarding {
public:
    explicit Onboarding(AppWindowFixture& w) : w_(w) {}
    // A page is made when first shown: none before.
    QQuickItem* page(int index) const {
        return test::findItem(w_.window(), QStringLiteral("onboardingPage.%1").arg(index));
    }
    // The one page shown, or -1 when none or several are.
    int shownPage() const {
        int found = -1;
        for (int i = 0; i < 3; ++i)
            if (shown(page(i))) {
                if (found >= 0) return -1;
                found = i;
            }
        return found;
    }
    QString title(int index) const { return test::child(page(index), "header")->property("title").toString(); }
    bool shows(int index, const char* part) const { return shown(test::child(page(index), part)); }
    QString primary() const { return w_.item("onboardingPrimary")->property("text").toString(); }
    bool showsBack() const { return shown(w_.item("onboardingBack")); }
    QString dots() const { return test::attached(w_.item("onboardingDots"), "QQuickAccessibleAttached", "name"); }
    qml::OnboardingModelObject* model() const {
        return static_cast<qml::OnboardingModelObject*>(modelOf(w_)->onboarding());
    }
    // A page change cross-fades; the test's animation clock moves only when told.
    void key(Qt::Key k) {
        w_.key(k);
        test::advanceAnimations(500);
    }
    void click(QQuickItem* item) {
        w_.click(item);
        test::advanceAnimations(500);
    }

private:
    AppWindowFixture& w_;
};

TEST(Onboarding, AFirstRunWalksItsPagesWithReturnAndLeavesForTheMainLayout) {
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        MainHome home(false);
        auto graph = home.environment();
        AppWindowFixture w(mainPage(appearance), mainHost(graph));
        ASSERT_TRUE(w.ok());
        activate(w);
        Onboarding o(w);
        EXPECT_TRUE(w.item("onboarding")->property("active").toBool());
        EXPECT_FALSE(present(w, "Sidebar")) << "the first run shows no sidebar";
        EXPECT_TRUE(o.model()->polling());

        const struct {
            const char* title;
            bool back;
            const char* primary;
            const char* dots;
        } pages[] = {
            {"Welcome to Kiv Tidewell", false, "Continue", "Page 1 of 3"},
            {"You stay in control", true, "Continue", "Page 2 of 3"},
            {"Allow Full Disk Access", true, "Continue Without Access", "Page 3 of 3"},
        };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(o.shownPage(), i);
            EXPECT_EQ(o.title(i), pages[i].title);
            EXPECT_EQ(o.showsBack(), pages[i].back);
            EXPECT_EQ(o.primary(), pages[i].primary);
            EXPECT_EQ(o.dots(), pages[i].dots);
            EXPECT_EQ(o.shows(i, "rows"), i < 2);
            EXPECT_EQ(o.shows(i, "steps"), i == 2);
            EXPECT_EQ(o.shows(i, "openSystemSettings"), i == 2);
            EXPECT_EQ(o.shows(i, "note"), i == 2);
            save(w, QStringLiteral("onboarding-%1-%2").arg(i).arg(appearance));
            if (i < 2) {
                // Halfway through, both pages show in part, also the one the change first makes.
                w.key(Qt::Key_Return);
                test::advanceAnimations(175);
                for (int p : {i, i + 1}) {
                    ASSERT_TRUE(o.page(p));
                    EXPECT_GT(o.page(p)->opacity(), 0.1) << p;
                    EXPECT_LT(o.page(p)->opacity(), 0.9) << p;
                }
                test::advanceAnimations(500);
                EXPECT_EQ(graph->settings().onboardingPage.value(), i + 1) << "written at once";
            }
        }

        o.click(w.item("onboardingBack"));
        EXPECT_EQ(o.shownPage(), 1);
        EXPECT_EQ(graph->settings().onboardingPage.value(), 1);
        o.key(Qt::Key_Enter);
        EXPECT_EQ(o.shownPage(), 2);

        // "Continue Without Access" completes the onboarding and the main layout takes its place.
        o.click(w.item("onboardingPrimary"));
        EXPECT_TRUE(graph->settings().hasCompletedOnboarding.value());
        EXPECT_EQ(graph->settings().onboardingPage.value(), 2) << "completing keeps the page";
        EXPECT_FALSE(w.item("onboarding")->property("active").toBool());
        EXPECT_FALSE(present(w, "OnboardingView"));
        EXPECT_TRUE(shown(w.item("Sidebar")));
        EXPECT_FALSE(o.model()->polling()) << "the poll goes with the screen";
    }
}

TEST(Onboarding, ARestartResumesOnTheStoredPageAndReturnCompletesTheLast) {
    MainHome home(false);
    for (int stored : {0, 1, 2}) {
        SCOPED_TRACE(stored);
        auto graph = home.environment();
        AppWindowFixture w(mainPage(), mainHost(graph));
        ASSERT_TRUE(w.ok());
        activate(w);
        Onboarding o(w);
        EXPECT_EQ(o.shownPage(), stored);
        EXPECT_EQ(o.dots(), QStringLiteral("Page %1 of 3").arg(stored + 1));
        o.key(Qt::Key_Return);
    }
    // The last Return completed it: the next start goes straight to the main layout.
    auto graph = home.environment();
    EXPECT_TRUE(graph->settings().hasCompletedOnboarding.value());
    EXPECT_EQ(graph->settings().onboardingPage.value(), 2);
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    EXPECT_FALSE(present(w, "OnboardingView"));
    EXPECT_TRUE(shown(w.item("Sidebar")));
}

TEST(Onboarding, TheAccessPageFollowsThePrivacyDatabaseAndOpensSystemSettings) {
    MainHome home(false, true);
    home.setting("onboardingPage", 2);
    auto graph = home.environment();
    const std::string probe = FullDiskAccess::probePath(graph->facilities().locations);
    ASSERT_EQ(probe.rfind(home.systemRoot(), 0), 0u) << "the home's own system folder";
    AppWindowFixture w(mainPage("dark"), mainHost(graph));
    ASSERT_TRUE(w.ok());
    Onboarding o(w);
    ASSERT_EQ(o.shownPage(), 2);
    EXPECT_EQ(o.title(2), "Allow Full Disk Access");

    // Each address in turn until one opens: none does here, then the first does.
    const auto addresses = SystemSettings::addresses(SettingsPage::fullDiskAccess);
    ASSERT_EQ(addresses.size(), 2u);
    QQuickItem* open = test::child(o.page(2), "openSystemSettings");
    o.click(open);
    EXPECT_EQ(home.opener->opened, (std::vector<std::string>{std::string(addresses[0]), std::string(addresses[1])}));
    home.opener->opened.clear();
    home.opener->accepted = {std::string(addresses[0])};
    o.click(open);
    EXPECT_EQ(home.opener->opened, std::vector<std::string>{std::string(addresses[0])});

    // Access given elsewhere: the page turns by itself at the next poll, and back when it goes.
    test::makeDirs(probe.substr(0, probe.rfind('/')));
    test::writeFile(probe);
    runLoopUntil([&] { return o.primary() == "Start"; });
    w.settle();
    EXPECT_EQ(o.title(2), "Full Disk Access is on");
    EXPECT_FALSE(o.shows(2, "steps"));
    EXPECT_FALSE(o.shows(2, "openSystemSettings"));
    EXPECT_FALSE(o.shows(2, "note"));
    save(w, "onboarding-granted-dark");

    ::unlink(probe.c_str());
    runLoopUntil([&] { return o.primary() == "Continue Without Access"; });
    w.settle();
    EXPECT_EQ(o.title(2), "Allow Full Disk Access");
    EXPECT_TRUE(o.shows(2, "steps"));
    EXPECT_FALSE(graph->settings().hasCompletedOnboarding.value()) << "no user action was taken";
}

QPointF scenePosition(QQuickItem* item) { return item->mapToScene(QPointF(0, 0)); }

TEST(WhatsNew, AfterAnUpdateTheSheetListsTheNewVersionsNotesOverAHiddenOrb) {
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        MainHome home;
        // What the launch leaves after an update from 2.0.0: the running version stored as last
        // seen, and the flag on because the table has notes for it.
        home.setting("lastSeenVersion", "2.1.0");
        auto graph = home.environment();
        AppWindowFixture w(mainPage(appearance), mainHost(graph));
        ASSERT_TRUE(w.ok());
        activate(w);
        graph->floatingOrb().setSpec(FloatingOrb::Spec{"Scan", "", AreaTheme::brand, true, FloatingOrb::None{}, "o", [] {}});
        w.settle();
        QQuickView* panel = modelOf(w)->orbWindow()->panel();
        EXPECT_TRUE(panel->isVisible());

        graph->setShowWhatsNew(true);
        w.settle();
        test::advanceAnimations(300);
        QObject* whatsNew = sheet(w, "whatsNewSheet");
        ASSERT_TRUE(whatsNew);
        EXPECT_TRUE(whatsNew->property("visible").toBool());
        EXPECT_TRUE(whatsNew->property("modal").toBool());
        EXPECT_EQ(whatsNew->property("width").toDouble(), 540);
        EXPECT_EQ(whatsNew->property("height").toDouble(), 520);
        EXPECT_EQ(w.item("whatsNewHeading")->property("text").toString(), "What's new in Kiv Tidewell 2.1.0");
        EXPECT_EQ(test::child(w.item("note.0"), "noteTitle")->property("text").toString(), "A new main window");
        EXPECT_EQ(test::child(w.item("note.1"), "noteText")->property("text").toString(),
                  QString::fromStdString(WhatsNew::notes("2.1.0")[1].text));
        EXPECT_FALSE(panel->isVisible()) << "the sheet hides the orb";
        save(w, QStringLiteral("whats-new-%1").arg(appearance));

        // Return closes it in one run, the button in the other.
        if (std::string(appearance) == "light")
            w.key(Qt::Key_Return);
        else
            w.click(w.item("whatsNewContinue"));
        EXPECT_FALSE(graph->showWhatsNew());
        QCoreApplication::processEvents();
        w.settle();
        EXPECT_TRUE(panel->isVisible());
    }
}

TEST(WhatsNew, LongNotesScrollBetweenAHeadingAndAButtonThatStay) {
    MainHome home;
    home.setting("lastSeenVersion", "2.0.0");
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    graph->setShowWhatsNew(true);
    w.settle();
    test::advanceAnimations(300);
    QQuickItem* list = w.item("whatsNewList");
    auto* flickable = list->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(flickable);
    ASSERT_GT(flickable->property("contentHeight").toDouble(), list->height()) << "six notes overflow the sheet";
    QQuickItem* heading = w.item("whatsNewHeading");
    QQuickItem* button = w.item("whatsNewContinue");
    const QPointF headingAt = scenePosition(heading), buttonAt = scenePosition(button);
    QQuickItem* last = w.item("note.5");
    auto lastBottom = [&] { return last->mapToItem(list, QPointF(0, last->height())).y(); };
    EXPECT_GT(lastBottom(), list->height()) << "the last note starts out of sight";

    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    for (int turn = 0; turn < 10; ++turn) {
        QWheelEvent wheel(at, w.window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w.window(), &wheel);
        test::advanceAnimations(200);
    }
    w.settle();
    EXPECT_GT(flickable->property("contentY").toDouble(), 0);
    EXPECT_LE(lastBottom(), list->height() + 1) << "the last note scrolled into view";
    EXPECT_EQ(scenePosition(heading), headingAt);
    EXPECT_EQ(scenePosition(button), buttonAt);
    // Each note's text wraps onto all the lines it needs: nothing is cut short.
    for (int i = 0; i < 6; ++i) {
        QQuickItem* text = test::child(w.item(QStringLiteral("note.%1").arg(i)), "noteText");
        EXPECT_FALSE(text->property("truncated").toBool()) << i;
        EXPECT_GE(text->height(), text->property("contentHeight").toDouble()) << i;
    }
}

}  // namespace
}  // namespace kiv
