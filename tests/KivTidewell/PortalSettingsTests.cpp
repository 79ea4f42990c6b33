// The shell's portal readers against a private session bus with a stand-in settings portal, in
// this process: the portal answers a variant inside a variant, and an error for a key it does not
// have, as the real one does.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DesignSystemQml/AccessibilityState.h"
#include "DesignSystemQml/AppearanceState.h"
#include "PortalSettings.h"
#include "TestSupport/PrivateBus.h"
#include "TestSupport/TestSupport.h"

namespace kiv {

class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
    // None: the desktop has no such key.
    std::optional<bool> animations = false;
    int reads = 0;
public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        ++reads;
        QVariant value;
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            value = QVariant(scheme);
        else if (group == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations") &&
                 animations)
            value = QVariant(*animations);
        if (!value.isValid()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
};

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

QCoreApplication& application() {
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
    if (!done()) loop.exec();
    return done();
}

void sendSettingChanged(const QString& group, const QString& key, const QVariant& value);

// One private bus and one stand-in portal for the whole program: the app's connection is the
// process's session bus, made on first use and kept.
struct Desktop {
    test::TempDir dir;
    test::PrivateBus bus{dir.path()};
    FakeSettingsPortal settings;
    bool ready = false;

    Desktop() {
        if (bus.address().empty()) return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus.address()));
        application();
        QDBusConnection portal = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "portal");
        ready = portal.isConnected() && portal.registerObject(portalPath, &settings, QDBusConnection::ExportAllSlots) &&
                portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~Desktop() { QDBusConnection::disconnectFromBus(QStringLiteral("portal")); }
    // The bus goes at the program's exit, after the tests.
    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }
};

void sendSettingChanged(const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    QDBusConnection(QStringLiteral("portal")).send(signal);
}

// Everything the portal sent before now has reached the app: a call on the app's own connection
// is answered after them. (Asynchronous: the portal answers on this very thread.)
void drainBus() {
    QDBusMessage read = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), portalPath,
                                                       QStringLiteral("org.freedesktop.portal.Settings"),
                                                       QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    QDBusPendingCall answer = QDBusConnection::sessionBus().asyncCall(read);
    spinUntil([&] { return answer.isFinished(); });
    QCoreApplication::processEvents();
}

TEST(PortalAppearance, ReadsTheColourSchemeAndFollowsItsChangesOnly) {
    Desktop& desktop = Desktop::shared();
    ASSERT_TRUE(desktop.ready) << "no private bus with a portal";

    auto& state = qml::AppearanceState::shared();
    state.setAppearance(Appearance::light);
    std::vector<Appearance> seen;
    auto watch = QObject::connect(&state, &qml::AppearanceState::changed, [&] { seen.push_back(state.appearance()); });

    app::PortalAppearance reader;
    reader.start();
    ASSERT_TRUE(spinUntil([&] { return state.appearance() == Appearance::dark; }));

    // Another setting must not move the appearance, and the same scheme again changes nothing.
    const QString group = QStringLiteral("org.freedesktop.appearance");
    sendSettingChanged(group, QStringLiteral("accent-color"), 0u);
    sendSettingChanged(group, QStringLiteral("color-scheme"), 1u);
    sendSettingChanged(group, QStringLiteral("color-scheme"), 2u);  // prefers light
    ASSERT_TRUE(spinUntil([&] { return state.appearance() == Appearance::light; }));
    EXPECT_EQ(seen, (std::vector<Appearance>{Appearance::dark, Appearance::light}));
    QObject::disconnect(watch);
}

TEST(PortalReduceMotion, AnimationsOffReduceMotionAndOnlyTheirOwnChangesCount) {
    Desktop& desktop = Desktop::shared();
    ASSERT_TRUE(desktop.ready) << "no private bus with a portal";
    auto& state = qml::AccessibilityState::shared();
    state.setReduceMotion(false);
    desktop.settings.animations = false;

    app::PortalReduceMotion reader;
    reader.start();
    ASSERT_TRUE(spinUntil([&] { return state.reduceMotion(); })) << "animations off is Reduce Motion";

    const QString gnome = QStringLiteral("org.gnome.desktop.interface");
    sendSettingChanged(gnome, QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(spinUntil([&] { return !state.reduceMotion(); }));

    // The same key of another group, another key and a value that is no switch change nothing.
    sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("enable-animations"), false);
    sendSettingChanged(gnome, QStringLiteral("gtk-enable-animations"), false);
    sendSettingChanged(gnome, QStringLiteral("enable-animations"), QStringLiteral("false"));
    drainBus();
    EXPECT_FALSE(state.reduceMotion());
    sendSettingChanged(gnome, QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(spinUntil([&] { return state.reduceMotion(); }));
    state.setReduceMotion(false);
}

TEST(PortalReduceMotion, ADesktopWithoutTheKeyKeepsMotionOn) {
    Desktop& desktop = Desktop::shared();
    ASSERT_TRUE(desktop.ready) << "no private bus with a portal";
    auto& state = qml::AccessibilityState::shared();
    state.setReduceMotion(false);
    desktop.settings.animations.reset();
    const int before = desktop.settings.reads;

    app::PortalReduceMotion reader;
    reader.start();
    ASSERT_TRUE(spinUntil([&] { return desktop.settings.reads > before; }));
    drainBus();
    EXPECT_FALSE(state.reduceMotion()) << "the portal's error is no answer";
    desktop.settings.animations = false;
}

}  // namespace
}  // namespace kiv

#include "PortalSettingsTests.moc"
