// The desktop's settings the app follows, read through the settings portal
// (org.freedesktop.portal.Settings): the colour scheme (org.freedesktop.appearance color-scheme,
// 1 is dark) and the animations switch (org.gnome.desktop.interface enable-animations, false is
// Reduce Motion). Each is read once and then followed through SettingChanged. Without a session
// bus, a portal or the key nothing changes, silently: most sessions without a portal simply have
// no preference, and then the app is light and moves.
#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace kiv::app {

// One setting of the portal; `apply` gets its value (unwrapped) at the first read and at each change.
class PortalSetting : public QObject {
    Q_OBJECT
public:
    PortalSetting(QString group, QString key, std::function<void(const QVariant&)> apply, QObject* parent = nullptr);
    void start();

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void deliver(const QVariant& value) const;

    QString group_;
    QString key_;
    std::function<void(const QVariant&)> apply_;
};

// Sets the shared appearance from the colour scheme.
class PortalAppearance : public QObject {
    Q_OBJECT
public:
    explicit PortalAppearance(QObject* parent = nullptr);
    void start() { setting_.start(); }

private:
    PortalSetting setting_;
};

// Sets Reduce Motion from the animations switch.
class PortalReduceMotion : public QObject {
    Q_OBJECT
public:
    explicit PortalReduceMotion(QObject* parent = nullptr);
    void start() { setting_.start(); }

private:
    PortalSetting setting_;
};

}  // namespace kiv::app
