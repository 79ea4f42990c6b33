// The privacy engine behind the Protection area: it finds what browsers keep about the websites the
// user visits, profile by profile and kind by kind, and clears what the user confirms while the
// browser is closed. Its items name things rather than files: path, id and anchor hold one key
// ("browser:" + browser id + ":" + kind id + ":" + profile folder) that the clean parses again, so
// the scan hands nothing else to the clean. Every file goes through the engine's own gate, which
// deletes and never moves to the Trash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCatalogKit/AppNames.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Date.h"
#include "CleanerCore/Locations.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "CleanerCore/Shell.h"
#include "PrivacyEngine/Browser.h"
#include "PrivilegedProtocol/PrivilegedRunning.h"
#include "SafetyKit/RemovalGate.h"

namespace kiv {

class PrivacyEngine {
public:
    // Whether an app with the bundle identifier runs now; called from any thread.
    using IsRunning = std::function<bool(const std::string& bundleID)>;

    static constexpr const char* wifiPrompt = "Kiv Tidewell needs an administrator password to forget Wi-Fi networks.";
    static constexpr const char* unknownBrowserData = "Unknown browser data.";
    static constexpr const char* browserKeyPrefix = "browser:";
    // Paths of browser data measured at once: a profile's site data can be a tree of a million
    // entries, and the folders of several profiles are best read side by side.
    static constexpr std::size_t maximumMeasurements = 4;

    // What the engine stands on besides the Part's arguments; the defaults are this system's.
    struct Platform {
        std::shared_ptr<AppNames> appNames;  // icon paths of the browsers
        Clock clock;                         // when a scan finishes
    };

    // The folders under the home that the gate accepts as removal roots although the protected
    // paths would refuse them: Safari's data, the cookie jars and the recent-items lists.
    static std::vector<std::string> allowedFolders(const Locations& locations);

    PrivacyEngine(const Locations& locations, std::vector<std::string> ownPaths,
                  std::shared_ptr<PrivilegedRunning> privileged, IsRunning isRunning, Shell::Runner shell,
                  std::string ownBundleID, bool dryRun, Platform platform = {});

    // Blocks the caller's worker thread; each section is one job of the shared blocking pool,
    // one after the other. Never throws: a source that cannot be read finds nothing.
    ScanResult scan(const ScanContext& context, const ProgressCallback& progress) const;
    // Blocks the caller's worker thread; every problem is an item's outcome.
    CleanReport clean(const std::vector<ScanItem>& items, const ProgressCallback& progress,
                      const CancellationFlag& cancel) const;

    // Removes each existing path through the gate, each anchored at its own parent folder, and sums
    // them up: removed with the bytes that went, or failed with the first problem when nothing went.
    ItemOutcome removeFiles(const std::vector<std::string>& paths) const;

    // One category per browser with something to show, in catalogue order. Blocks while it measures.
    std::vector<ScanCategory> browserCategories(const ScanContext& context) const;
    // One browser item of the clean, by its key alone.
    ItemOutcome clearBrowserData(const ScanItem& item) const;

    const RemovalGate& gate() const { return gate_; }
    const std::shared_ptr<PrivilegedRunning>& privileged() const { return privileged_; }
    const Shell::Runner& shell() const { return shell_; }
    const IsRunning& isRunning() const { return isRunning_; }
    std::uint32_t userID() const { return userID_; }
    const std::string& ownBundleID() const { return ownBundleID_; }

private:
    // The sections after the browsers (recent-items lists and Wi-Fi networks, then app
    // permissions) plug in here: each builds its categories inside its own blocking job of the scan.
    std::vector<ScanCategory> recentAndWiFiCategories(const ScanContext& context) const;
    std::vector<ScanCategory> permissionCategories(const ScanContext& context) const;
    // One item of the clean's local part, routed by its rule id.
    ItemOutcome cleanLocalItem(const ScanItem& item) const;

    // `sizes` holds, in order, the size of every file of every kind of every profile.
    std::optional<ScanCategory> browserCategory(const Browser& browser, const std::vector<BrowserProfile>& profiles,
                                                bool locked, const ScanContext& context,
                                                const std::int64_t*& sizes) const;

    RemovalGate gate_;
    std::shared_ptr<PrivilegedRunning> privileged_;
    Shell::Runner shell_;
    IsRunning isRunning_;
    std::uint32_t userID_;
    std::string ownBundleID_;
    Platform platform_;
};

}  // namespace kiv
