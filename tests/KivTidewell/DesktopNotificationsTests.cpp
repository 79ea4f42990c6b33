// The desktop notification centre over a private session bus: against a small service of the
// test's own that records what it is sent, and against Debian's dunst on a private X server.
// The plain modules first: Qt's `emit` would otherwise rewrite the logger's.
#include "CleanerCore/Log.h"
#include "KivTidewell/AppEnvironment.h"
#include "KivTidewell/Notifier.h"
#include "PlatformKit/PropertyList.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusContext>
#include <QtDBus/QDBusMessage>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "DesktopNotifications.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestSupport.h"
#include "TestSupport/Xvfb.h"

// Tests the notification centre with real D-Bus messages on a private bus, whose address main
// stores before any test connects. Most tests pair a centre with TestService, which claims the
// notification name, records each Notify call and emits signals on demand; the Dunst fixture puts
// a real daemon in its place. Both ends of the TestService tests run on one thread, so replies and
// signals move only while waitFor turns the event loop. The name has one owner at a time, so each
// service must give it up before the next one starts.
extern char** environ;

namespace kiv::app {

// Empty until main has started the bus, so freshConnection must not be called before that, for
// example from a static initialiser.
std::string busAddress;

namespace {

using platform::NotificationRequest;
using Info = std::map<std::string, std::string>;

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// Runs events until `done` holds; false when it never did within the deadline.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The deadline is looked at only after the condition, so the condition is tried at least
        // once even with a deadline of 0.
        if (timer.elapsed() > ms) return false;
        // The centre and TestService share this thread, so a wait that didn't process events would
        // hold up the very reply it waits for.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning.
        QThread::msleep(2);
    }
    return true;
}

// Qt finds connections by name and hands back the existing one for a name in use. The counter
// keeps each name new, so a service and a centre are separate peers on the bus.
int connections = 0;
QDBusConnection freshConnection() {
    return QDBusConnection::connectToBus(QString::fromStdString(busAddress), QStringLiteral("c%1").arg(++connections));
}

// A notification service of the test's own, on its own connection.
class TestService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The fields follow the argument order of Notify, which fills them by position; a change to
    // one order needs the same change in the other.
    struct Call {
        QString app;
        uint replaces;
        QString icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    // With fail the caller gets an error reply; with never the call is held in unanswered until a
    // test passes it to answer().
    enum class Mode { answer, fail, never };

    explicit TestService(QStringList capabilities) : capabilities_(std::move(capabilities)), bus_(freshConnection()) {
        // The object is exported before the name is claimed, so a client that sees the name can
        // already call it. Exporting the signals is what carries a plain emit in a test onto the
        // bus.
        bus_.registerObject(objectPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        // Fails when another connection holds the name; tests can ask owns() before relying on the
        // service.
        owns_ = bus_.registerService(serviceName);
    }
    ~TestService() override {
        // Releasing the name lets the service of the next row or test claim it.
        bus_.unregisterService(serviceName);
        bus_.unregisterObject(objectPath);
        QDBusConnection::disconnectFromBus(bus_.name());
    }
    bool owns() const { return owns_; }
    void answer(const QDBusMessage& call, uint id) { bus_.send(call.createReply(id)); }

    Mode mode = Mode::answer;
    std::vector<Call> calls;
    int capabilityReads = 0;
    std::vector<QDBusMessage> unanswered;

public slots:
    QStringList GetCapabilities() {
        ++capabilityReads;
        return capabilities_;
    }
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout) {
        calls.push_back({app, replaces, icon, summary, body, actions, hints, timeout});
        // sendErrorReply also marks the reply as sent separately, so the value returned at the end
        // is not delivered as a second answer.
        if (mode == Mode::fail) sendErrorReply(QDBusError::Failed, QStringLiteral("Too many notifications."));
        if (mode == Mode::never) {
            // Without this, QtDBus would send the return value as the reply as soon as the slot
            // ends. The message is copied here because the call's context is valid only while the
            // slot runs.
            setDelayedReply(true);
            unanswered.push_back(message());
        }
        // A replacing post keeps its id, so replacing 42 answers 42; a new one takes the next
        // number. The counter also moves on for new posts in the fail and never modes, where the
        // value isn't sent.
        return replaces ? replaces : next_++;
    }
    // Reason 3 is the protocol's code for a notification closed by this very call.
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

signals:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    QStringList capabilities_;
    QDBusConnection bus_;
    bool owns_ = false;
    // The first two new posts to a fresh service get 41 and 42, and the click tests count on these
    // numbers.
    uint next_ = 41;
};

