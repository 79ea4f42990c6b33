// The Smart Scan area in the app's own window over the object graph and a fixture home: every
// engine scans the home for real, the presses go through QTest, the tiles are read from the item
// tree, and a clean goes through the graph's cleaner and removal gate.
#include "KivTidewell/AppEnvironment.h"

#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "PlatformKit/PropertyList.h"
#include "QtScheduler.h"
#include "ScanFlowModelObject.h"
#include "ScanFlowUIQml/Window/Items.h"
#include "SmartScanModelObject.h"
#include "SmartScanPage.h"
#include "TestSupport/TestSupport.h"
#include "WindowTestSupport.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::descendant;
using test::part;
using test::shown;
using test::text;

constexpr const char* accessibility = "QQuickAccessibleAttached";

// With KIV_SMARTSCAN_GRABS set, the grabs go there as PNGs, to be looked at.
void keep(AppWindowFixture& w, const std::string& name) {
    if (const char* dir = std::getenv("KIV_SMARTSCAN_GRABS")) w.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The review's first item row on show.
QQuickItem* firstItemRow(QQuickItem* item) {
    if (!item) return nullptr;
    for (QQuickItem* c : item->childItems()) {
        if (c->objectName().startsWith("item.") && shown(c)) return c;
        if (QQuickItem* found = firstItemRow(c)) return found;
    }
    return nullptr;
}

void backdate(const std::string& path, int days) {
    namespace fs = std::filesystem;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
}

// A home with caches, a Trash of two entries, a removed app's leftovers and an 80 MB file, and
// settings that leave one maintenance task due and keep the update check off the network.
class SmartScanWindowTest : public testing::Test {
protected:
    SmartScanWindowTest() {
        test::writeFile(home_ + "/Library/Caches/com.example.editor/blob", std::string(300000, 'c'));
        test::writeFile(home_ + "/Library/Caches/com.example.viewer/index", std::string(200000, 'v'));
        test::writeFile(home_ + "/.Trash/old report.txt", std::string(5000, 't'));
        test::writeFile(home_ + "/.Trash/draft.txt", std::string(7000, 't'));
        const std::string support = home_ + "/Library/Application Support/org.gone.app";
        test::writeFile(support + "/data", std::string(60000, 'l'));
        const std::string prefs = test::writeFile(home_ + "/Library/Preferences/org.gone.app.plist", std::string(400, 'p'));
        backdate(support + "/data", 400);
        backdate(support, 400);
        backdate(prefs, 400);
        test::writeFile(large_, std::string(80 * 1024 * 1024, 'L'));
        test::makeDirs(root_ / "Applications");
        // Full Disk Access, as its probe sees it: the protected Trash is scanned.
        test::writeFile(root_ / "Library/Application Support/com.apple.TCC/TCC.db", "");
        test::makeDirs(bundle_ + "/Contents");
        platform::writePropertyListAtomically(bundle_ + "/Contents/Info.plist",
                                              platform::PropertyList::Dictionary{{"CFBundleShortVersionString", "4.1"},
                                                                                 {"CFBundleVersion", "412"}});
    }

    AppFacilities facilities() {
        AppFacilities f;
        f.main = std::make_shared<QtScheduler>();
        f.locations = Locations(home_, root_.path(), static_cast<std::uint32_t>(::geteuid()));
        f.bundlePath = bundle_;
        f.running = std::make_shared<platform::FakeRunningApplications>();
        f.signing = std::make_shared<platform::FakeCodeSigning>();
        f.urlOpener = std::make_shared<platform::FakeURLOpener>();
        f.languages = std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{"en"});
        f.rulesAddress = "file://" + (root_ / "no-rules.json");
        return f;
    }
    static void fixtureSettings(AppEnvironment& graph) {
        graph.settings().checkAppUpdates.set(false);
        graph.settings().recordRun("freeMemory", now());
    }

    std::unique_ptr<AppWindowFixture> open(std::optional<std::string> appearance = std::nullopt) {
        auto host = app::makeSmartScanPage(facilities());
        host_ = host.get();
        fixtureSettings(*host->environment());
        app::AppOptions o;
        o.page = "smartscan";
        o.area = Area::smartScan;
        o.appearance = appearance;
        o.size = Size{1116, 720};
        auto w = std::make_unique<AppWindowFixture>(o, std::move(host));
        if (w->ok()) {
            w->window()->requestActivate();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w->window()));
        }
        return w;
    }

    qml::SmartScanModelObject& smart() const { return *host_->smartScan(); }
    qml::ScanFlowModelObject& flow() const { return *smart().flow(); }

    // The engines run on the pool; their results come back through the event loop.
    static bool waitFor(AppWindowFixture& w, const std::function<bool()>& done) {
        const bool ok = QTest::qWaitFor(done, 120000);
        w.settle();
        return ok;
    }
    bool scan(AppWindowFixture& w) {
        w.click(w.item("inlineOrb"));
        return waitFor(w, [&] { return smart().screen() == "summary" && smart().hasSummary(); });
    }

    QQuickItem* tile(AppWindowFixture& w, const char* label) { return w.item(QString("SummaryTile.") + label); }
    static std::pair<QString, QString> texts(QQuickItem* tile) {
        return {text(part(tile, "status")), text(part(tile, "sub"))};
    }
    static QString state(QQuickItem* tile) { return test::attached(part(tile, "checkbox"), accessibility, "description"); }

    test::TempDir root_{"kiv-smartscan-window"};
    std::string home_ = root_ / "Users/kim";
    std::string bundle_ = root_ / "Kiv Tidewell.app";
    std::string large_ = home_ + "/Documents/film.mov";
    app::SmartScanPageHost* host_ = nullptr;
};

