// The Applications area's engine: lists the apps the user may remove, turns one chosen app into a
// reviewable plan of its bundle and everything it keeps outside it (or, for a reset, only the
// latter), and hands the confirmed part to the shared item cleaner. Its two background scans find
// what removed apps left in the user's Library and installers lying in Downloads, Desktop and
// Documents. It keeps no state beyond what it is built with.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCatalogKit/AppCatalog.h"
#include "AppCatalogKit/AppNames.h"
#include "AppCatalogKit/InstalledApp.h"
#include "AppCatalogKit/LaunchItems.h"
#include "AppCatalogKit/RelatedFiles.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Date.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "SafetyKit/ItemCleaner.h"

namespace kiv {

enum class UninstallMode { remove, reset };

namespace uninstallmode {
inline constexpr std::array<UninstallMode, 2> allCases = {UninstallMode::remove, UninstallMode::reset};
std::string_view rawValue(UninstallMode mode);  // also its id
std::optional<UninstallMode> fromRawValue(std::string_view raw);
}  // namespace uninstallmode

class AppsEngine {
public:
    static constexpr const char* adminPrompt =
        "Kiv Tidewell needs an administrator password to remove files that were installed for all users.";
    static constexpr const char* ownFilesReason =
        "These are Kiv Tidewell's own files. To remove it, choose Help › Uninstall Kiv Tidewell…";

    // What the engine stands on besides the cleaner; the defaults are this system's.
    struct Platform {
        std::shared_ptr<AppNames> names;  // the leftovers scan asks it whether an identifier's app exists
        AppCatalog::Reader reader;        // how the catalogue reads a bundle
        Clock clock;                      // when a scan starts and a plan or scan ends
    };

    AppsEngine(std::shared_ptr<const ItemCleaner> cleaner, std::string ownBundleID, Platform platform = {});

    const ItemCleaner& cleaner() const { return *cleaner_; }
    const std::string& ownBundleID() const { return ownBundleID_; }

    // The apps and audio plug-ins the user may remove: Apple's and this program left out, in the
    // Finder's order of names. Blocks the calling worker.
    std::vector<InstalledApp> installedApps(const ScanContext& context, bool measureSizes,
                                            const ProgressCallback& progress = nullptr) const;
    // The launch items of the standard folders and inside the given apps, none marked disabled
    // from the launch system's state.
    std::vector<LaunchItem> launchItems(const ScanContext& context, const std::vector<InstalledApp>& apps) const;
    bool isThisApp(const InstalledApp& app) const;

    ScanResult plan(const InstalledApp& app, UninstallMode mode, const std::vector<InstalledApp>& otherApps,
                    const std::vector<LaunchItem>& launchItems, const ScanContext& context) const;
    // The item cleaner's report, unchanged.
    CleanReport clean(ItemsToClean items, const ProgressCallback& progress,
                      const CancellationFlag& cancel) const;

    // Files and folders in the user's Library named after an identifier no installed or running
    // app owns. `apps` is the whole catalogue, unfiltered.
    ScanResult leftovers(const ScanContext& context, const std::vector<InstalledApp>& apps) const;
    // Disk images and installer packages in Downloads, Desktop and Documents and one folder below.
    ScanResult installers(const ScanContext& context) const;

    // The identifier an entry name stands for, given its folder's suffix: reverse-domain shaped
    // (at least three parts, the first of at most six letters), in the name's own case.
    static std::optional<std::string> candidateIdentifier(std::string_view name, std::string_view suffix);
    // The two parts after a leading "group" that tell an identifier's maker ("com.acme").
    static std::optional<std::string> makerDomain(std::string_view identifier);

private:
    ScanItem planItem(const RelatedFile& file, const InstalledApp& app, UninstallMode mode,
                      const std::vector<std::string>& ids) const;

    std::shared_ptr<const ItemCleaner> cleaner_;
    std::string ownBundleID_;
    Platform platform_;
};

}  // namespace kiv