// The count tells a success, which has no error, from an answer that hasn't come, and shows up a
// callback that ran twice.
struct Added {
    int count = 0;
    std::optional<std::string> error;
};

// Adds and waits for the centre's answer.
std::optional<std::string> addAndWait(DesktopNotificationCenter& centre, NotificationRequest request) {
    Added added;
    centre.add(std::move(request), [&](std::optional<std::string> error) {
        ++added.count;
        added.error = std::move(error);
    });
    EXPECT_TRUE(waitFor([&] { return added.count > 0; }));
    EXPECT_EQ(added.count, 1);
    return added.error;
}

// The ampersand and angle brackets stand in both title and body, so the tests can see the body
// escaped while the title goes out unchanged.
const NotificationRequest drive{"kiv-cleaner-mounted:/media/Privacy & <Security>-1700000000",
                                "“Privacy & <Security>” was connected", "Privacy & <Security> is ready. Scan it?",
                                {{"area", "storageMap"}}};

TEST(DesktopNotifications, NotifyCarriesTheRequestAndEscapesTheBodyOnlyForAServiceThatReadsMarkup) {
    struct Row {
        QStringList capabilities;
        QString body;
    };
    const std::vector<Row> rows = {
        {{"actions", "body", "body-markup"}, "Privacy &amp; &lt;Security&gt; is ready. Scan it?"},
        {{"actions", "body"}, "Privacy & <Security> is ready. Scan it?"},
        // No actions: the service shows the post and gives no clicks.
        {{"body"}, "Privacy & <Security> is ready. Scan it?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.capabilities.join(',').toStdString());
        // Service and centre are new for each row, because a centre reads the capabilities once
        // per connection and would otherwise keep those of the row before.
        TestService service(row.capabilities);
        ASSERT_TRUE(service.owns());
        DesktopNotificationCenter centre(freshConnection());
        EXPECT_EQ(addAndWait(centre, drive), std::nullopt);
        // A second post, so that one capability read for two Notify calls shows the list is
        // remembered.
        EXPECT_EQ(addAndWait(centre, {"kiv-cleaner-trash-1700000001", "Trash", "a & b", {}}), std::nullopt);
        EXPECT_EQ(service.capabilityReads, 1);  // once per connection
        ASSERT_EQ(service.calls.size(), 2u);
        const auto& call = service.calls[0];
        EXPECT_EQ(call.app, "Kiv Tidewell");
        EXPECT_EQ(call.replaces, 0u);
        EXPECT_EQ(call.icon, "");
        EXPECT_EQ(call.summary, QString::fromStdString(drive.title));
        EXPECT_EQ(call.body, row.body);
        // Actions are sent as pairs of key and label, and the key "default" stands for a click on
        // the notification itself. The pair is expected even in the row whose service lists no
        // actions.
        EXPECT_EQ(call.actions, (QStringList{"default", "Open"}));
        // No sound, badge or category: the desktop entry is the only hint.
        EXPECT_EQ(call.hints, (QVariantMap{{"desktop-entry", "com.kiv.tidewell.mac"}}));
        // In the protocol, -1 leaves the time on screen to the service.
        EXPECT_EQ(call.timeout, -1);
        EXPECT_EQ(centre.shownIdentifiers(), (std::vector<std::string>{drive.identifier, "kiv-cleaner-trash-1700000001"}));
    }
}

TEST(DesktopNotifications, AClickOfAShownPostReachesTheHandlerAndNothingElseDoes) {
    TestService service({"actions", "body"});
    DesktopNotificationCenter centre(freshConnection());
    std::vector<Info> clicks;
    centre.setClickHandler([&](const Info& info) { clicks.push_back(info); });
    ASSERT_EQ(addAndWait(centre, drive), std::nullopt);
    ASSERT_EQ(addAndWait(centre, {"kiv-cleaner-app:/x-1", "Notes", "b", {{"trashedApp", "/x/Notes.app"}}}), std::nullopt);
    const uint first = 41, second = 42;

    // A signal from a peer that does not own the name, unknown ids and other actions are ignored.
    QDBusConnection intruder = freshConnection();
    // The interface has the same text as the service name, so one constant serves for both.
    auto forged = QDBusMessage::createSignal(objectPath, serviceName, QStringLiteral("ActionInvoked"));
    forged << second << QStringLiteral("default");
    intruder.send(forged);
    // A round trip: the bus has routed the forged signal before the service's come.
    ASSERT_TRUE(intruder.interface()->isServiceRegistered(serviceName));
    QDBusConnection::disconnectFromBus(intruder.name());
    // The three signals leave on one connection and arrive in order. Once the last has produced
    // its click, the unknown id and the wrong action have been handled too, so a single click in
    // the list proves they were ignored.
    emit service.ActionInvoked(999, "default");
    emit service.ActionInvoked(first, "Open");
    emit service.ActionInvoked(first, "default");
    ASSERT_TRUE(waitFor([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks, (std::vector<Info>{{{"area", "storageMap"}}}));

    // A post of an identifier still shown replaces it; a closed one is forgotten.
    ASSERT_EQ(addAndWait(centre, {"kiv-cleaner-app:/x-1", "Notes", "c", {{"trashedApp", "/x/Notes.app"}}}), std::nullopt);
    // The identifier was shown under 42, so the new post asks to replace 42 and keeps that id for
    // the later click.
    EXPECT_EQ(service.calls.back().replaces, second);
    emit service.NotificationClosed(first, 2);
    ASSERT_TRUE(waitFor([&] { return centre.shownIdentifiers().size() == 1; }));
    EXPECT_EQ(centre.shownIdentifiers(), std::vector<std::string>{"kiv-cleaner-app:/x-1"});
    // The closed post's click is sent first, so when the second click arrives the forgotten id has
    // already been passed over.
    emit service.ActionInvoked(first, "default");
    emit service.ActionInvoked(second, "default");
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks.back(), (Info{{"trashedApp", "/x/Notes.app"}}));

    // Only the newest are kept.
    for (std::size_t i = 0; i < DesktopNotificationCenter::keptShown; ++i)
        ASSERT_EQ(addAndWait(centre, {"kiv-cleaner-k" + std::to_string(i) + "-1", "t", "b", {}}), std::nullopt);
    // The replaced post is still held when the loop starts, so the loop brings the total to one
    // above keptShown. The oldest is dropped and k0 moves to the front.
    const auto kept = centre.shownIdentifiers();
    ASSERT_EQ(kept.size(), DesktopNotificationCenter::keptShown);
    EXPECT_EQ(kept.front(), "kiv-cleaner-k0-1");
}

// The graph's routing from the launch on, over a fixture home: a click opens the post's tool,
// else its area, and the trashed app wins over both.
TEST(NotificationClicks, OpenTheTrashedAppElseTheKnownToolElseTheArea) {
    TestService service({"actions"});
    auto centre = std::make_shared<DesktopNotificationCenter>(freshConnection());
    test::TempDir dir("kiv-clicks");
    const std::string home = dir / "home";
    test::makeDirs(home + "/.Trash");
    test::makeDirs(dir / "Kiv Tidewell.app/Contents");
    platform::writePropertyListAtomically(dir / "Kiv Tidewell.app/Contents/Info.plist",
                                          platform::PropertyList::Dictionary{{"CFBundleVersion", "412"}});
    auto main = std::make_shared<test::ManualScheduler>();
    auto activation = std::make_shared<platform::FakeAppActivation>();
    AppFacilities f;
    f.main = main;
    f.clock = main->clock();
    f.locations = Locations(home, dir / "root", ::getuid());
    f.bundlePath = dir / "Kiv Tidewell.app";
    f.languages = std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{"en"});
    // Names a file in the temporary folder that this test never creates, so the address points at
    // no network place.
    f.rulesAddress = "file://" + (dir / "no-rules.json");
    f.notificationCenter = centre;
    f.activation = activation;
    auto graph = AppEnvironment::make(std::move(f));
    graph->routeNotificationClicks();

    struct Row {
        Info info;
        Area area;
    };
    // The rows share one graph and run in order. The last one carries no info and expects the area
    // the row before it selected, so moving rows changes what it proves.
    const std::vector<Row> rows = {
        {{{"tool", "freeMemory"}}, Area::speed},
        {{{"tool", "noSuchTool"}, {"area", "cloud"}}, Area::cloud},
        {{{"trashedApp", home + "/.Trash/Notes.app"}, {"area", "cloud"}}, Area::applications},
        {{{"area", "files"}}, Area::files},
        {{}, Area::files},  // only the window comes up
    };
    // Starts at the service's first id and goes up once per row. It stays in step because each row
    // posts a new identifier, which replaces nothing.
    uint id = 41;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.info.empty() ? "(none)" : row.info.begin()->second);
        ASSERT_EQ(addAndWait(*centre, {"kiv-cleaner-k" + std::to_string(id) + "-1", "t", "b", row.info}), std::nullopt);
        // Earlier rows have already raised the count, so the wait below compares with the value
        // taken just before this row's click.
        const int before = activation->activations;
        emit service.ActionInvoked(id++, "default");
        ASSERT_TRUE(waitFor([&] { return activation->activations > before; }));
        EXPECT_EQ(graph->selectedArea(), row.area);
        EXPECT_EQ(activation->raised.back(), "main");
        if (row.area == Area::speed) {
            EXPECT_EQ(graph->speedTab(), PerformanceView::Tab::memory);
        }
        if (row.area == Area::applications) {
            EXPECT_EQ(graph->appsTab(), ApplicationsView::Tab::uninstaller);
        }
    }
}

