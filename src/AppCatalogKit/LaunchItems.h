// The launch agents and daemons of the Mac: those in the user's and the system's launch folders
// and those installed apps carry inside their bundles, each with the program it starts, whether
// that program is gone, whether it is disabled, and the app it belongs to. It only reads.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCatalogKit/InstalledApp.h"
#include "CleanerCore/Locations.h"

namespace kiv {

struct LaunchItem {
    enum class Scope { user, allUsers, system, insideApp };

    std::string label;
    std::string plistPath;
    Scope scope = Scope::user;
    std::optional<std::string> program;
    std::vector<std::string> associatedBundleIDs;
    std::optional<std::string> ownerName;
    std::optional<std::string> ownerPath;
    bool isDisabled = false;
    // The program is an absolute path at which nothing exists: a failed status call that says so,
    // never one that was merely refused.
    bool programMissing = false;
    bool runsAtLoad = false;
    bool keepsAlive = false;

    const std::string& id() const { return plistPath; }
    bool isApple() const { return label.starts_with("com.apple."); }
    // Its program lies inside the app's bundle, or its label or an associated identifier is the
    // app's bundle identifier, ignoring case; the label may extend an identifier of three or more
    // parts after a dot, never a shorter one such as "com".
    bool belongs(const InstalledApp& app) const;
    bool operator==(const LaunchItem&) const = default;
};

namespace launchscope {
std::string_view rawValue(LaunchItem::Scope scope);
std::optional<LaunchItem::Scope> fromRawValue(std::string_view raw);
}  // namespace launchscope

namespace LaunchItemsCatalog {

// The three standard folders' items in folder and name order (links and Apple's labels left out),
// then the items inside each app not signed by Apple, in app order. Blocking; never fails.
std::vector<LaunchItem> load(const Locations& locations, const std::vector<InstalledApp>& apps,
                             const std::set<std::string>& disabledUser, const std::set<std::string>& disabledSystem);
// The labels a `launchctl print-disabled` listing marks disabled.
std::set<std::string> parseDisabled(std::string_view listing);
// One property list as an item, or nothing when it cannot be read or has no text label.
std::optional<LaunchItem> item(const std::string& plistPath, LaunchItem::Scope scope,
                               const std::vector<InstalledApp>& apps, const std::set<std::string>& disabled);

}  // namespace LaunchItemsCatalog

}  // namespace kiv
