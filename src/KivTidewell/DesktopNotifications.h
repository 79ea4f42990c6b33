// The desktop's notification service (org.freedesktop.Notifications on the session bus) as the
// app's notification centre. Every call is asynchronous, so a service that never answers holds
// up nothing. The service's id of each shown notification is kept with its request until the
// service reports it closed (the newest 200 at most), so that a click can be routed by its user
// info. Main thread only.
#pragma once

#include <QObject>
#include <QtDBus/QDBusConnection>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "PlatformKit/UserNotifications.h"

class QDBusServiceWatcher;

namespace kiv::app {

class DesktopNotificationCenter final : public QObject, public platform::NotificationCenter {
    Q_OBJECT
public:
    static constexpr std::size_t keptShown = 200;
    static constexpr const char* desktopEntry = "com.kiv.tidewell.mac";

    explicit DesktopNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus());
    ~DesktopNotificationCenter() override;

    // The service asks the user nothing.
    bool requestAuthorization(int) override { return true; }
    platform::NotificationAuthorization authorizationStatus() override {
        return platform::NotificationAuthorization::authorized;
    }
    void add(platform::NotificationRequest request, AddCompletion done) override;
    void setClickHandler(ClickHandler handler) override { onClick_ = std::move(handler); }

    // The identifiers of the notifications kept for their clicks, oldest first.
    std::vector<std::string> shownIdentifiers() const;

    // `&`, `<` and `>` as entities, for a service that reads markup in bodies.
    static QString escapedMarkup(const QString& text);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Shown {
        std::uint32_t id;
        platform::NotificationRequest request;
    };
    void readCapabilities();
    void notify(platform::NotificationRequest request, AddCompletion done);
    void serviceChanged();

    QDBusConnection connection_;
    QDBusServiceWatcher* watcher_ = nullptr;
    enum class Capabilities { unknown, asking, known } capabilities_ = Capabilities::unknown;
    bool markup_ = false;
    // Requests held while the capabilities are asked for.
    std::vector<std::pair<platform::NotificationRequest, AddCompletion>> waiting_;
    std::deque<Shown> shown_;  // oldest first
    ClickHandler onClick_;
};

}  // namespace kiv::app