TEST_F(SmartScanWindowTest, ScansTheHomeShowsTheTilesAndCleansJunkAfterTheTrashQuestion) {
    auto w = open();
    ASSERT_TRUE(w->ok());
    EXPECT_EQ(text(w->item("heroTitle")), "Smart Scan");
    keep(*w, "start-light");

    // The scan may end before the next look, so the screens are read as they come.
    QStringList screens;
    bool working = false;
    QObject::connect(&smart(), &qml::SmartScanModelObject::screenChanged, [&] {
        screens.push_back(smart().screen());
        if (smart().screen() == "flow") working = descendant(w->page(), "WorkingView") != nullptr;
    });
    w->click(w->item("inlineOrb"));
    ASSERT_TRUE(waitFor(*w, [&] { return smart().screen() == "summary" && smart().hasSummary(); }))
        << flow().failureMessage().toStdString();
    keep(*w, "summary-light");
    EXPECT_EQ(screens, (QStringList{"flow", "summary"}));
    EXPECT_TRUE(working);

    EXPECT_EQ(text(w->item("headline")), "Your Mac is checked. Here is what we found:");
    EXPECT_EQ(test::attached(w->item("headline"), accessibility, "role").isEmpty(), false);
    EXPECT_TRUE(w->page()->property("prefersCompactSidebar").toBool());
    EXPECT_EQ(texts(tile(*w, "Speed")), (std::pair<QString, QString>{"1 task", "to run"}));
    const auto files = texts(tile(*w, "Files"));
    EXPECT_TRUE(files.first.endsWith(" of large files")) << files.first.toStdString();
    EXPECT_EQ(files.second, "to look at");
    EXPECT_EQ(texts(tile(*w, "Protection")).first, "No threats");
    EXPECT_TRUE(texts(tile(*w, "Apps")).first.endsWith(" of leftovers"));
    EXPECT_EQ(texts(tile(*w, "Cleanup")).second, "to clean");
    EXPECT_EQ(state(tile(*w, "Cleanup")), "ticked");
    EXPECT_EQ(test::attached(part(tile(*w, "Cleanup"), "checkbox"), accessibility, "name"), "Include Cleanup in Clean");
    EXPECT_EQ(test::attached(tile(*w, "Speed"), accessibility, "name"), "Speed: 1 task to run");
    EXPECT_FALSE(shown(part(tile(*w, "Speed"), "checkbox")));

    // The checkbox unticks and ticks the whole part.
    w->click(part(tile(*w, "Cleanup"), "checkbox"));
    w->settle();
    EXPECT_EQ(texts(tile(*w, "Cleanup")).second, "none ticked");
    EXPECT_EQ(state(tile(*w, "Cleanup")), "not ticked");
    w->click(part(tile(*w, "Cleanup"), "checkbox"));
    w->settle();
    EXPECT_EQ(texts(tile(*w, "Cleanup")).second, "to clean");

    // The Trash is among what is ticked: the orb asks first, and Cancel changes nothing.
    const QStringList ticked = flow().selection();
    w->click(w->item("inlineOrb"));
    w->settle();
    ASSERT_TRUE(shown(w->item("trashQuestionTitle")));
    EXPECT_EQ(text(w->item("trashQuestionTitle")), "Empty the Trash too? What is in it cannot be put back.");
    keep(*w, "question-light");
    w->click(w->item("cancelTrash"));
    w->settle();
    EXPECT_FALSE(shown(w->item("trashQuestionTitle")));
    EXPECT_EQ(smart().screen(), "summary");
    EXPECT_EQ(flow().selection(), ticked);

    // Clean goes through; the leftovers, unticked, stay to come back to.
    w->click(part(tile(*w, "Apps"), "checkbox"));
    w->settle();
    EXPECT_EQ(texts(tile(*w, "Apps")).second, "to remove");
    EXPECT_EQ(state(tile(*w, "Apps")), "not ticked");
    w->click(w->item("inlineOrb"));
    w->settle();
    w->click(w->item("confirmTrash"));
    ASSERT_TRUE(waitFor(*w, [&] { return flow().phase() == "done"; }));
    // Past the outcome's fade-in.
    test::advanceAnimations(600);
    w->settle();
    EXPECT_TRUE(shown(w->item("DoneView")));
    keep(*w, "done-light");
    EXPECT_FALSE(test::exists(home_ + "/Library/Caches/com.example.editor/blob"));
    EXPECT_FALSE(test::exists(home_ + "/.Trash/old report.txt"));
    EXPECT_FALSE(test::exists(home_ + "/.Trash/draft.txt"));
    EXPECT_TRUE(test::exists(large_));
    EXPECT_TRUE(test::exists(home_ + "/Library/Preferences/org.gone.app.plist"));
    const auto records = host_->environment()->database()->records(std::nullopt, 10);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().title, "Smart Scan");

    // Back at the results the junk is gone, and its Review stays.
    w->click(w->item("backToResults"));
    ASSERT_TRUE(waitFor(*w, [&] { return smart().screen() == "summary"; }));
    EXPECT_EQ(texts(tile(*w, "Cleanup")), (std::pair<QString, QString>{"No junk", "found"}));
    EXPECT_FALSE(shown(part(tile(*w, "Cleanup"), "checkbox")));
    EXPECT_TRUE(shown(part(tile(*w, "Cleanup"), "review")));
    keep(*w, "after-clean-light");
}

