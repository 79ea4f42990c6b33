// The four actions the system's shortcuts offer (here over the session bus and the command line):
// open an area, run Smart Scan, free memory and show the uninstaller on an app named by the user.
// Each runs on the main scheduler against the app's one environment.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "CleanerCore/ScanItem.h"
#include <vector>

namespace kiv {

class AppEnvironment;

// The areas a shortcut may open: every area but the menu bar. Raw values are the case names.
enum class AreaChoice { smartScan, assistant, cleanup, protection, speed, applications, files, cloud, storageMap, tools };

namespace areaChoice {
inline constexpr std::array<AreaChoice, 10> allCases = {
    AreaChoice::smartScan, AreaChoice::assistant, AreaChoice::cleanup,    AreaChoice::protection, AreaChoice::speed,
    AreaChoice::applications, AreaChoice::files, AreaChoice::cloud, AreaChoice::storageMap, AreaChoice::tools};
std::string_view rawValue(AreaChoice c);
std::string_view title(AreaChoice c);
std::optional<AreaChoice> fromRawValue(std::string_view raw);
inline constexpr AreaChoice defaultChoice = AreaChoice::smartScan;
}  // namespace areaChoice

// An App Shortcut: its phrases (with "${applicationName}" where the app's name is said), short
// title and symbol, and the intent it runs with its default parameter.
struct AppShortcut {
    std::string_view intent;  // the command-line name: smart-scan, free-up-memory, open-area
    std::array<std::string_view, 2> phrases;
    std::string_view shortTitle;
    std::string_view symbol;
};
inline constexpr std::string_view applicationNameToken = "${applicationName}";
inline constexpr std::array<AppShortcut, 3> appShortcuts = {{
    {"smart-scan", {"Run Smart Scan in ${applicationName}", "Scan my Mac with ${applicationName}"}, "Smart Scan", "sparkles"},
    {"free-up-memory", {"Free up memory with ${applicationName}", ""}, "Free Up Memory", "memorychip"},
    {"open-area", {"Open ${applicationName}", ""}, "Open an Area", "macwindow"},
}};

namespace Intents {
void openArea(AppEnvironment& environment, AreaChoice choice = areaChoice::defaultChoice);
// A running scan or clean is left alone; any other phase starts a fresh Smart Scan.
void runSmartScan(AppEnvironment& environment);
// The memory text, to be shown as the answer; the app is not brought forward.
void freeUpMemory(AppEnvironment& environment, std::function<void(std::string)> done);
// Selects the app of that name in /Applications, else in ~/Applications; else searches for it.
void uninstallApp(AppEnvironment& environment, const std::string& name);
// The paths looked at for a typed name, in order; none for a name that is no single file name.
std::vector<std::string> uninstallCandidates(const AppEnvironment& environment, const std::string& trimmedName);
// The name with white space trimmed and a final ".app" (any case) dropped.
std::string appName(std::string_view typed);
}  // namespace Intents

}  // namespace kiv
