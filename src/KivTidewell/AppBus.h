// One app per user session, over the session bus: the app owns the name com.kiv.tidewell.mac and
// serves /com/kiv/tidewell/mac with org.freedesktop.Application (activate, open links, desktop
// actions) and com.kiv.tidewell.mac.Intents (the four intents). A second start hands its links
// and intent to the owner and ends.
#pragma once

#include <QObject>
#include <QString>
#include <QtDBus/QDBusConnection>

#include <memory>
#include <optional>

#include "KivTidewell/OutsideRequests.h"

namespace kiv {
class AppEnvironment;
}

namespace kiv::app {

inline constexpr const char* busName = "com.kiv.tidewell.mac";
inline constexpr const char* busPath = "/com/kiv/tidewell/mac";
inline constexpr const char* intentsInterface = "com.kiv.tidewell.mac.Intents";
inline constexpr const char* applicationInterface = "org.freedesktop.Application";

class AppBus : public QObject {
    Q_OBJECT
public:
    // The session bus, or none when there is no session bus.
    static std::unique_ptr<AppBus> connect();
    // Asks for the name without queueing; false when another process owns it.
    bool claimName();
    // Serves the object over this environment; false when it could not be registered.
    bool serve(std::shared_ptr<AppEnvironment> environment);

    // Hands the requests to the owner of the name. The memory text of free-up-memory comes back
    // in `memory`; false with `error` set when a call failed.
    bool handOver(const OutsideRequests& requests, QString* memory, QString* error);

    const QDBusConnection& connection() const { return connection_; }

private:
    explicit AppBus(QDBusConnection connection) : connection_(std::move(connection)) {}
    QDBusConnection connection_;
    std::unique_ptr<QObject> served_;
};

}  // namespace kiv::app
