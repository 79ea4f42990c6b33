// The main window's chrome under a real window manager: openbox on the test's own X server, real
// pointer events from xdotool, the window's state read back with xprop, and a stand-in settings
// portal on a private session bus for the desktop's double-click choice. Also, in process, the
// configurator's attach-once rules and the corners in the window's own pixels.
#include "KivTidewell/AppEnvironment.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "EventLoop.h"
#include "FullScreenNotices.h"
#include "KivTidewell/WindowChrome.h"
#include "MainWindowModel.h"
#include "PageHosts.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/URLOpener.h"
#include "ScanFlowUIQml/QtScheduler.h"
#include "TestSupport/Openbox.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestSupport.h"
#include "TitleBarAreaView.h"
#include "WindowConfigurator.h"
#include "WindowTestSupport.h"

namespace kiv {

// The desktop's title-bar choice; none: the desktop has no such key.
class ChoicePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::optional<QString> choice;
public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group == QLatin1String("org.gnome.desktop.wm.preferences") && key == QLatin1String("action-double-click-titlebar") &&
            choice)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(*choice)));
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        return {};
    }
};

namespace {

using test::AppWindowFixture;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The window manager and the bus, for the whole program; the portal answers once the
// application exists.
struct Desktop {
    test::TempDir dir{"kiv-chrome-desktop"};
    std::unique_ptr<test::Openbox> openbox;
    std::unique_ptr<test::PrivateBus> bus;
    ChoicePortal portal;
    bool portalReady = false;

    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }
    void servePortal() {
        if (portalReady || !bus || bus->address().empty()) return;
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromStdString(bus->address()), "portal");
        portalReady = c.isConnected() && c.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots) &&
                      c.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
};

const test::DesktopSetUp setUp([] {
    Desktop& d = Desktop::shared();
    d.openbox = std::make_unique<test::Openbox>(std::getenv("DISPLAY"));
    d.bus = std::make_unique<test::PrivateBus>(d.dir.path());
    if (!d.bus->address().empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", d.bus->address().c_str(), 1);
});

void sendChoiceChanged(const QString& value) {
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.gnome.desktop.wm.preferences") << QStringLiteral("action-double-click-titlebar")
           << QVariant::fromValue(QDBusVariant(value));
    QDBusConnection(QStringLiteral("portal")).send(signal);
}

// A home of its own, past the onboarding, with the app's defaults in it.
class ChromeHome {
public:
    ChromeHome() : saved_(std::getenv("HOME") ? std::getenv("HOME") : "") {
        ::setenv("HOME", home_.path().c_str(), 1);
        test::makeDirs(home_.path() + "/Library/Preferences");
        platform::writePropertyListAtomically(home_.path() + "/Library/Preferences/com.kiv.tidewell.mac.plist",
                                              platform::PropertyList::Dictionary{{"hasCompletedOnboarding", true}});
    }
    ~ChromeHome() { ::setenv("HOME", saved_.c_str(), 1); }
    std::shared_ptr<AppEnvironment> environment() {
        auto f = AppFacilities::system(std::make_shared<QtScheduler>());
        f.urlOpener = std::make_shared<platform::FakeURLOpener>();
        f.rulesAddress = "file://" + home_.path() + "/no-rules.json";
        return AppEnvironment::make(std::move(f));
    }

private:
    std::string saved_;
    test::TempDir home_{"kiv-chrome-home"};
};

// The main window over a graph of a fresh home.
struct MainChrome {
    ChromeHome home;
    std::shared_ptr<AppEnvironment> graph = home.environment();
    std::unique_ptr<AppWindowFixture> w;

    explicit MainChrome(std::optional<Size> size = Size{900, 620}, const char* appearance = "light") {
        app::AppOptions o;
        o.page = "main";
        o.size = size;
        o.appearance = appearance;
        QString error;
        auto host = app::makePageHost(o, &error, graph);
        EXPECT_TRUE(host) << error.toStdString();
        w = std::make_unique<AppWindowFixture>(o, std::move(host));
        if (!w->ok()) return;
        // Configured one turn after it is made; the manager maps and focuses it in its own time.
        runLoopUntil([&] { return lights()->window() == window() && window()->isActive(); });
    }
    QQuickWindow* window() const { return w->window(); }
    app::WindowConfigurator* configurator() const { return window()->findChild<app::WindowConfigurator*>(); }
    app::TrafficLights* lights() const { return &configurator()->lights(); }
    app::TitleBarAreaView* strip() const { return qobject_cast<app::TitleBarAreaView*>(w->item("TitleBarArea")); }
    QQuickItem* button(const char* name) const { return w->item(QStringLiteral("windowButton.") + name); }
    app::DoubleClickChoice* choice() const {
        auto* model = static_cast<app::MainPageHost*>(w->app()->pageHost())->model();
        return qobject_cast<app::DoubleClickChoice*>(model->doubleClickChoice());
    }
};

// Everything the X server had for the app before now has reached it.
void syncX() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The app keeps answering while xdotool runs.
void xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    runLoopUntil([&] { return p.state() == QProcess::NotRunning; });
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    syncX();
}

