// The user-notification centre: asking for authorisation, reading it back, and adding a request
// that is shown at once. The Linux desktop notification service asks no permission; its stand-in
// answers authorised. The shell's centre talks to that service; this module's has none to reach.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv::platform {

// The platform's numbering.
enum class NotificationAuthorization : int { notDetermined = 0, denied = 1, authorized = 2, provisional = 3, ephemeral = 4 };

namespace notificationOptions {
inline constexpr int sound = 2;
inline constexpr int alert = 4;
}  // namespace notificationOptions

// Content and identifier; no trigger, sound, badge, category or thread.
struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    std::map<std::string, std::string> userInfo;
    bool operator==(const NotificationRequest&) const = default;
};

class NotificationCenter {
public:
    // None, or the description of why the request was not added.
    using AddCompletion = std::function<void(std::optional<std::string> error)>;

    virtual ~NotificationCenter() = default;
    // Blocks until answered; throws std::runtime_error on a system error.
    virtual bool requestAuthorization(int options) = 0;
    virtual NotificationAuthorization authorizationStatus() = 0;
    // Never blocks; `done` comes later, on any thread, or never when the centre does not answer.
    virtual void add(NotificationRequest request, AddCompletion done) = 0;

    // A click on a shown notification, with its request's user info, on the main thread.
    using ClickHandler = std::function<void(const std::map<std::string, std::string>& userInfo)>;
    // A centre that shows nothing has nothing to click.
    virtual void setClickHandler(ClickHandler) {}
};

class FakeNotificationCenter : public NotificationCenter {
public:
    NotificationAuthorization status = NotificationAuthorization::notDetermined;
    bool grant = true;
    bool fail = false;
    int requests = 0;
    int lastOptions = 0;
    int statusReads = 0;
    bool requestAuthorization(int options) override {
        ++requests;
        lastOptions = options;
        if (fail) throw std::runtime_error("Notifications are not allowed for this application");
        return grant;
    }
    NotificationAuthorization authorizationStatus() override {
        ++statusReads;
        return status;
    }
    std::vector<NotificationRequest> added;
    std::optional<std::string> addError;  // what every add fails with
    void add(NotificationRequest request, AddCompletion done) override {
        added.push_back(std::move(request));
        done(addError);
    }
};

class LinuxNotificationCenter : public NotificationCenter {
public:
    bool requestAuthorization(int) override { return true; }
    NotificationAuthorization authorizationStatus() override { return NotificationAuthorization::authorized; }
    void add(NotificationRequest, AddCompletion done) override { done("No notification service is reachable."); }
};

inline std::shared_ptr<NotificationCenter> makeLinuxNotificationCenter() {
    return std::make_shared<LinuxNotificationCenter>();
}

}  // namespace kiv::platform
