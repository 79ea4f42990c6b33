// Follows the desktop's colour scheme through the settings portal
// (org.freedesktop.appearance color-scheme: 1 is dark). Without a session bus or a portal the
// app stays light, silently: most sessions without a portal simply have no preference.
#pragma once

#include <QDBusMessage>
#include <QObject>

namespace kiv::app {

class PortalAppearance : public QObject {
    Q_OBJECT
public:
    explicit PortalAppearance(QObject* parent = nullptr) : QObject(parent) {}
    // Reads the current scheme and watches for changes; sets the shared appearance.
    void start();

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    static void apply(const QVariant& value);
};

}  // namespace kiv::app