TEST_F(SmartScanWindowTest, ReviewButtonsOpenTheReviewPanelAndTheOtherAreas) {
    auto w = open("dark");
    ASSERT_TRUE(w->ok());
    ASSERT_TRUE(scan(*w)) << flow().failureMessage().toStdString();
    keep(*w, "summary-dark");

    // Cleanup's Review opens the flow's review panel; ticking part of it there gives the mixed box.
    w->click(part(tile(*w, "Cleanup"), "review"));
    w->settle();
    EXPECT_EQ(smart().screen(), "flow");
    EXPECT_TRUE(shown(w->item("ReviewView")));
    keep(*w, "review-dark");
    // The review's question counts the Trash items it would clean.
    w->click(part(w->item("ReviewView"), "clean"));
    w->settle();
    EXPECT_EQ(text(w->item("questionTitle")), "Empty the Trash too? The 2 items in it cannot be put back.");
    w->key(Qt::Key_Escape);
    w->settle();
    // The summary waits behind the panel; Return is the panel's alone.
    w->key(Qt::Key_Return);
    w->settle();
    EXPECT_TRUE(shown(w->item("questionTitle")));
    w->key(Qt::Key_Escape);
    w->settle();
    w->click(part(firstItemRow(w->item("ReviewView")), "toggle"));
    w->settle();
    w->click(part(w->item("ReviewView"), "back"));
    ASSERT_TRUE(waitFor(*w, [&] { return smart().screen() == "summary"; }));
    EXPECT_EQ(state(tile(*w, "Cleanup")), "partly ticked");
    EXPECT_TRUE(texts(tile(*w, "Cleanup")).second.endsWith(" ticked to clean"));

    // The others leave the area through the shell.
    for (const char* label : {"Files", "Speed", "Protection"}) {
        w->click(part(tile(*w, label), "review"));
        w->settle();
    }
    EXPECT_EQ(host_->opened(), (QStringList{"area:files", "area:speed", "finding:threats"}));
    EXPECT_EQ(host_->environment()->selectedArea(), Area::protection);
    EXPECT_EQ(host_->environment()->speedTab(), PerformanceView::Tab::maintenance);
}

