// The shell's portal reader against a private session bus with a stand-in settings portal, in this
// process: the portal answers a variant inside a variant, as the real one does.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "DesignSystemQml/AppearanceState.h"
#include "PortalAppearance.h"
#include "TestSupport/TestSupport.h"

namespace kiv {

// Checks that PortalAppearance carries the portal's colour scheme into the shared AppearanceState,
// first by a read and then by change signals. The test starts a bus, points the process's session
// bus at it, and registers this object there over a second connection. Reader and portal live on
// the same thread, so waiting has to run the event loop, which spinUntil does. The bus address
// must be in the environment before the session bus is first used.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) return {};
        // The inner QDBusVariant holds the number and the outer one is the method's return value,
        // so a reader has to unwrap twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme))));
    }
};

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A session bus of its own, listening in a temporary folder.
class PrivateBus {
public:
    explicit PrivateBus(const test::TempDir& dir) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::string listen = "--address=unix:path=" + dir.path() + "/bus";
        // The child inherits the pipe's write end under the same number, as pipe() sets no
        // close-on-exec, and the daemon prints its address there.
        std::string print = "--print-address=" + std::to_string(fds[1]);
        std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", print, listen};
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not change from here until the
        // spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char* env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv.data(), env) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's own write end is closed by now, so a daemon that dies early gives end of
        // file here instead of a read that never returns.
        char c;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(fds[0]);
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

QCoreApplication& application() {
    // Qt keeps references to argc and argv for the life of the application, so they are static.
    static int argc = 1;
    static char name[] = "KivTidewellTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Runs the event loop until `done`; the bound only keeps a broken run from hanging the suite.
template <typename Done>
bool spinUntil(Done done) {
    QEventLoop loop;
    QTimer poll, bound;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    bound.start(60000);
    // A condition already met needs no loop. The last done() tells success from the time limit, so
    // running out of time returns false.
    if (!done()) loop.exec();
    return done();
}

void sendSettingChanged(QDBusConnection& portal, const QString& key, uint value) {
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    // The signal wraps its value once, where Read wraps it twice.
    signal << QStringLiteral("org.freedesktop.appearance") << key
           << QVariant::fromValue(QDBusVariant(QVariant(value)));
    portal.send(signal);
}

TEST(PortalAppearance, ReadsTheColourSchemeAndFollowsItsChangesOnly) {
    test::TempDir dir;
    PrivateBus bus(dir);
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    // The app's connection is the process's session bus; it is made on first use, after this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus.address()));
    application();

    QDBusConnection portal = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "portal");
    ASSERT_TRUE(portal.isConnected());
    FakeSettingsPortal settings;
    // The object is registered before the name is claimed, so a call to that name finds it in
    // place.
    ASSERT_TRUE(portal.registerObject(portalPath, &settings, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    auto& state = qml::AppearanceState::shared();
    state.setAppearance(Appearance::light);
    std::vector<Appearance> seen;
    // Connected after the reset to light, so the first entry in seen comes from the reader.
    auto watch = QObject::connect(&state, &qml::AppearanceState::changed, [&] { seen.push_back(state.appearance()); });

    app::PortalAppearance reader;
    reader.start();
    ASSERT_TRUE(spinUntil([&] { return state.appearance() == Appearance::dark; }));

    // Another setting must not move the appearance, and the same scheme again changes nothing.
    sendSettingChanged(portal, QStringLiteral("accent-color"), 0);
    sendSettingChanged(portal, QStringLiteral("color-scheme"), 1);
    sendSettingChanged(portal, QStringLiteral("color-scheme"), 2);  // prefers light
    ASSERT_TRUE(spinUntil([&] { return state.appearance() == Appearance::light; }));
    // Signals from one sender arrive in order, so once light has come the two before it were
    // delivered too. Had either moved the appearance, seen would hold more than these two entries.
    EXPECT_EQ(seen, (std::vector<Appearance>{Appearance::dark, Appearance::light}));

    // The shared state outlives this test, while the lambda refers to the local seen.
    QObject::disconnect(watch);
    portal.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QDBusConnection::disconnectFromBus("portal");
}

}  // namespace
}  // namespace kiv

#include "PortalAppearanceTests.moc"
