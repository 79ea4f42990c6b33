// What the app does when it starts, and the small decisions around it: the steps of the launch in
// their order, the app-opened count, whether What's New shows, whether the app lives in the task
// bar or only behind its menu-bar item, the Go menu's areas and the feedback mail. Plain C++: the
// shell's AppDelegate binds these to the toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/ScanItem.h"
#include "CleanerCore/Scheduler.h"
#include "SettingsStore/ChangeSignal.h"
#include "SettingsStore/SettingsStore.h"
#include "UsageKit/UsageRecorder.h"

namespace kiv {

// The launch, step by step. runLaunch() calls them once each, in the order they are declared.
class LaunchSteps {
public:
    virtual ~LaunchSteps() = default;
    // False when the process could not be kept from downloading cloud-only files.
    virtual bool preventCloudDownloads() = 0;
    virtual void applyActivationPolicy(bool reactivate) = 0;
    // Follows the Dock and menu-bar switches from now on.
    virtual void watchActivationSettings() = 0;
    virtual void installNotificationDelegate() = 0;
    virtual void recordLaunch() = 0;
    // After recordLaunch(): it stores the version that recordLaunch() reads as the previous one.
    virtual void checkWhatsNew() = 0;
    virtual void startAlertMonitor() = 0;
};
void runLaunch(LaunchSteps& steps);

// The app-opened count of this start, and from then on the onboarding-completed count. The
// returned subscription keeps the onboarding watch.
[[nodiscard]] Subscription recordLaunch(SettingsStore& settings, UsageRecorder& usage, const std::string& version);

// Stores the running version as seen; true when the sheet should show it.
bool checkWhatsNew(SettingsStore& settings, const std::optional<std::string>& version,
                   const std::function<bool(const std::string&)>& hasNotes);

// Regular: the windows are listed in the task bar. Accessory: they are not, and the app is reached
// through its menu-bar item and its windows.
enum class ActivationPolicy { regular, accessory };
ActivationPolicy wantedActivationPolicy(bool showDockIcon, bool menuBarEnabled);
// Whether the process ends once its last window closes.
inline bool quitsAfterLastWindowClosed(bool menuBarEnabled) { return !menuBarEnabled; }

// The app's windows as the policy change sees them.
class ApplicationPresence {
public:
    struct Window {
        std::uintptr_t id = 0;
        bool isKey = false;
        bool isVisible = false;
        bool canBecomeKey = false;
    };
    virtual ~ApplicationPresence() = default;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // The top-level windows in the application's order.
    virtual std::vector<Window> windows() const = 0;
    // Activates the app ahead of others and makes the window key, in front.
    virtual void bringForward(std::uintptr_t window) = 0;
};

// The key window, else the first visible one that can become key.
std::optional<std::uintptr_t> windowToBringBack(const std::vector<ApplicationPresence::Window>& windows);

// Sets the wanted policy; after a switch to accessory with `reactivate`, the window that was in
// front comes forward again on the scheduler's next turn (hiding from the task bar may lower it).
void applyActivationPolicy(ApplicationPresence& presence, ActivationPolicy wanted, bool reactivate, Scheduler& main);

// The Go menu: the ten areas with their titles; item i has the digit (i + 1) % 10 as its shortcut.
struct GoMenuItem {
    Area area;
    std::string_view title;
    char digit;
};
std::vector<GoMenuItem> goMenuItems();

// The feedback mail's address; "?" stands for a missing version.
std::string feedbackURL(std::string_view email, const std::optional<std::string>& version, std::string_view systemText);
// "Version <macOS stand-in> (<PRETTY_NAME of the os-release file>)"; the parentheses are left out
// when the file names nothing.
std::string systemVersionText(std::string_view macOSVersion, const std::string& osReleaseFile = "/etc/os-release");

}  // namespace kiv