TEST_F(SmartScanWindowTest, QuickRunsOnlyJunkAndTurnsTheOtherTilesOff) {
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        auto w = open(appearance);
        ASSERT_TRUE(w->ok());
        QQuickItem* quick = part(w->item("presets"), "chip1");
        ASSERT_TRUE(quick);
        EXPECT_EQ(text(part(quick, "chipText")), "Quick");
        w->click(quick);
        w->settle();
        EXPECT_EQ(smart().preset(), "Quick");
        EXPECT_EQ(text(w->item("heroSubtitle")), "Only junk: caches, logs and other files your Mac makes again by itself.");
        keep(*w, std::string("start-quick-") + appearance);
        ASSERT_TRUE(scan(*w)) << flow().failureMessage().toStdString();
        keep(*w, std::string("summary-quick-") + appearance);
        EXPECT_TRUE(texts(tile(*w, "Cleanup")).first.endsWith(" of junk"));
        for (const char* label : {"Protection", "Speed", "Apps", "Files"})
            EXPECT_EQ(texts(tile(*w, label)), (std::pair<QString, QString>{"–", "Turned off in Settings"})) << label;
        EXPECT_TRUE(shown(part(tile(*w, "Speed"), "review")));
        for (const char* label : {"Protection", "Apps", "Files"}) EXPECT_FALSE(shown(part(tile(*w, label), "review"))) << label;
        // Start Over comes back to the start page with the preset chosen last.
        smart().flow()->backToStart();
        w->settle();
        EXPECT_EQ(smart().screen(), "start");
        EXPECT_EQ(smart().preset(), "Quick");
        // Scanning again shows the summary made before, with the new result.
        w->key(Qt::Key_Return);
        ASSERT_TRUE(waitFor(*w, [&] { return smart().screen() == "summary"; }));
        EXPECT_TRUE(shown(w->item("SummaryView")));
        EXPECT_TRUE(texts(tile(*w, "Cleanup")).first.endsWith(" of junk"));
        EXPECT_EQ(texts(tile(*w, "Files")), (std::pair<QString, QString>{"–", "Turned off in Settings"}));
    }
}

TEST_F(SmartScanWindowTest, TheMainWindowShowsTheAreaAndItsSummaryNarrowsTheSidebar) {
    auto graph = AppEnvironment::make(facilities());
    fixtureSettings(*graph);
    graph->settings().hasCompletedOnboarding.set(true);
    app::AppOptions o;
    o.page = "main";
    o.reduceMotion = true;
    o.size = Size{1200, 760};
    QString error;
    AppWindowFixture w(o, app::makePageHost(o, &error, graph));
    ASSERT_TRUE(w.ok()) << error.toStdString();
    w.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    EXPECT_EQ(text(w.item("heroTitle")), "Smart Scan");
    const double wide = w.item("Sidebar")->width();

    // The orb floats in its own window here; Return runs its action all the same.
    w.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor(w, [&] { return graph->smartScanModel()->summary().has_value() && descendant(w.page(), "SummaryView"); }));
    keep(w, "main-summary");
    EXPECT_EQ(w.item("Sidebar")->width(), 84);
    EXPECT_GT(wide, 84);
    EXPECT_EQ(text(w.item("headline")), "Your Mac is checked. Here is what we found:");

    w.click(part(tile(w, "Speed"), "review"));
    w.settle();
    EXPECT_EQ(graph->selectedArea(), Area::speed);
    EXPECT_EQ(graph->speedTab(), PerformanceView::Tab::maintenance);
}

}  // namespace
}  // namespace kiv