class NotifierOverTheBus : public ::testing::Test {
protected:
    std::shared_ptr<test::ManualScheduler> main_ = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<platform::InMemoryUserDefaults> defaults_ = std::make_shared<platform::InMemoryUserDefaults>();
    std::shared_ptr<DesktopNotificationCenter> centre_ = std::make_shared<DesktopNotificationCenter>(freshConnection());
    // Declared last because it is built from the four members above it.
    Notifier notifier_{main_, main_->clock(), defaults_, centre_, "/Applications/Kiv Tidewell.app"};
    bool recorded(const std::string& kind) {
        auto times = Notifier::readTimes(defaults_->object(Notifier::timesKey));
        return times.count(kind) == 1;
    }
};

TEST_F(NotifierOverTheBus, NoServiceAndARefusedPostAreLoggedOnceEachAndTheTimeKept) {
    ScopedLogCapture log;
    notifier_.post("trash", "Trash", "Empty it", {}, Seconds(86400));
    main_->runDue();
    ASSERT_TRUE(waitFor([&] { return log.sink().lines().size() == 1; }));
    // Only the start is compared, since the rest of the line is the bus's own wording for a
    // missing service.
    EXPECT_EQ(log.sink().lines()[0].rfind("[monitor] Alert not shown: ", 0), 0u) << log.sink().lines()[0];
    // The time is kept though nothing was shown, so a post that failed still counts as made for
    // its kind.
    EXPECT_TRUE(recorded("trash"));

    // The service appears only after the centre's first post has failed; the same centre has to
    // reach it without being rebuilt.
    TestService service({"actions"});
    service.mode = TestService::Mode::fail;
    notifier_.post("lowDisk", "Disk", "Free some", {}, Seconds(86400));
    main_->runDue();
    ASSERT_TRUE(waitFor([&] { return log.sink().lines().size() == 2; }));
    EXPECT_EQ(log.sink().lines()[1], "[monitor] Alert not shown: Too many notifications.");
    EXPECT_EQ(service.calls.size(), 1u);
    EXPECT_TRUE(recorded("lowDisk"));
    // One more turn of the event loop, to let a repeated answer show itself as a third line.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.sink().lines().size(), 2u);
}

