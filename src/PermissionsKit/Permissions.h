// What the system lets the app do, asked afresh on every call, and the System Settings pages to send
// the user to when the answer is no. Nothing is cached; the platform facilities are handed in.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "CleanerCore/Locations.h"
#include "PlatformKit/AccessibilityTrust.h"
#include "PlatformKit/LoginItems.h"
#include "PlatformKit/URLOpener.h"
#include "PlatformKit/UserNotifications.h"

namespace kiv {

enum class SettingsPage { fullDiskAccess, loginItems, notifications, photos, accessibility, softwareUpdate, extensions };

namespace FullDiskAccess {
// The system-wide privacy database, which only a process with full disk access may open.
std::string probePath(const Locations& locations);
// One open and close of the probe, nothing read.
bool isGranted(const std::string& probePath);
}  // namespace FullDiskAccess

namespace SystemSettings {
// The addresses of a page, in the order they are tried.
std::span<const std::string_view> addresses(SettingsPage page);
// Tries each address until one opens; an address that is not a URL is skipped.
void open(SettingsPage page, platform::URLOpener& opener);
bool isURL(std::string_view text);
}  // namespace SystemSettings

class OpenAtLogin {
public:
    explicit OpenAtLogin(std::shared_ptr<platform::LoginItemService> service) : service_(std::move(service)) {}
    bool isEnabled() const;
    bool needsApproval() const;
    // Never fails to the caller: a failed change is logged, and isEnabled() tells the outcome.
    void set(bool enabled);

private:
    std::shared_ptr<platform::LoginItemService> service_;
};

class AccessibilityAccess {
public:
    explicit AccessibilityAccess(std::shared_ptr<platform::AccessibilityTrust> trust) : trust_(std::move(trust)) {}
    bool isGranted() const { return trust_->isProcessTrusted(); }
    bool ask() const { return trust_->isProcessTrustedPrompting(); }

private:
    std::shared_ptr<platform::AccessibilityTrust> trust_;
};

class Notifications {
public:
    // mainBundlePath: the running program's bundle; only an app bundle may ask for notifications.
    Notifications(std::shared_ptr<platform::NotificationCenter> center, std::string mainBundlePath)
        : center_(std::move(center)), bundle_(std::move(mainBundlePath)) {}
    bool requestPermission() const;
    bool isAllowed() const;

private:
    bool inAppBundle() const;
    std::shared_ptr<platform::NotificationCenter> center_;
    std::string bundle_;
};

}  // namespace kiv
