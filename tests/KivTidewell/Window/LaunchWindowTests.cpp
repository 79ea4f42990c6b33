// The launch, the task-bar policy and the menus on the app's own main window, in the test's own
// process on a private Xvfb: the window's _NET_WM_STATE read back with xprop while openbox manages
// the display (a bare X server applies no state message to a mapped window), the menu button's
// menus, and the window-wide shortcuts pressed as keys. The program's session bus is a private one
// whose stand-in panel (watcher and host in one) shows the menu-bar item, so the item, its panel
// and the settings window that switches it are the real ones.
#include "KivTidewell/AppEnvironment.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "AppCommands.h"
#include "AppDelegate.h"
#include "AppEnvironmentObject.h"
#include "DesignSystemQml/AppearanceState.h"
#include "KivTidewell/AppLaunch.h"
#include "MainWindowModel.h"
#include "PageHosts.h"
#include "ShellFacilities.h"
#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/SystemVersion.h"
#include "PlatformKit/URLOpener.h"
#include "PrivilegedProtocol/PrivilegedIdentity.h"
#include "ScanFlowUIQml/QtScheduler.h"
#include "KivTidewell/SelfRemoval.h"
#include "MenuBarExtra.h"
#include "StandInPanel.h"
#include "TaskbarPresence.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestSupport.h"
#include "WindowTestSupport.h"

extern char** environ;

namespace kiv {
namespace {

using test::AppWindowFixture;

// The bus and its stand-in panel, for the whole program, up before the application: Qt looks for
// a watcher once, when it first makes a tray item.
struct StandInDesktop {
    // Members go in reverse order: the panel before the bus it talks on, and the directory that
    // both were given paths in last.
    test::TempDir dir{"kiv-launch-desktop"};
    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<test::StandInPanel> panel;

    static StandInDesktop& shared() {
        // Made on the first call, so the set-up object below can reach it during static
        // initialisation without depending on the order of other globals.
        static StandInDesktop desktop;
        return desktop;
    }
    // The watcher's next line that starts with `prefix`, passing over the others.
    std::string next(const std::string& prefix) {
        for (std::string line = panel ? panel->line() : ""; !line.empty(); line = panel->line())
            if (line.starts_with(prefix)) return line;
        return {};
    }
};

const test::DesktopSetUp standIn([] {
    StandInDesktop& d = StandInDesktop::shared();
    d.bus = std::make_unique<test::PrivateBus>(d.dir.path());
    // Without a bus the session address stays as it was and the panel stays null.
    if (d.bus->address().empty()) return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", d.bus->address().c_str(), 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    d.panel = std::make_unique<test::StandInPanel>(env, d.dir / "watcher.err");
});

// A home and a bundle of its own, the settings it is given, and a graph over them.
class LaunchHome {
public:
    // HOME is redirected and the preferences and bundle are written here, before a graph exists. A
    // test can therefore still call setting() and have environment() start from the result. The
    // version becomes the bundle's CFBundleShortVersionString, which the What's New heading and
    // the feedback mail show.
    explicit LaunchHome(const std::string& version = "2.3")
        : saved_(std::getenv("HOME") ? std::getenv("HOME") : "") {
        ::setenv("HOME", home().c_str(), 1);
        // With the onboarding done, the window opens on the main layout, where the menu button and
        // the areas are.
        setting("hasCompletedOnboarding", true);
        test::makeDirs(bundle() + "/Contents/_CodeSignature");
        platform::writePropertyListAtomically(bundle() + "/Contents/Info.plist",
                                              platform::PropertyList::Dictionary{{"CFBundleIdentifier", "com.kiv.tidewell.mac"},
                                                                                 {"CFBundleName", "Kiv Tidewell"},
                                                                                 {"CFBundleShortVersionString", version},
                                                                                 {"CFBundleVersion", "230"}});
        // Signed as a release, so the update command follows the updater.
        test::writeFile(bundle() + "/Contents/_CodeSignature/team", std::string(PrivilegedIdentity::teamID));
    }
    // HOME belongs to the whole process, so it is put back for whatever runs after this home.
    ~LaunchHome() { ::setenv("HOME", saved_.c_str(), 1); }

