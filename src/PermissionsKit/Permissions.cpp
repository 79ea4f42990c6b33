/*
 * Answers what the system currently allows and opens the matching System Settings page. Disk
 * access is judged by trying to open a protected file, the login item and notifications by asking
 * the service handed in. Settings pages map to fixed lists of addresses, tried in turn until one
 * opens. Failures do not reach the caller as exceptions where a change or a permission request is
 * made: they end in a log line or a plain false.
 */
#include "PermissionsKit/Permissions.h"

#include <fcntl.h>
#include <unistd.h>

#include "CleanerCore/Log.h"
#include "PlatformKit/MainBundle.h"

namespace kiv {

namespace FullDiskAccess {

std::string probePath(const Locations& locations) {
    return locations.system("Library/Application Support/com.apple.TCC/TCC.db");
}

// The open itself is the test, so every failure counts as not granted, a missing file included.
// The descriptor is closed at once, and O_CLOEXEC keeps it out of a program started by another
// thread in between.
bool isGranted(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace FullDiskAccess

namespace SystemSettings {

namespace {
// Order matters in these lists: the first address that opens ends the search, so the later one
// serves only as a fallback.
constexpr std::string_view fullDiskAccess[] = {
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles",
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"};
constexpr std::string_view loginItems[] = {"x-apple.systempreferences:com.apple.LoginItems-Settings.extension"};
constexpr std::string_view notifications[] = {"x-apple.systempreferences:com.apple.Notifications-Settings.extension",
                                              "x-apple.systempreferences:com.apple.preference.notifications"};
constexpr std::string_view photos[] = {
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Photos",
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Photos"};
constexpr std::string_view accessibility[] = {
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility",
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"};
constexpr std::string_view softwareUpdate[] = {"x-apple.systempreferences:com.apple.Software-Update-Settings.extension",
                                               "x-apple.systempreferences:com.apple.preferences.softwareupdate"};
// The first address is the same as for loginItems, so both pages normally lead to one pane; only
// the fallback differs.
constexpr std::string_view extensions[] = {"x-apple.systempreferences:com.apple.LoginItems-Settings.extension",
                                           "x-apple.systempreferences:com.apple.ExtensionsPreferences"};
}  // namespace

// The span points into arrays that live as long as the program, so callers may keep it. A value
// outside the enumerators gives an empty span, and open() then does nothing.
std::span<const std::string_view> addresses(SettingsPage page) {
    switch (page) {
    case SettingsPage::fullDiskAccess: return fullDiskAccess;
    case SettingsPage::loginItems: return loginItems;
    case SettingsPage::notifications: return notifications;
    case SettingsPage::photos: return photos;
    case SettingsPage::accessibility: return accessibility;
    case SettingsPage::softwareUpdate: return softwareUpdate;
    case SettingsPage::extensions: return extensions;
    }
    return {};
}

// Checks form only: a scheme that starts with a letter, a colon, and no character from the refused
// set. "x-apple.systempreferences:" passes because '-' and '.' are allowed after the first letter;
// ":abc" and "1a:b" fail.
bool isURL(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(text[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    // Read as unsigned, because bytes from 0x80 up would be negative where char is signed and
    // would fail the 0x20 test. As it is, they pass.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}')
            return false;
    return true;
}

// Nothing is reported when no address opens.
void open(SettingsPage page, platform::URLOpener& opener) {
    for (auto address : addresses(page)) {
        if (!isURL(address)) continue;
        if (opener.open(std::string(address))) return;
    }
}

}  // namespace SystemSettings

// This and needsApproval() each ask the service anew, so two calls in a row may see different
// states. A login item waiting for approval is not enabled.
bool OpenAtLogin::isEnabled() const { return service_->status() == platform::LoginItemStatus::enabled; }
bool OpenAtLogin::needsApproval() const { return service_->status() == platform::LoginItemStatus::requiresApproval; }

void OpenAtLogin::set(bool enabled) {
    using platform::LoginItemStatus;
    try {
        auto status = service_->status();
        if (enabled) {
            // Registers again when approval is still pending, and does nothing when already
            // enabled.
            if (status != LoginItemStatus::enabled) service_->registerService();
        } else if (status == LoginItemStatus::enabled || service_->status() == LoginItemStatus::requiresApproval) {
            service_->unregisterService();
        }
    } catch (const std::exception& e) {
        Log::app.error("Open at login could not be changed: {}", e.what());
    }
}

// The extension must be exactly "app", in lower case. Both public methods check this first, so the
// notification center is never called for a bare executable.
bool Notifications::inAppBundle() const { return platform::pathExtension(bundle_) == "app"; }

bool Notifications::requestPermission() const {
    if (!inAppBundle()) return false;
    try {
        return center_->requestAuthorization(platform::notificationOptions::alert | platform::notificationOptions::sound);
    } catch (const std::exception&) {
        return false;
    }
}

bool Notifications::isAllowed() const {
    if (!inAppBundle()) return false;
    auto status = center_->authorizationStatus();
    // Provisional permission counts as allowed; a refusal or a question not yet answered does not.
    return status == platform::NotificationAuthorization::authorized ||
           status == platform::NotificationAuthorization::provisional;
}

}  // namespace kiv
