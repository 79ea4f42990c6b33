// The user-notification centre's permission side: asking for authorisation and reading it back.
// The Linux desktop notification service asks no permission; its stand-in answers authorised.
#pragma once

#include <memory>
#include <stdexcept>

namespace kiv::platform {

// The platform's numbering.
enum class NotificationAuthorization : int { notDetermined = 0, denied = 1, authorized = 2, provisional = 3, ephemeral = 4 };

namespace notificationOptions {
inline constexpr int sound = 2;
inline constexpr int alert = 4;
}  // namespace notificationOptions

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Blocks until answered; throws std::runtime_error on a system error.
    virtual bool requestAuthorization(int options) = 0;
    virtual NotificationAuthorization authorizationStatus() = 0;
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
};

class LinuxNotificationCenter : public NotificationCenter {
public:
    bool requestAuthorization(int) override { return true; }
    NotificationAuthorization authorizationStatus() override { return NotificationAuthorization::authorized; }
};

inline std::shared_ptr<NotificationCenter> makeLinuxNotificationCenter() {
    return std::make_shared<LinuxNotificationCenter>();
}

}  // namespace kiv::platform
