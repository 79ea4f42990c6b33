/*
 * Posts notifications with a quiet interval for each kind, remembered in the user defaults. A post
 * reads the stored times, stops if the kind was announced too recently, writes the new time back
 * and queues a job on the main scheduler. That job and a direct deliver end in the same step,
 * which asks for permission before it adds the request.
 */
#include "KivTidewell/Notifier.h"

#include <cmath>
#include <cstdint>
#include <exception>

#include "CleanerCore/Log.h"
#include "PermissionsKit/Permissions.h"

namespace kiv {

Notifier::Notifier(std::shared_ptr<Scheduler> main, Clock clock, std::shared_ptr<platform::UserDefaults> defaults,
                   std::shared_ptr<platform::NotificationCenter> center, std::string mainBundlePath)
    : main_(std::move(main)),
      clock_(std::move(clock)),
      defaults_(std::move(defaults)),
      center_(std::move(center)),
      bundle_(std::move(mainBundlePath)) {}

std::map<std::string, Date> Notifier::readTimes(const std::optional<platform::PropertyList>& stored) {
    std::map<std::string, Date> times;
    const auto* record = stored ? stored->dictionary() : nullptr;
    if (!record) return times;
    // One stray value must not let every throttled alert fire again at once.
    for (const auto& [kind, value] : *record)
        if (auto date = value.date()) times.emplace(kind, *date);
    return times;
}

void Notifier::post(const std::string& kind, const std::string& title, const std::string& body,
                    const std::map<std::string, std::string>& userInfo, Seconds every) {
    const Date now = clock_();
    auto times = readTimes(defaults_->object(timesKey));
    // With an interval of 86400, a kind recorded 86399 seconds ago stops here and nothing is
    // written; at exactly 86400 it goes through.
    if (auto last = times.find(kind); last != times.end() && now - last->second < every) return;
    // Keeps the record from growing with kinds that are no longer posted. An interval longer than
    // keptFor would not hold, since its entry can be dropped here first.
    std::erase_if(times, [&](const auto& entry) { return (now - entry.second).count() >= keptFor; });
    times[kind] = now;
    platform::PropertyList::Dictionary record;
    for (const auto& [k, date] : times) record.emplace(k, date);
    try {
        defaults_->set(timesKey, record);
    } catch (const std::exception& e) {
        // A failed save loses only the new time: the alert is still queued below.
        Log::monitor.error("Alert times not saved: {}", e.what());
    }

    // The identifier carries whole seconds: kind "trash" at 1000.9 gives "kiv-cleaner-trash-1000".
    const auto seconds = static_cast<std::int64_t>(std::trunc(secondsSince1970(now)));
    platform::NotificationRequest request{"kiv-cleaner-" + kind + "-" + std::to_string(seconds), title, body, userInfo};
    // The job holds what delivery needs rather than the notifier, which may be gone by then.
    main_->post([center = center_, bundle = bundle_, request = std::move(request)]() mutable {
        deliverTo(center, bundle, std::move(request));
    });
}

void Notifier::deliver(platform::NotificationRequest request) { deliverTo(center_, bundle_, std::move(request)); }

void Notifier::deliverTo(const std::shared_ptr<platform::NotificationCenter>& center, const std::string& bundle,
                         platform::NotificationRequest request) {
    if (!Notifications(center, bundle).requestPermission()) return;
    center->add(std::move(request), [](std::optional<std::string> error) {
        if (error) Log::monitor.error("Alert not shown: {}", *error);
    });
}

}  // namespace kiv
