// The privacy engine behind the Protection area. It finds what browsers keep about the websites the
// user visits (cleared while the browser is closed), the system's recent-items lists (deleted, then
// their daemon restarted), the Wi-Fi networks the Mac joins by itself (forgotten as root, all in one
// request behind one password prompt) and the permissions apps were granted (reset with the
// system's tool). Its items name things rather than files: path, id and anchor hold one key
// ("browser:", "recent:", "wifi:" or "tcc:" and what it names) that the clean parses again, so the
// scan hands nothing else to the clean. Every file goes through the engine's own gate, which
// deletes and never moves to the Trash; a dry run also leaves networks, permissions and the daemon
// alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCatalogKit/AppNames.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Date.h"
#include "CleanerCore/ItemsToClean.h"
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
    static constexpr const char* recentRuleID = "privacy.recent";
    static constexpr const char* wifiRuleID = "privacy.wifi";
    static constexpr const char* networksetup = "/usr/sbin/networksetup";
    static constexpr const char* noAdministratorTool = "The administrator tool is not available.";
    static constexpr const char* notForgotten = "macOS did not forget this network.";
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
    CleanReport clean(ItemsToClean items, const ProgressCallback& progress,
                      const CancellationFlag& cancel) const;

    // Removes each existing path through the gate, each anchored at its own parent folder, and sums
    // them up: removed with the bytes that went, or failed with the first problem when nothing went.
    ItemOutcome removeFiles(const std::vector<std::string>& paths) const;

    // One category per browser with something to show, in catalogue order. Blocks while it measures.
    std::vector<ScanCategory> browserCategories(const ScanContext& context) const;
    // One browser item of the clean, by its key alone.
    ItemOutcome clearBrowserData(const ScanItem& item) const;

    // One of the system's recent-items lists and the names of its files in the shared-file-list
    // folder; for "perApp" the one name is a folder whose entries are the list.
    struct RecentList {
        std::string id;
        std::string title;
        std::vector<std::string> files;
    };
    static const std::vector<RecentList>& recentLists();
    // The paths that make up the list now; the files of a fixed list whether they exist or not.
    static std::vector<std::string> listFiles(std::string_view kind, const std::string& folder);
    // Blocks while it measures; none when no list holds anything.
    static std::optional<ScanCategory> recentCategory(const std::string& home);
    // One recent-items list of the clean, by its key alone.
    ItemOutcome clearList(const ScanItem& item) const;

    // The saved networks of the Wi-Fi device, through the engine's shell; none without a device
    // or a saved network.
    std::optional<ScanCategory> wifiCategory() const;
    static std::vector<std::string> preferredNetworks(std::string_view listing);
    static std::optional<std::string> currentNetwork(std::string_view listing);
    // All of them in one administrator request; one result per item, in order, never cancelled.
    CleanReport forgetNetworks(ItemsToClean items) const;

    // What a path counts for in a privacy item: nothing when it is missing or a link, else its
    // private size on disk.
    static std::int64_t measuredSize(const std::string& path);

    const RemovalGate& gate() const { return gate_; }
    const std::shared_ptr<PrivilegedRunning>& privileged() const { return privileged_; }
    const Shell::Runner& shell() const { return shell_; }
    const IsRunning& isRunning() const { return isRunning_; }
    std::uint32_t userID() const { return userID_; }
    const std::string& ownBundleID() const { return ownBundleID_; }

private:
    // The sections after the browsers, each inside its own blocking job of the scan.
    std::vector<ScanCategory> recentAndWiFiCategories(const ScanContext& context) const;
    std::vector<ScanCategory> permissionCategories(const ScanContext& context) const;
    // One item of the clean's local part, routed by its rule id.
    ItemOutcome cleanLocalItem(const ScanItem& item) const;
    // The local part of the clean: every item but the Wi-Fi networks.
    CleanReport cleanLocalItems(ItemsToClean items, const ProgressCallback& progress,
                                const CancellationFlag& cancel) const;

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