QStringList at(QPoint p) { return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}; }

// The window manager's view of the window.
QString wmState(const QWindow* window) {
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_STATE")});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void waitForState(const QWindow* window, const char* state, bool present = true) {
    runLoopUntil([&] { return wmState(window).contains(QLatin1String(state)) == present; });
}

QPoint globalCentre(const QQuickItem* item) { return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

// Holds the left button at `from`, starts a move or resize with a one-point motion, then goes to
// `to`; the manager takes over in its own time, so the last motion is repeated until `done`.
void drag(QPoint from, QPoint to, const std::function<bool()>& done) {
    xdotool(at(from) << QStringLiteral("mousedown") << QStringLiteral("1"));
    xdotool(at(from + QPoint(1, 0)));
    for (int i = 0; i < 200 && !done(); ++i) {
        xdotool(at(to + QPoint(0, i % 2)));
        xdotool(at(to));
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

void doubleClick(QPoint p) {
    xdotool(at(p) << QStringLiteral("click") << QStringLiteral("--repeat") << QStringLiteral("2") << QStringLiteral("--delay")
                  << QStringLiteral("60") << QStringLiteral("1"));
}

// Under load the two clicks can land further apart than a double click allows; a pair the window
// did not change for in ten seconds, and is still as it was, is sent again.
// Runs the event loop for up to `ms`; whether `done` came to hold.
bool runLoopFor(int ms, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return true;
}

void doubleClickUntilState(const QWindow* window, QPoint p, const char* state) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        doubleClick(p);
        if (runLoopFor(10'000, [&] { return wmState(window).contains(QLatin1String(state)); })) return;
        if (window->windowStates() != Qt::WindowNoState) break;
    }
    waitForState(window, state);
}

// A point of the strip where no control stands.
QPoint stripPoint(const QWindow* window) { return window->position() + QPoint(420, 20); }

void saveShot(QImage image, const char* name) {
    if (const char* dir = std::getenv("KIV_SCREENSHOTS")) image.save(QString::fromUtf8(dir) + "/" + name);
}

TEST(WindowChrome, TheOpenboxDesktopIsThere) {
    ASSERT_TRUE(Desktop::shared().openbox && Desktop::shared().openbox->running());
    Desktop::shared().servePortal();
    ASSERT_TRUE(Desktop::shared().portalReady);
}

TEST(WindowChrome, DraggingTheStripMovesTheWindowByTheDragAndATripleClickDragsToo) {
    MainChrome m;
    ASSERT_TRUE(m.w->ok());
    QQuickWindow* window = m.window();
    window->setPosition(100, 60);
    runLoopUntil([&] { return window->position() == QPoint(100, 60); });

    // The move starts at the press's first motion, one point on, and follows the pointer from there.
    // Under load the window manager now and then lets a started move go before the pointer moves
    // on, or the press reaches the window before the manager has it where Qt says; the window
    // stays where it was and the drag is made again, a second after. Each drag starts at most one move.
    int drags = 0;
    for (int attempt = 0; attempt < 3 && window->position() != QPoint(200, 110); ++attempt) {
        if (attempt > 0) runLoopFor(1000, [] { return false; });
        const QPoint from = stripPoint(window);
        drag(from, from + QPoint(101, 50), [&] { return window->position() == QPoint(200, 110); });
        ++drags;
    }
    EXPECT_EQ(window->position(), QPoint(200, 110));
    EXPECT_GE(m.strip()->movesStarted(), 1);
    EXPECT_LE(m.strip()->movesStarted(), drags);

    // The second click of three is a double click; with "None" it leaves the window be, and the
    // third press drags.
    m.graph->facilities().defaults->set("AppleActionOnDoubleClick", std::string("None"));
    const int before = m.strip()->movesStarted();
    const QPoint again = stripPoint(window);
    // Under load the clicks can fall apart so that the press which drags counts as a double click;
    // the three are sent again, a second after, while the window has not moved.
    // The same holds for a move the window manager lets go, so each try starts at most one move.
    int tries = 0;
    for (int attempt = 0; attempt < 3 && window->position() == QPoint(200, 110); ++attempt) {
        if (attempt > 0) runLoopFor(1000, [] { return false; });
        doubleClick(again);
        drag(again, again - QPoint(-1 + 60, 40), [&] { return window->position() == QPoint(140, 70); });
        ++tries;
    }
    EXPECT_EQ(window->position(), QPoint(140, 70));
    EXPECT_GE(m.strip()->movesStarted(), before + 1);
    EXPECT_LE(m.strip()->movesStarted(), before + tries);
}

TEST(WindowChrome, ADoubleClickOnTheStripDoesWhatTheUserChose) {
    Desktop& desktop = Desktop::shared();
    desktop.servePortal();
    ASSERT_TRUE(desktop.portalReady);
    using D = WindowChrome::DoubleClick;
    const struct Case {
        const char* name;
        std::optional<std::string> system;
        std::optional<QString> desktop;
        D action;
        const char* state;  // none: nothing happens
    } cases[] = {
        {"Minimize", "Minimize", std::nullopt, D::minimize, "_NET_WM_STATE_HIDDEN"},
        {"None", "None", QStringLiteral("minimize"), D::none, nullptr},
        {"no choice", std::nullopt, std::nullopt, D::zoom, "_NET_WM_STATE_MAXIMIZED_VERT"},
        {"the desktop's minimize", std::nullopt, QStringLiteral("minimize"), D::minimize, "_NET_WM_STATE_HIDDEN"},
        {"the desktop's none", std::nullopt, QStringLiteral("none"), D::none, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.portal.choice = c.desktop;
        MainChrome m;
        ASSERT_TRUE(m.w->ok());
        if (c.system) m.graph->facilities().defaults->set("AppleActionOnDoubleClick", *c.system);
        // The portal answers in its own time, and the strip is handed the choice by a binding.
        runLoopUntil([&] { return m.choice()->action() == c.action && m.strip()->choice() == m.choice(); });
        if (c.state) {
            doubleClickUntilState(m.window(), stripPoint(m.window()), c.state);
        } else {
            doubleClick(stripPoint(m.window()));
            EXPECT_EQ(m.window()->windowStates(), Qt::WindowNoState);
            EXPECT_FALSE(wmState(m.window()).contains(QLatin1String("HIDDEN")));
        }
    }
    desktop.portal.choice.reset();

    // A change on the desktop counts from then on.
    MainChrome m;
    ASSERT_TRUE(m.w->ok());
    EXPECT_EQ(m.choice()->action(), D::zoom);
    sendChoiceChanged(QStringLiteral("minimize"));
    runLoopUntil([&] { return m.choice()->action() == D::minimize; });
    doubleClickUntilState(m.window(), stripPoint(m.window()), "_NET_WM_STATE_HIDDEN");
}

TEST(WindowChrome, ADoubleClickInFullScreenDoesNothing) {
    MainChrome m;
    ASSERT_TRUE(m.w->ok());
    m.graph->facilities().defaults->set("AppleActionOnDoubleClick", std::string("Minimize"));
    m.lights()->zoom();
    waitForState(m.window(), "_NET_WM_STATE_FULLSCREEN");
    runLoopUntil([&] { return m.window()->position() == QPoint(0, 0); });
    m.w->settle();
    doubleClick(stripPoint(m.window()));
    EXPECT_TRUE(m.window()->windowStates().testFlag(Qt::WindowFullScreen));
    EXPECT_FALSE(m.window()->windowStates().testFlag(Qt::WindowMinimized));
    EXPECT_FALSE(wmState(m.window()).contains(QLatin1String("HIDDEN")));
}

// The window's outline (its shape on the screen) and the corners' alpha in the pixels the screen
// shows, and one opaque point inside.
void expectCorners(AppWindowFixture& w, bool clear) {
    const QRegion shape = w.window()->mask();
    EXPECT_EQ(shape.isEmpty(), !clear) << "a shape only while the corners are rounded";
    const QImage grab = w.grab();
    ASSERT_TRUE(grab.hasAlphaChannel());
    const int right = grab.width() - 1, bottom = grab.height() - 1;
    for (QPoint p : {QPoint(1, 1), QPoint(right - 1, 1), QPoint(1, bottom - 1), QPoint(right - 1, bottom - 1)}) {
        SCOPED_TRACE(std::to_string(p.x()) + ", " + std::to_string(p.y()));
        EXPECT_EQ(grab.pixelColor(p).alpha(), clear ? 0 : 255);
        if (clear) {
            EXPECT_FALSE(shape.contains(p));
        }
    }
    if (clear) {
        // The straight edges belong to the window from one radius in.
        for (QPoint p : {QPoint(25, 0), QPoint(right - 25, bottom), QPoint(0, 25), QPoint(right, bottom - 25)})
            EXPECT_TRUE(shape.contains(p)) << p.x() << ", " << p.y();
    }
    EXPECT_EQ(grab.pixelColor(grab.width() / 2, 30).alpha(), 255);
    EXPECT_EQ(grab.pixelColor(30, grab.height() / 2).alpha(), 255);
}

void expectButtonsPlaced(MainChrome& m) {
    const char* names[] = {"close", "minimise", "zoom"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        QQuickItem* b = m.button(names[i]);
        EXPECT_EQ(b->mapToScene(QPointF(0, 0)), QPointF(19 + 23 * i, 19));
        EXPECT_EQ(b->size(), QSizeF(14, 14));
    }
}

TEST(WindowChrome, TheButtonsMinimiseEnterAndLeaveFullScreenAndClose) {
    MainChrome m;
    ASSERT_TRUE(m.w->ok());
    QQuickWindow* window = m.window();
    expectButtonsPlaced(m);
    expectCorners(*m.w, true);
    saveShot(m.w->grab(), "chrome-windowed.png");

    xdotool(at(globalCentre(m.button("minimise"))) << QStringLiteral("click") << QStringLiteral("1"));
    waitForState(window, "_NET_WM_STATE_HIDDEN");
    window->showNormal();
    window->requestActivate();
    waitForState(window, "_NET_WM_STATE_HIDDEN", false);
    runLoopUntil([&] { return window->isActive() && window->isExposed(); });

    xdotool(at(globalCentre(m.button("zoom"))) << QStringLiteral("click") << QStringLiteral("1"));
    waitForState(window, "_NET_WM_STATE_FULLSCREEN");
    runLoopUntil([&] { return window->size() == QSize(1280, 800); });
    EXPECT_EQ(window->property("cornerRadius").toDouble(), 0);
    expectCorners(*m.w, false);
    QQuickItem* row = m.w->item("windowButtonRow");
    // Shown only while the pointer is in the strip.
    EXPECT_TRUE(row->isVisible());
    xdotool(at(window->position() + QPoint(640, 400)));
    m.w->settle();
    EXPECT_FALSE(row->isVisible());
    saveShot(m.w->grab(), "chrome-full-screen.png");
    // Past the windowed strip's width: in full screen the strip spans the whole screen.
    xdotool(at(window->position() + QPoint(1200, 20)));
    m.w->settle();
    EXPECT_TRUE(row->isVisible());

    xdotool(at(globalCentre(m.button("zoom"))) << QStringLiteral("click") << QStringLiteral("1"));
    waitForState(window, "_NET_WM_STATE_FULLSCREEN", false);
    runLoopUntil([&] { return window->size() == QSize(900, 620); });
    m.w->settle();
    expectButtonsPlaced(m);
    expectCorners(*m.w, true);

    xdotool(at(globalCentre(m.button("close"))) << QStringLiteral("click") << QStringLiteral("1"));
    runLoopUntil([&] { return !window->isVisible(); });
}

TEST(WindowChrome, AnInactiveWindowsButtonsAreLightGrey) {
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        MainChrome m(Size{900, 620}, appearance);
        ASSERT_TRUE(m.w->ok());
        xdotool(at(m.window()->position() + QPoint(600, 300)));
        const QColor active = m.w->pixel(m.button("close"), QPointF(7, 7));
        EXPECT_COLOUR_NEAR(active, QColor("#FF5F57"), 12);
        saveShot(m.w->grab(), (std::string("chrome-active-") + appearance + ".png").c_str());

        QQuickWindow other;
        other.resize(200, 200);
        other.setPosition(1000, 500);
        other.show();
        other.requestActivate();
        runLoopUntil([&] { return !m.window()->isActive(); });
        m.w->settle();
        for (const char* name : {"close", "minimise", "zoom"}) {
            SCOPED_TRACE(name);
            EXPECT_COLOUR_NEAR(m.w->pixel(m.button(name), QPointF(7, 7)), QColor("#D6D6D6"), 12);
        }
        saveShot(m.w->grab(), (std::string("chrome-inactive-") + appearance + ".png").c_str());
    }
}

TEST(WindowChrome, ACornerDragResizesDownToTheMinimumAndNoFurther) {
    MainChrome m(std::nullopt);
    ASSERT_TRUE(m.w->ok());
    QQuickWindow* window = m.window();
    window->setPosition(20, 20);
    runLoopUntil([&] { return window->position() == QPoint(20, 20) && window->size() == QSize(1200, 720); });
    // Just inside the rounded corner's outline.
    const QPoint corner = window->position() + QPoint(1200 - 9, 720 - 9);
    // Well past the minimum, which holds.
    drag(corner, corner - QPoint(500, 300), [&] { return window->size() == QSize(900, 620); });
    EXPECT_EQ(window->size(), QSize(900, 620));
    EXPECT_EQ(window->position(), QPoint(20, 20));
}

TEST(WindowChrome, TheShapeAndTheButtonsAttachOncePerWindowAndANewWindowDropsTheOldWatches) {
    MainChrome m;
    ASSERT_TRUE(m.w->ok());
    QQuickWindow* window = m.window();
    app::WindowConfigurator* configurator = m.configurator();
    EXPECT_EQ(window->property("cornerRadius").toDouble(), 25);
    EXPECT_EQ(window->color().alpha(), 0);
    const int shapeWatches = configurator->shape().watchCount();
    const int lightWatches = configurator->lights().watchCount();
    EXPECT_GT(shapeWatches, 0);
    EXPECT_GT(lightWatches, 0);
    int attached = 0;
    QObject::connect(configurator, &app::WindowConfigurator::attach, [&](QQuickWindow* w) { attached += w == window; });

    // Again with the same window: the buttons go back, nothing more is watched.
    QQuickItem* close = m.button("close");
    close->setX(200);
    configurator->configure(window);
    EXPECT_EQ(close->x(), 19);
    EXPECT_EQ(configurator->shape().watchCount(), shapeWatches);
    EXPECT_EQ(configurator->lights().watchCount(), lightWatches);
    EXPECT_EQ(attached, 1);
    EXPECT_EQ(window->contentItem()->findChildren<QQuickItem*>(QStringLiteral("WindowBackgroundMover")).size(), 1);

    // Another window: the main window's changes no longer reach the shape or the buttons.
    QQuickWindow other;
    other.resize(400, 300);
    configurator->configure(&other);
    EXPECT_EQ(configurator->shape().window(), &other);
    EXPECT_EQ(other.property("cornerRadius").toDouble(), 25);
    emit app::FullScreenNotices::of(window)->willEnterFullScreen();
    EXPECT_EQ(window->property("cornerRadius").toDouble(), 25);
    close->setX(200);
    window->resize(1000, 700);
    runLoopUntil([&] { return window->width() == 1000; });
    EXPECT_EQ(close->x(), 200);

    configurator->configure(window);
    EXPECT_EQ(close->x(), 19);
    EXPECT_EQ(configurator->shape().watchCount(), shapeWatches);
}

TEST(WindowChrome, AWindowFirstConfiguredInFullScreenStartsWithSquareCorners) {
    MainChrome m;
    ASSERT_TRUE(m.w->ok());
    QQuickWindow* window = m.window();
    // The shape forgets the window, which then goes to full screen unannounced.
    m.configurator()->shape().attach(nullptr);
    window->showFullScreen();
    waitForState(window, "_NET_WM_STATE_FULLSCREEN");
    m.configurator()->configure(window);
    EXPECT_EQ(window->property("cornerRadius").toDouble(), 0);
    runLoopUntil([&] { return window->size() == QSize(1280, 800); });
    expectCorners(*m.w, false);
}

}  // namespace
}  // namespace kiv

#include "WindowChromeTests.moc"