TEST_F(NotifierOverTheBus, APostTheServiceNeverAnswersReturnsAtOnceAndIsShownWhenItDoes) {
    TestService service({"actions"});
    service.mode = TestService::Mode::never;
    ScopedLogCapture log;
    notifier_.post("heavyMemory", "Memory", "High", {{"tool", "freeMemory"}}, Seconds(3600));
    main_->runDue();
    ASSERT_TRUE(waitFor([&] { return service.unanswered.size() == 1; }));
    // The call has arrived but no id has come back, and a post counts as shown only from the
    // service's answer on.
    EXPECT_TRUE(centre_->shownIdentifiers().empty());
    service.answer(service.unanswered[0], 77);
    ASSERT_TRUE(waitFor([&] { return centre_->shownIdentifiers().size() == 1; }));
    // A slow answer is not a failure, so nothing is logged while it is awaited.
    EXPECT_TRUE(log.sink().lines().empty());
}

// Debian's notification daemon, with markup read in bodies as its shipped settings do.
class Dunst : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x_.display().empty());
        const std::string config = test::writeFile(dir_ / "dunstrc", "[global]\nmarkup = full\nfont = Inter 11\n");
        ::setenv("DISPLAY", x_.display().c_str(), 1);
        std::vector<std::string> args{"dunst", "-conf", config};
        // posix_spawnp wants mutable pointers ending in a null one. They point into the strings of
        // args, which must therefore stay unchanged until the call returns.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Passing environ hands dunst the DISPLAY set above and the private bus address set in
        // main.
        ASSERT_EQ(posix_spawnp(&pid_, "dunst", nullptr, nullptr, argv.data(), environ), 0);
        // A started process doesn't own the name yet; a post sent before it does could find no
        // service.
        ASSERT_TRUE(waitFor([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName); }));
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early, and pid_ is then still -1. kill with -1
        // would signal every process this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        // Waits until the bus itself has dropped the name, so that a later service can claim it.
        waitFor([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName); });
    }
    // Blocks without running events, so what a command causes reaches the centre only in a waitFor
    // after it.
    static std::string run(const std::string& command) {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
    test::TempDir dir_;
    test::Xvfb x_;
    pid_t pid_ = -1;
};

