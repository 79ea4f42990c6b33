/*
 * Keeps the shared appearance in step with the desktop's colour scheme over the session bus.
 * start() subscribes to changes and asks for the current value without blocking; the reply and
 * later signals both end in apply(), which unwraps the value and sets dark or light.
 */
#include "PortalAppearance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "DesignSystemQml/AppearanceState.h"

namespace kiv::app {

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.freedesktop.appearance");
const QString key = QStringLiteral("color-scheme");
}  // namespace

void PortalAppearance::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribed before the read is sent, so a change made while the reply is on its way is not
    // missed.
    bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    read << group << key;
    // The call gives up after 2000 ms; an error or a timeout leaves the appearance as it was.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError()) apply(reply.value().variant());
        w->deleteLater();
    });
}

// The portal sends this signal for its other settings too, so group and key are checked first.
void PortalAppearance::settingChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() == 3 && args[0].toString() == group && args[1].toString() == key) apply(args[2]);
}

void PortalAppearance::apply(const QVariant& value) {
    // Read answers a variant inside a variant; unwrap however deep it comes.
    QVariant v = value;
    while (v.metaType() == QMetaType::fromType<QDBusVariant>()) v = qvariant_cast<QDBusVariant>(v).variant();
    bool ok = false;
    uint scheme = v.toUInt(&ok);
    if (!ok) return;
    // Only 1 gives dark; 0 (no preference) and 2 (prefers light) both give light.
    qml::AppearanceState::shared().setAppearance(scheme == 1 ? Appearance::dark : Appearance::light);
}

}  // namespace kiv::app
