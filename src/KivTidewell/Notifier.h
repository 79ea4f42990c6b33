// The one way the app posts a local notification. A kind names what is announced; the same kind
// stays quiet for the interval its caller gives, counted from the last post that got through. The
// times live in the user defaults under "alertTimes", so they outlast the process. The defaults are
// the settings store's own instance: a second opening of the domain would write back a stale copy.
//
// Use (main scheduler only):
//   Notifier notifier(main, clock, defaults, center, bundlePath);
//   notifier.post("trash", "The Trash holds 6 GB", "Empty it ...", {}, Seconds(86400));
#pragma once

#include <map>
#include <memory>
#include <string>

#include "CleanerCore/Date.h"
#include "CleanerCore/Scheduler.h"
#include "PlatformKit/UserDefaults.h"
#include "PlatformKit/UserNotifications.h"

namespace kiv {

class Notifier {
public:
    static constexpr const char* timesKey = "alertTimes";
    static constexpr double keptFor = 2592000;  // 30 days

    // mainBundlePath: only an app bundle may ask for notifications.
    Notifier(std::shared_ptr<Scheduler> main, Clock clock, std::shared_ptr<platform::UserDefaults> defaults,
             std::shared_ptr<platform::NotificationCenter> center, std::string mainBundlePath);

    // Returns at once; delivery follows as a job of the main scheduler.
    void post(const std::string& kind, const std::string& title, const std::string& body,
              const std::map<std::string, std::string>& userInfo, Seconds every);
    // Asks for permission, then hands the request to the centre; a failure is logged, never thrown.
    void deliver(platform::NotificationRequest request);

    // The record as stored: a value that is not a dictionary is an empty record, and entries that
    // are not dates are dropped while the others are kept.
    static std::map<std::string, Date> readTimes(const std::optional<platform::PropertyList>& stored);

private:
    static void deliverTo(const std::shared_ptr<platform::NotificationCenter>& center, const std::string& bundle,
                          platform::NotificationRequest request);

    std::shared_ptr<Scheduler> main_;
    Clock clock_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::NotificationCenter> center_;
    std::string bundle_;
};

}  // namespace kiv