TEST_F(Dunst, ThePostIsDisplayedWithItsBodyEscapedAndItsActionIsTheClick) {
    DesktopNotificationCenter centre(freshConnection());
    std::vector<Info> clicks;
    centre.setClickHandler([&](const Info& info) { clicks.push_back(info); });
    ASSERT_EQ(addAndWait(centre, {"kiv-cleaner-mounted:/media/x-1", "A drive was connected",
                                  "Privacy & <Security> <b>is ready</b>", {{"area", "storageMap"}}}),
              std::nullopt);
    ASSERT_TRUE(waitFor([] { return run("dunstctl count displayed") == "1\n"; }));
    // Left beside the test for a look.
    run("import -window root dunst-notification.png");

    // Runs the default action of the displayed notification, which dunst reports over the bus as a
    // click would be.
    run("dunstctl action 0");
    ASSERT_TRUE(waitFor([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks, (std::vector<Info>{{{"area", "storageMap"}}}));
    EXPECT_EQ(centre.shownIdentifiers().size(), 1u);  // kept until closed
    run("dunstctl close");
    ASSERT_TRUE(waitFor([&] { return centre.shownIdentifiers().empty(); }));
    // The history lists notifications that are gone from the screen, so it is read after the
    // close. The bold tags came with the post's text and must arrive escaped like the rest, or
    // dunst would read them as markup.
    const std::string history = run("dunstctl history");
    EXPECT_NE(history.find("Privacy &amp; &lt;Security&gt; &lt;b&gt;is ready&lt;/b&gt;"), std::string::npos) << history;
}

}  // namespace
}  // namespace kiv::app

// Has its own main because the bus must be running and its address known before any test connects.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Declared before the bus and so destroyed after it, which keeps the folder in place while the
    // bus runs.
    kiv::test::TempDir folder;
    kiv::test::PrivateBus bus(folder.path());
    // Stopping here keeps the tests from running against the user's own session bus.
    if (bus.address().empty()) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    // freshConnection reads this copy; the environment variable set next serves Qt's sessionBus,
    // dunst and dunstctl. It has to be set before the first sessionBus call, since Qt keeps that
    // connection.
    kiv::app::busAddress = bus.address();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The tests' event processing needs an application object. Being declared after the bus, it is
    // destroyed before the bus stops.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include "DesktopNotificationsTests.moc"
