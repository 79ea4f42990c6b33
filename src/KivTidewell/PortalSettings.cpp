/*
 * Follows single portal settings and turns them into shared interface state. A PortalSetting
 * subscribes, reads the current value asynchronously and passes both the reply and later changes
 * through deliver() to its callback. The two classes at the end each hold one such setting and
 * supply the callback that checks the value's type before using it.
 */
#include "PortalSettings.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "DesignSystemQml/AccessibilityState.h"
#include "DesignSystemQml/AppearanceState.h"

namespace kiv::app {

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
}  // namespace

// The callback has to be callable, as deliver() invokes it without a check.
PortalSetting::PortalSetting(QString group, QString key, std::function<void(const QVariant&)> apply, QObject* parent)
    : QObject(parent), group_(std::move(group)), key_(std::move(key)), apply_(std::move(apply)) {}

void PortalSetting::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribing comes before the read, so no change falls between the two.
    bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    read << group_ << key_;
    // As a child of this object the watcher goes with it, so a late reply cannot reach a destroyed
    // setting.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError()) deliver(reply.value().variant());
        // Deleted later, because the watcher is still emitting the signal that runs this.
        w->deleteLater();
    });
}

void PortalSetting::settingChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() == 3 && args[0].toString() == group_ && args[1].toString() == key_) deliver(args[2]);
}

void PortalSetting::deliver(const QVariant& value) const {
    // Read answers a variant inside a variant; unwrap however deep it comes.
    QVariant v = value;
    while (v.metaType() == QMetaType::fromType<QDBusVariant>()) v = qvariant_cast<QDBusVariant>(v).variant();
    apply_(v);
}

PortalAppearance::PortalAppearance(QObject* parent)
    : QObject(parent), setting_(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), [](const QVariant& v) {
          // A value that does not convert to a number leaves the appearance alone.
          bool ok = false;
          uint scheme = v.toUInt(&ok);
          if (ok) qml::AppearanceState::shared().setAppearance(scheme == 1 ? Appearance::dark : Appearance::light);
      }) {}

// The switch has the opposite sense: enable-animations false sets Reduce Motion to true.
PortalReduceMotion::PortalReduceMotion(QObject* parent)
    : QObject(parent),
      setting_(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), [](const QVariant& v) {
          // Only a boolean counts; anything else leaves motion as it was.
          if (v.metaType() == QMetaType::fromType<bool>()) qml::AccessibilityState::shared().setReduceMotion(!v.toBool());
      }) {}

}  // namespace kiv::app