    std::string home() const { return dir_ / "home"; }
    std::string bundle() const { return dir_ / "Kiv Tidewell.app"; }
    // Reads the file, changes one key and writes the whole dictionary back, so earlier settings
    // survive: after the constructor, setting("showDockIcon", false) leaves hasCompletedOnboarding
    // in place. A file that is absent, unreadable or not a dictionary counts as empty. Call it
    // before environment() when the graph is to start with the value.
    void setting(const std::string& key, platform::PropertyList value) {
        const std::string file = home() + "/Library/Preferences/com.kiv.tidewell.mac.plist";
        test::makeDirs(home() + "/Library/Preferences");
        platform::PropertyList::Dictionary d;
        if (auto read = test::exists(file) ? platform::readPropertyList(file) : std::nullopt)
            if (read->dictionary()) d = *read->dictionary();
        d[key] = std::move(value);
        platform::writePropertyListAtomically(file, d);
    }
    // Starts from the system's facilities and replaces those a test must control or observe. Each
    // call builds a new graph over the same home, and the graphs share this object's opener and
    // updater.
    std::shared_ptr<AppEnvironment> environment() {
        auto f = AppFacilities::system(std::make_shared<QtScheduler>());
        f.bundlePath = bundle();
        f.urlOpener = opener;
        f.updater = updater;
        f.signing = std::make_shared<platform::FakeCodeSigning>();
        // Nothing here writes this file, so the rules address leads to no rules and no network.
        f.rulesAddress = "file://" + home() + "/no-rules.json";
        f.supportEmail = "help@kiv.example";
        app::addShellFacilities(f);
        return AppEnvironment::make(std::move(f));
    }
    // Shared with the graph, so that a test can look at `opened` and `checks`, or change what the
    // updater allows, after the graph has been built.
    std::shared_ptr<platform::FakeURLOpener> opener = std::make_shared<platform::FakeURLOpener>();
    std::shared_ptr<platform::FakeAppUpdater> updater = std::make_shared<platform::FakeAppUpdater>();

private:
    // The destructor's body puts HOME back before the members go, so HOME no longer names this
    // directory by then.
    test::TempDir dir_{"kiv-launch-home"};
    std::string saved_;
};

app::AppOptions mainPage(std::optional<std::string> appearance = std::nullopt) {
    app::AppOptions o;
    o.page = "main";
    o.appearance = std::move(appearance);
    return o;
}

// A failure is recorded with the factory's error text and null is returned, since a fatal
// assertion cannot be used in a function that returns a value. The appearance is left out here
// because the tests give it in the options passed to the window fixture.
std::unique_ptr<app::PageHost> mainHost(std::shared_ptr<AppEnvironment> graph) {
    QString error;
    auto host = app::makePageHost(mainPage(), &error, std::move(graph));
    EXPECT_TRUE(host) << error.toStdString();
    return host;
}

// One turn of the event loop, then a short pause, for waits bounded by a count of turns.
void turnAndWait() {
    // The loops that call this up to 1200 times wait at least 1200 × 25 ms, about 30 seconds,
    // before they give up, and longer when the events themselves take time.
    QCoreApplication::processEvents();
    ::usleep(25'000);
}

// The cast is unchecked: it holds because these windows get their host from mainHost(), which asks
// for the page "main".
app::MainPageHost* hostOf(AppWindowFixture& w) { return static_cast<app::MainPageHost*>(w.app()->pageHost()); }

// What a command prints, with the display of the test program.
std::string output(const std::string& command) {
    // The command goes through a shell, so callers can redirect its error stream. Its exit status
    // is dropped, and a command that cannot start or prints nothing gives an empty string.
    std::string text;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
        ::pclose(p);
    }
    return text;
}

// openbox on the test's display, for as long as the object lives.
class WindowManager {
public:
    // Returns once openbox manages the display or the wait runs out. It does not fail by itself,
    // so a test asserts running() right after making one.
    WindowManager() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The parent-death signal makes the kernel end openbox when the test program dies without
        // running the destructor, so a crash leaves no window manager behind.
        const char* argv[] = {"setpriv", "--pdeathsig", "TERM", "--", "openbox", nullptr};
        // On failure the pid is set back to -1, which skips both the wait below and the
        // destructor's kill.
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Managing once it names itself on the root window.
        for (int i = 0; i < 1200 && pid_ > 0 && !running(); ++i) ::usleep(25'000);
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        // A signal can interrupt the wait, so it is repeated. Reaping openbox here means it has
        // ended before a later test starts its own.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // A window manager that follows the desktop's conventions sets this property on the root
    // window, and xprop then prints a window id. Without the property the text has no such words.
    static bool running() { return output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos; }

private:
    pid_t pid_ = -1;
};

// The window must have a native id, and winId() creates one if needed. When xprop fails the result
// is empty, which names no state.
std::string netState(const QWindow* window) {
    return output("xprop -id " + std::to_string(window->winId()) + " _NET_WM_STATE 2>/dev/null");
}

// Waits, turning the event loop, until the window's state says whether it skips the task bar.
bool skipsTaskbar(const QWindow* window, bool wanted) {
    for (int i = 0; i < 1200; ++i) {
        // The policy is applied on a later turn of this same thread's loop, so events have to run
        // before each look at the window, or the state would not change however long the wait.
        QCoreApplication::processEvents();
        const std::string state = netState(window);
        // Both atoms must be there to count as skipping. With SKIP_TASKBAR alone `skips` is false,
        // so a wait for true goes on and a wait for false ends.
        const bool skips = state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos &&
                           state.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos;
        if (skips == wanted) return true;
        ::usleep(25'000);
    }
    // The last state is reported here, where it is known; the caller's own expectation then adds
    // which step it was.
    ADD_FAILURE() << "the state stayed " << netState(window);
    return false;
}

// Connects before start(), so a launch that finished inside the call would be noticed too. The
// assertion at the end leaves just this helper: the calling test records the failure and carries
// on.
void launch(app::AppDelegate& delegate) {
    bool done = false;
    QObject::connect(&delegate, &app::AppDelegate::launched, [&done] { done = true; });
    delegate.start();
    for (int i = 0; i < 1200 && !done; ++i) turnAndWait();
    ASSERT_TRUE(done);
}

TEST(TaskbarPolicy, FollowsTheSwitchesOnTheNextTurnAndBringsTheKeyWindowBack) {
    // Made before the windows and so destroyed after them: openbox is there to act on their state
    // messages for the length of the test.
    WindowManager wm;
    ASSERT_TRUE(WindowManager::running()) << "openbox did not start";
    LaunchHome home;
    // Written before the graph is built, so the launch itself has to choose the accessory policy
    // and no switch is changed yet.
    home.setting("showDockIcon", false);
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    w.window()->requestActivate();
    w.settle();

    int monitors = 0;
    // The factory counts its calls and hands back null; the launch is expected to call it exactly
    // once.
    app::AppDelegate delegate(hostOf(w)->model()->environment(), [&](std::shared_ptr<AppEnvironment>) {
        ++monitors;
        return nullptr;
    });
    launch(delegate);
    EXPECT_EQ(monitors, 1);
    // No Dock icon with the menu-bar item on: out of the task bar, and the process stays.
    EXPECT_TRUE(skipsTaskbar(w.window(), true));
    EXPECT_EQ(delegate.presence().activationPolicy(), ActivationPolicy::accessory);
    // Closing the last window must not end an app that can still be reached through its menu-bar
    // item. The flag turns true again below, when the item goes.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    ASSERT_TRUE(delegate.statusItem());
    EXPECT_TRUE(delegate.statusItem()->isVisible());
    EXPECT_EQ(delegate.statusItem()->toolTip(), "Kiv Tidewell");
    EXPECT_FALSE(delegate.statusItem()->icon().isNull());
    // A click on the item (the item's Activate) opens its panel, whose first button brings the
    // closed window back, area unchanged.
    graph->setSelectedArea(Area::cloud);
    w.window()->close();
    w.settle();
    EXPECT_FALSE(w.window()->isVisible());
    // Emits the tray icon's own signal, so this step checks what the app does with a click without
    // going over the bus; ScenesTest sends the real Activate.
    emit delegate.statusItem()->activated(QSystemTrayIcon::Trigger);
    w.settle();
    QQuickWindow* panel = delegate.menuBar()->panel();
    ASSERT_TRUE(panel);
    auto* open = test::findItem(panel, "menuPanel.openApp");
    ASSERT_TRUE(open);
    QTest::mouseClick(panel, Qt::LeftButton, {}, open->mapToScene(QPointF(open->width() / 2, open->height() / 2)).toPoint());
    w.settle();
    EXPECT_TRUE(w.window()->isVisible());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(graph->selectedArea(), Area::cloud);

    // The switch is followed one turn later, never inside the change.
    graph->settings().menuBarEnabled.set(false);
    // No events have run since the setting changed, so the old policy must still be in force. The
    // wait on the next line turns the loop and lets the change through.
    EXPECT_EQ(delegate.presence().activationPolicy(), ActivationPolicy::accessory);
    EXPECT_TRUE(skipsTaskbar(w.window(), false));
    EXPECT_EQ(delegate.presence().activationPolicy(), ActivationPolicy::regular);
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(delegate.statusItem()->isVisible());

    // Back to accessory: the window that was key comes to the front again.
    graph->settings().menuBarEnabled.set(true);
    EXPECT_TRUE(skipsTaskbar(w.window(), true));
    // Focus is given by the window manager and arrives as an event, some turns after the state has
    // changed.
    for (int i = 0; i < 1200 && QGuiApplication::focusWindow() != w.window(); ++i)
        turnAndWait();
    EXPECT_EQ(QGuiApplication::focusWindow(), w.window());
    EXPECT_TRUE(delegate.statusItem()->isVisible());

    // The Dock icon on wins over the menu-bar item.
    graph->settings().showDockIcon.set(true);
    EXPECT_TRUE(skipsTaskbar(w.window(), false));
    // The flag belongs to the application and an accessory policy clears it, so it is set for the
    // tests that follow.
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

// The window is up before the launch stores the running version, and the sheet still names it.
TEST(Launch, AnUpdateShowsTheNewVersionsNotesInTheWindowMadeBeforeTheLaunch) {
    // The bundle is at 2.1.0 and the stored version is 2.0.0, so the launch sees an update and
    // turns the What's New flag on.
    LaunchHome home("2.1.0");
    home.setting("lastSeenVersion", "2.0.0");
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    app::AppDelegate delegate(hostOf(w)->model()->environment(), nullptr);
    launch(delegate);
    w.settle();
    EXPECT_TRUE(graph->showWhatsNew());
    EXPECT_EQ(w.item("whatsNewHeading")->property("text").toString(), "What's new in Kiv Tidewell 2.1.0");
    EXPECT_EQ(test::child(w.item("note.0"), "noteTitle")->property("text").toString(), "A new main window");
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

// Given the window the app opens on, the launch comes after that window's first frame, once; a
// window that shows no frame does not hold it back.
TEST(Launch, ComesAfterTheFirstFrameOfTheWindowTheAppOpensOn) {
    LaunchHome home;
    auto graph = home.environment();
    AppWindowFixture w(mainPage(), mainHost(graph));
    ASSERT_TRUE(w.ok());
    for (const bool shows : {true, false}) {
        SCOPED_TRACE(shows ? "shown" : "never shown");
        QQuickWindow first;
        first.resize(200, 200);
        // The signal can be emitted on Qt Quick's render thread. The direct connection runs the
        // lambda there at once, so the flag is set when the frame is swapped and not when a queued
        // call gets its turn; being read from the main thread, it has to be atomic.
        std::atomic<bool> framed{false};
        QObject::connect(&first, &QQuickWindow::frameSwapped, &first, [&framed] { framed = true; }, Qt::DirectConnection);
        app::AppDelegate delegate(hostOf(w)->model()->environment(), nullptr);
        int launches = 0;
        bool framedFirst = false;
        QObject::connect(&delegate, &app::AppDelegate::launched, [&] {
            ++launches;
            // Takes the flag's value at the moment of the launch, as a frame that came later would
            // set `framed` as well.
            framedFirst = framed;
        });
        // Called before the window is shown, so its first frame cannot slip by before the delegate
        // waits for it.
        delegate.start(&first);
        if (shows) first.show();
        for (int i = 0; i < 1200 && launches == 0; ++i) turnAndWait();
        ASSERT_EQ(launches, 1);
        // For the shown window the launch found a frame already swapped. For the other it came
        // with none, which leaves the delegate's own limit as what released it.
        EXPECT_EQ(framedFirst, shows);
        // Past the wait for a frame: still once.
        for (int i = 0; i < app::AppDelegate::firstFrameWaitMilliseconds / 25 + 8; ++i) turnAndWait();
        // The loop before this runs at least as long as the delegate's limit for a first frame:
        // one 25 ms turn for each 25 ms of it, and 8 more, another 200 ms. A second launch set off
        // by that limit would be counted by now.
        EXPECT_EQ(launches, 1);
    }
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

// The change of a mapped window by message is the test above's, on the main window.
TEST(TaskbarPolicy, AWindowMadeLaterTakesTheCurrentPolicyAndToolWindowsDoNotCount) {
    WindowManager wm;
    ASSERT_TRUE(WindowManager::running()) << "openbox did not start";
    app::TaskbarPresence presence;
    presence.setActivationPolicy(ActivationPolicy::accessory);
    QWindow later;
    later.resize(200, 100);
    later.show();
    EXPECT_TRUE(skipsTaskbar(&later, true));
    // Compared before `tool` is made: Qt lists a tool window among its top-level windows, while
    // counts() refuses it.
    ASSERT_EQ(presence.windows().size(), QGuiApplication::topLevelWindows().size());

    QWindow tool;
    tool.setFlags(Qt::Tool);
    // The window is not shown, so the flag alone has to decide.
    EXPECT_FALSE(app::TaskbarPresence::counts(&tool));
}

// The main window over a LaunchHome, without an AppDelegate, so no launch runs. The window is made
// when a test calls open(), which leaves time to put files or settings in the home first.
// Shortcuts are then sent as real keys, and menu entries are looked up by name.
class MenusTest : public ::testing::Test {
protected:
    void open(std::optional<std::string> appearance = std::nullopt) {
        graph_ = home_.environment();
        window_ = std::make_unique<AppWindowFixture>(mainPage(std::move(appearance)), mainHost(graph_));
        ASSERT_TRUE(window_->ok());
        window_->window()->requestActivate();
        // The shortcuts answer only in the active window.
        for (int i = 0; i < 1200 && QGuiApplication::focusWindow() != window_->window(); ++i)
            turnAndWait();
        ASSERT_EQ(QGuiApplication::focusWindow(), window_->window());
        window_->settle();
    }
    // The settings window is a top-level window apart from the main one, so it is closed while the
    // commands that hold it still exist. A test that failed before making its window has nothing
    // to close.
    void TearDown() override {
        if (window_ && hostOf(*window_)->commands()->settingsWindow()) hostOf(*window_)->commands()->settingsWindow()->close();
    }
    // Adds Ctrl to the key and lets the window settle, so a test can check the result on its next
    // line.
    void press(Qt::Key key) {
        QTest::keyClick(window_->window(), key, Qt::ControlModifier);
        window_->settle();
    }
    // Searches the window's QObject children at any depth, not its visual items, and so also finds
    // menus and entries that are not showing. Gives null when nothing has the name.
    QObject* menuObject(const char* name) { return window_->window()->findChild<QObject*>(QString::fromUtf8(name)); }

    // The window is destroyed first, then the graph it shows, and last the home, which puts HOME
    // back.
    LaunchHome home_;
    std::shared_ptr<AppEnvironment> graph_;
    std::unique_ptr<AppWindowFixture> window_;
};

TEST_F(MenusTest, CtrlDigitsOpenTheTenAreasAndCtrlYTheHistory) {
    open();
    // Ctrl+1 stands last, so it has to bring the window back from the tools: it cannot pass merely
    // because the window opened on Smart Scan.
    const std::vector<std::pair<Qt::Key, Area>> keys = {
        {Qt::Key_2, Area::cleanup},   {Qt::Key_3, Area::protection},   {Qt::Key_4, Area::speed},
        {Qt::Key_5, Area::applications}, {Qt::Key_6, Area::files},     {Qt::Key_7, Area::storageMap},
        {Qt::Key_8, Area::cloud},     {Qt::Key_9, Area::assistant},    {Qt::Key_0, Area::tools},
        {Qt::Key_1, Area::smartScan},
    };
    for (const auto& [key, area] : keys) {
        press(key);
        EXPECT_EQ(graph_->selectedArea(), area) << area::rawValue(area);
    }
    // Shows that none of the digits opened the history, so the next check belongs to Ctrl+Y.
    EXPECT_FALSE(graph_->showHistory());
    press(Qt::Key_Y);
    EXPECT_TRUE(graph_->showHistory());
}

TEST_F(MenusTest, TheMenuButtonOpensFourMenusWithNoFileMenu) {
    open();
    window_->click(window_->item("menuButton"));
    QObject* menu = menuObject("appMenu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->property("visible").toBool());
    QStringList titles;
    for (const char* name : {"menu.app", "menu.view", "menu.go", "menu.help"}) {
        QObject* sub = menuObject(name);
        ASSERT_TRUE(sub) << name;
        titles << sub->property("title").toString();
    }
    EXPECT_EQ(titles, (QStringList{"Kiv Tidewell", "View", "Go", "Help"}));
    // Covers the named and unnamed objects below the window; one without a title property yields
    // an empty string and passes.
    for (QObject* o : window_->window()->findChildren<QObject*>())
        EXPECT_NE(o->property("title").toString(), "File") << o->objectName().toStdString();
    QStringList go;
    for (const auto& item : hostOf(*window_)->commands()->goItems()) go << item.toMap().value("title").toString();
    EXPECT_EQ(go.size(), 10);
    EXPECT_EQ(menuObject("item.uninstall")->property("text").toString(), QStringLiteral("Uninstall Kiv Tidewell\u2026"));
}

// The Help menu as it shows, left beside the test in both appearances for a look.
TEST_F(MenusTest, TheHelpMenuShowsInBothAppearances) {
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        // The window from the previous round goes before open() makes the next, so the two do not
        // compete for the focus and the keys.
        window_.reset();
        open(appearance);
        window_->click(window_->item("menuButton"));
        // Four Downs step through the app, View and Go entries to Help, the fourth, and Right
        // opens it. The window settles after each key, so the next one finds the highlight already
        // moved.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right}) {
            QTest::keyClick(window_->window(), key);
            window_->settle();
        }
        QObject* help = menuObject("menu.help");
        ASSERT_TRUE(help);
        EXPECT_TRUE(help->property("visible").toBool());
        if (const char* dir = std::getenv("KIV_SCREENSHOTS"))
            window_->grab().save(QString::fromUtf8(dir) + "/menus-help-" + appearance + ".png");
        QTest::keyClick(window_->window(), Qt::Key_Escape);
        QTest::keyClick(window_->window(), Qt::Key_Escape);
        window_->settle();
    }
}

TEST_F(MenusTest, CtrlCommaBringsTheSettingsWindowToTheFront) {
    open();
    press(Qt::Key_Comma);
    QQuickWindow* settings = hostOf(*window_)->commands()->settingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->objectName(), "settings");
    EXPECT_TRUE(settings->isVisible());
    for (int i = 0; i < 1200 && QGuiApplication::focusWindow() != settings; ++i)
        turnAndWait();
    EXPECT_EQ(QGuiApplication::focusWindow(), settings);
    // A second time brings the same window forward again.
    window_->window()->requestActivate();
    window_->settle();
    press(Qt::Key_Comma);
    // The same pointer as before: the second press reused the window instead of making another.
    EXPECT_EQ(hostOf(*window_)->commands()->settingsWindow(), settings);
}

TEST_F(MenusTest, TheUpdateItemFollowsTheUpdaterAndTheFeedbackMailNamesTheVersion) {
    open();
    QObject* update = menuObject("item.checkForUpdates");
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->property("enabled").toBool());
    home_.updater->setCanCheck(true);
    window_->settle();
    EXPECT_TRUE(update->property("enabled").toBool());
    // Fires the entry's signal by name, which runs its action without opening the menu.
    QMetaObject::invokeMethod(update, "triggered");
    EXPECT_EQ(home_.updater->checks, 1);
    home_.updater->setCanCheck(false);
    window_->settle();
    EXPECT_FALSE(update->property("enabled").toBool());

    QMetaObject::invokeMethod(menuObject("item.feedback"), "triggered");
    ASSERT_EQ(home_.opener->opened.size(), 1u);
    // The version comes from the bundle's Info.plist, where LaunchHome writes "2.3" by default,
    // and the address from the facilities set in environment().
    EXPECT_EQ(home_.opener->opened[0],
              feedbackURL("help@kiv.example", "2.3", systemVersionText(platform::runningSystemVersion().text())));
    // Spelled out apart from feedbackURL(), so a change in that function's encoding shows here:
    // the spaces in "Kiv Tidewell 2.3 feedback" must come out as %20.
    EXPECT_TRUE(home_.opener->opened[0].starts_with("mailto:help@kiv.example?subject=Kiv%20Tidewell%202.3%20feedback&body="));
}

// Presses the button of the removal's question with this text once it is up.
void answer(const QString& button, QString* shown) {
    // Call this before triggering the removal: the question keeps control until it is answered, so
    // the click has to come from a timer that its event loop runs. `shown` must outlive the
    // answer, as the timer writes through it.
    QTimer::singleShot(0, [button, shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The question is not up yet, so the attempt is put off to another turn of the loop.
        if (!box) return answer(button, shown);
        *shown = box->text() + " | " + box->informativeText();
        for (auto* b : box->findChildren<QPushButton*>())
            if (b->text() == button) return QTest::mouseClick(b, Qt::LeftButton);
        ADD_FAILURE() << "no button " << button.toStdString();
        // Closes the question all the same, so the call waiting for an answer returns and the test
        // fails instead of hanging.
        box->reject();
    });
}

TEST_F(MenusTest, UninstallAsksFirstAndThenRemovesTheAppsOwnFilesAndMovesItsBundleToTheTrash) {
    const std::string home = home_.home();
    // Each path becomes a folder with a file in it, so the removal has to take whole trees and not
    // just empty folders.
    for (auto relative : SelfRemoval::ownPaths) test::writeFile(home + "/" + std::string(relative) + "/file", "x");
    test::writeFile(home + "/.local/share/applications/com.kiv.tidewell.mac.desktop", "[Desktop Entry]\n");
    // A file of the user's own, which must come through the removal with its content unchanged.
    test::writeFile(home + "/Documents/keep.txt", "mine");
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    // The XDG variables already point into the test's home when the graph is made, so the desktop
    // entry is looked for there, however early they are read.
    open();
    QObject* item = menuObject("item.uninstall");
    ASSERT_TRUE(item);

    QString shown;
    answer("Cancel", &shown);
    QMetaObject::invokeMethod(item, "triggered");
    window_->settle();
    EXPECT_EQ(shown, "Uninstall Kiv Tidewell? | " + QString::fromStdString(SelfRemoval::question().text));
    // Cancel must leave the files and the bundle as they were; the second round starts from this
    // same state.
    for (auto relative : SelfRemoval::ownPaths) EXPECT_TRUE(test::exists(home + "/" + std::string(relative))) << relative;
    EXPECT_TRUE(test::exists(home_.bundle()));

    answer("Uninstall", &shown);
    QMetaObject::invokeMethod(item, "triggered");
    window_->settle();
    for (auto relative : SelfRemoval::ownPaths) EXPECT_FALSE(test::exists(home + "/" + std::string(relative))) << relative;
    EXPECT_FALSE(test::exists(home + "/.local/share/applications/com.kiv.tidewell.mac.desktop"));
    EXPECT_FALSE(test::exists(home + "/" + std::string(SelfRemoval::preferencesFile)));
    EXPECT_EQ(test::readFile(home + "/Documents/keep.txt"), "mine");
    EXPECT_FALSE(test::exists(home_.bundle()));
    // Compares the whole listing: the bundle is moved to the Trash, while the app's own files are
    // deleted and must not turn up there.
    EXPECT_EQ(test::entries(home + "/.Trash"), (std::vector<std::string>{"Kiv Tidewell.app"}));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

// The scenes over a launched delegate: the item as the stand-in panel lists it, its panel, and
// the settings window that switches it.
class ScenesTest : public ::testing::Test {
protected:
    // The switch is stored before the graph is built because the launch reads it: started with it
    // off, the delegate makes no status item at all.
    void launchApp(bool menuBar = true) {
        home_.setting("menuBarEnabled", menuBar);
        graph_ = home_.environment();
        window_ = std::make_unique<AppWindowFixture>(mainPage(), mainHost(graph_));
        ASSERT_TRUE(window_->ok());
        window_->settle();
        delegate_ = std::make_unique<app::AppDelegate>(hostOf(*window_)->model()->environment());
        launch(*delegate_);
    }
    void TearDown() override {
        if (window_ && hostOf(*window_)->commands()->settingsWindow()) hostOf(*window_)->commands()->settingsWindow()->close();
        delegate_.reset();
        // The item has left the bus before the next test looks.
        until([&] { return items().isEmpty(); });
        // This flag and the appearance belong to the whole process and outlive the fixture, so
        // both are put back to what the next test expects.
        QGuiApplication::setQuitOnLastWindowClosed(true);
        qml::AppearanceState::shared().setAppearance(Appearance::light);
    }
    // The items the stand-in panel holds, asked over a connection of the test's own.
    static QStringList items() {
        // Qt keeps connections by name: the first call opens this one and later calls get it
        // again, so polling through until() does not pile up connections.
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(StandInDesktop::shared().bus->address()),
                                                          QStringLiteral("kiv-test-panel"));
        QDBusMessage get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = c.call(get);
        if (reply.arguments().isEmpty()) return {};
        // A property read over D-Bus comes wrapped in a variant, so the list is unwrapped twice:
        // the argument holds a QDBusVariant, and that holds the strings.
        return reply.arguments().front().value<QDBusVariant>().variant().toStringList();
    }
    // The panel's Activate, sent without waiting: this process answers it.
    static void activate(const QString& service) {
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(StandInDesktop::shared().bus->address()),
                                                          QStringLiteral("kiv-test-panel"));
        QDBusMessage call = QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                           "Activate");
        // The two integers are the x and y that Activate's signature asks for. The app opens the
        // panel at the pointer instead: the test below moves the pointer to 300,200 and finds the
        // panel there although 0,0 was sent.
        call << 0 << 0;
        // A blocking call would hold up the very thread that has to handle it. The caller waits
        // for the effect with until(), which turns the loop.
        c.send(call);
    }
    template <typename Condition>
    static bool until(Condition condition) {
        for (int i = 0; i < 1200; ++i) {
            if (condition()) return true;
            turnAndWait();
        }
        // One more look after the last turn, which may have brought the condition about.
        return condition();
    }
    static void click(QQuickWindow* window, const char* name) {
        auto* item = test::findItem(window, QString::fromUtf8(name));
        ASSERT_TRUE(item) << name;
        // mouseClick takes a point in the window, so the item's centre is mapped from its own
        // coordinates to the scene's.
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // Saved where KIV_SCENES_GRABS names, in both appearances, to be looked at.
    static void save(QQuickWindow* window, const std::string& name) {
        const char* dir = std::getenv("KIV_SCENES_GRABS");
        if (!dir) return;
        for (Appearance a : {Appearance::light, Appearance::dark}) {
            qml::AppearanceState::shared().setAppearance(a);
            // Five turns, at least 125 ms, let the window draw the new appearance before it is
            // grabbed.
            for (int i = 0; i < 5; ++i) turnAndWait();
            window->grabWindow().save(QString::fromStdString(std::string(dir) + "/" + name +
                                                             (a == Appearance::dark ? "-dark" : "-light") + ".png"));
        }
        qml::AppearanceState::shared().setAppearance(Appearance::light);
    }

    // Destroyed in reverse: the delegate, the window, the graph and then the home.
    LaunchHome home_;
    std::shared_ptr<AppEnvironment> graph_;
    std::unique_ptr<AppWindowFixture> window_;
    std::unique_ptr<app::AppDelegate> delegate_;
};

TEST_F(ScenesTest, TheMainWindowOpensCentredAtItsSizeAboveItsMinimum) {
    launchApp();
    QQuickWindow* main = window_->window();
    EXPECT_EQ(main->title(), "Kiv Tidewell");
    EXPECT_EQ(main->size(), QSize(1200, 720));
    EXPECT_EQ(main->minimumSize(), QSize(900, 620));
    const QRect free = main->screen()->availableGeometry();
    // Half of 1200 by 720 is taken off the centre of the free area. On a free area of 1280 by 800
    // at 0,0 the centre is 639,399 in whole pixels, so the window stands at 39,39.
    EXPECT_EQ(main->position(), free.center() - QPoint(600, 360));
}

TEST_F(ScenesTest, ActivateOpensThePanelAtThePointerAndASecondEscapeOrAClickOutsideClosesIt) {
    launchApp();
    ASSERT_TRUE(until([] { return items().size() == 1; })) << items().join(' ').toStdString();
    const QString service = items().front();
    QCursor::setPos(300, 200);
    activate(service);
    // The panel may not exist before its first opening, so the pointer is tested before its
    // visibility.
    ASSERT_TRUE(until([&] { return delegate_->menuBar()->panel() && delegate_->menuBar()->panel()->isVisible(); }));
    QQuickWindow* panel = delegate_->menuBar()->panel();
    window_->settle();
    EXPECT_EQ(panel->position(), QPoint(300, 200));
    EXPECT_EQ(panel->width(), 320);
    EXPECT_TRUE(panel->flags().testFlag(Qt::Popup));
    EXPECT_TRUE(panel->flags().testFlag(Qt::FramelessWindowHint));
    QStringList titles;
    for (const char* name : {"menuPanel.openApp", "menuPanel.freeUpMemory", "menuPanel.settings", "menuPanel.quit"}) {
        auto* button = test::findItem(panel, name);
        ASSERT_TRUE(button) << name;
        titles << button->property("text").toString();
    }
    EXPECT_EQ(titles, (QStringList{"Open Kiv Tidewell", "Free Up Memory", QStringLiteral("Settings\u2026"), "Quit Kiv Tidewell"}));
    EXPECT_EQ(test::findItem(panel, "menuPanelHeading")->property("text").toString(), "Kiv Tidewell");

    // Freeing memory keeps the panel up and shows the graph's text under its button.
    click(panel, "menuPanel.freeUpMemory");
    auto* memory = test::findItem(panel, "menuPanel.memoryText");
    ASSERT_TRUE(memory);
    EXPECT_TRUE(until([&] { return memory->isVisible() && !memory->property("text").toString().isEmpty(); }));
    EXPECT_TRUE(panel->isVisible());
    save(panel, "menu-bar-panel");

    activate(service);
    EXPECT_TRUE(until([&] { return !panel->isVisible(); }));
    // Near the screen's corner the panel stays inside the free area.
    const QRect free = panel->screen()->availableGeometry();
    // Five pixels from the edge a panel 320 wide has no room: unmoved, it would reach from right -
    // 5 to right + 314. It has to shift to lie inside the free area.
    QCursor::setPos(free.right() - 5, free.bottom() - 5);
    activate(service);
    ASSERT_TRUE(until([&] { return panel->isVisible(); }));
    EXPECT_TRUE(until([&] { return free.contains(panel->geometry()); }))
        << panel->x() << "," << panel->y() << " " << panel->width() << "x" << panel->height() << " in " << free.width() << "x"
        << free.height();
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(until([&] { return !panel->isVisible(); }));
    activate(service);
    ASSERT_TRUE(until([&] { return panel->isVisible(); }));
    // The point is relative to the panel, so negative coordinates lie outside it. A popup window
    // receives such clicks itself, which is how it can close on them.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(until([&] { return !panel->isVisible(); }));
}

TEST_F(ScenesTest, SettingsFromThePanelSwitchesTheItemOffAndOnAtOnce) {
    launchApp();
    ASSERT_TRUE(until([] { return items().size() == 1; }));
    delegate_->menuBar()->togglePanel();
    QQuickWindow* panel = delegate_->menuBar()->panel();
    // Checked without a wait, as togglePanel() is called directly and shows the panel before it
    // returns.
    ASSERT_TRUE(panel && panel->isVisible());
    click(panel, "menuPanel.settings");
    QQuickWindow* settings = hostOf(*window_)->commands()->settingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(until([&] { return settings->isVisible() && !panel->isVisible(); }));
    EXPECT_TRUE(until([&] { return QGuiApplication::focusWindow() == settings; }));
    EXPECT_EQ(settings->title(), "Settings");
    EXPECT_EQ(settings->size(), QSize(780, 500));
    // An equal minimum and maximum keep the user from resizing the window.
    EXPECT_EQ(settings->minimumSize(), settings->maximumSize());
    window_->settle();
    save(settings, "settings-window");

    click(settings, "setting.menuBarEnabled");
    // The setting changes within the click, while the item's leaving the bus takes further turns
    // and is waited for.
    EXPECT_FALSE(graph_->settings().menuBarEnabled.value());
    EXPECT_TRUE(until([] { return items().isEmpty(); }));
    // Switching off after the launch hides the item but keeps the object, unlike a launch with the
    // switch off, where there is none.
    EXPECT_FALSE(delegate_->statusItem()->isVisible());
    click(settings, "setting.menuBarEnabled");
    EXPECT_TRUE(graph_->settings().menuBarEnabled.value());
    EXPECT_TRUE(until([] { return items().size() == 1; }));
    EXPECT_TRUE(delegate_->statusItem()->isVisible());

    click(settings, "setting.showDockIcon");
    EXPECT_FALSE(graph_->settings().showDockIcon.value());
    // The store's change reaches the switch, whoever made it.
    graph_->settings().showDockIcon.set(true);
    auto* dock = test::findItem(settings, "setting.showDockIcon");
    EXPECT_TRUE(until([&] { return dock->property("checked").toBool(); }));
}

TEST_F(ScenesTest, WithTheSwitchOffAtLaunchThereIsNoItemAndTheMainWindowsOpenerServes) {
    launchApp(false);
    EXPECT_FALSE(delegate_->statusItem());
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    window_->window()->close();
    window_->settle();
    // With no item there is no panel to reopen the closed window, so the action the main window
    // gave the graph has to do it.
    graph_->openWindowAction()("main");
    EXPECT_TRUE(window_->window()->isVisible());
}

TEST_F(ScenesTest, TheBindingsWriteStoresOnlyAChangedValue) {
    launchApp();
    int notices = 0;
    auto watch = graph_->settings().menuBarEnabled.subscribe([&](const bool&) { ++notices; });
    delegate_->menuBar()->write(true);
    // The stored value is already true, so writing true again tells the subscriber nothing. The
    // first false then gives one notice, and the repeated false leaves the count at 1.
    EXPECT_EQ(notices, 0);
    delegate_->menuBar()->write(false);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(graph_->settings().menuBarEnabled.value());
    delegate_->menuBar()->write(false);
    EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace kiv
