// The threat protection engine as the rest of the app sees it: the malware data (loaded once per
// rule-pack version and shared), the malware scan with its two categories "Known malware" and
// "Suspicious items", the check of single paths for new arrivals, the removal of confirmed threats
// through an item cleaner of its own whose protected paths let the user's launch agents and
// application support folders be reached, and the short report on one file.
// The Protection screens, the daily background check, the watch on new files and the Smart Scan
// all come here; three of them run unattended.
//
// Use:
//   ThreatEngine engine(locations, ownPaths, privileged, indicators, ThreatLists::appleFolder,
//                       [] { return Volumes::mounted(); }, ThreatEngine::standardShell(), false);
//   ScanResult found = engine.scan(context, {.depth = ThreatDepth::quick}, progress, cancel);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "CleanerCore/Shell.h"
#include "FileSystemKit/Volumes.h"
#include "PrivilegedProtocol/PrivilegedRunning.h"
#include "RulesKit/ThreatIndicator.h"
#include "SafetyKit/ItemCleaner.h"
#include "ThreatEngine/ThreatChecker.h"
#include "ThreatEngine/ThreatLists.h"
#include "ThreatEngine/ThreatScanOptions.h"

namespace kiv {

class ThreatEngine {
public:
    struct Indicators {
        std::vector<ThreatIndicator> indicators;
        std::int64_t version = 0;
    };
    using IndicatorSource = std::function<Indicators()>;
    using VolumeSource = std::function<std::vector<VolumeInfo>()>;

    static constexpr const char* adminPrompt =
        "Kiv Tidewell needs an administrator password to remove the threats you selected.";
    static constexpr const char* knownRule = "threat.known";
    static constexpr const char* suspiciousRule = "threat.suspicious";
    static constexpr const char* listsPhase = "Reading the threat lists";
    static constexpr const char* donePhase = "Done";
    static constexpr const char* notRemovedText = "It was not removed.";
    static constexpr const char* didNotFinishText = "The administrator task did not finish.";
    static constexpr const char* noToolText = "The administrator tool is not available.";
    static constexpr const char* launchTool = "/bin/launchctl";

    // `platform` gives the checks their code-signing and file-metadata facilities (this system's
    // when left empty).
    ThreatEngine(Locations locations, std::vector<std::string> ownPaths, std::shared_ptr<PrivilegedRunning> privileged,
                 IndicatorSource kivIndicators, std::string appleFolder, VolumeSource volumes, Shell::Runner shell,
                 bool dryRun, ThreatChecker::Platform platform = {});

    // The runner the app builds the engine with: the platform's tools, with what a container check
    // may unpack bounded.
    static Shell::Runner standardShell();

    // Read once per rule-pack version; concurrent first callers wait for the one load. Any thread.
    std::shared_ptr<const ThreatLists> lists() const;

    // Blocks the calling worker thread; the lists and the search run on the blocking-work pool.
    // Throws Cancelled when the flag stops it, and then sends no "Done".
    ScanResult scan(const ScanContext& context, const ThreatScanOptions& options, const ProgressCallback& progress,
                    const CancellationFlag& cancel) const;
    // New arrivals: each existing path checked as an app, a zip (when `archives`) or a file, in
    // path order. Blocks; never throws.
    std::vector<ThreatMatch> check(const std::vector<std::string>& paths, bool archives) const;

    // None when the file is gone.
    std::optional<ScanItem> item(const ThreatMatch& match) const;
    std::vector<ScanItem> items(const std::vector<ThreatMatch>& matches) const;
    static ScanResult result(const std::vector<ScanItem>& items);

    // Removes confirmed threats: first boots out the user's jobs among them and ends what runs
    // from them (never in a dry run, and only for items the gate would still let through, so a
    // refused or replaced item keeps running), then has root unload and delete the system jobs in
    // one request, and sends the rest through the engine's item cleaner. Blocks; never throws.
    CleanReport clean(ItemsToClean items, const ProgressCallback& progress,
                      const CancellationFlag& cancel) const;
    // Name, size, SHA-256, signature, developer team and download origin of one file, one line
    // each, for a report about it; a fact that cannot be had drops its line or reads "not
    // readable". Blocks while it hashes the file; the member form asks the engine's signer.
    static std::string report(const std::string& path, const platform::CodeSigning& signing);
    std::string report(const std::string& path) const { return report(path, *platform_.signing); }

    const Locations& locations() const { return locations_; }
    const std::shared_ptr<const ItemCleaner>& cleaner() const { return cleaner_; }
    const std::shared_ptr<PrivilegedRunning>& privileged() const { return privileged_; }
    const Shell::Runner& shell() const { return shell_; }
    const std::string& appleFolder() const { return appleFolder_; }
    const ThreatChecker::Platform& platform() const { return platform_; }

private:
    struct ListsCache {
        std::mutex lock;
        std::shared_ptr<const ThreatLists> lists;
    };

    // Whether the app may remove an administrator item at this path with this parent.
    bool isAdministratorPlace(const std::string& path, const std::string& parent) const;
    // The items that may be stopped before their removal: the gate's text checks pass and the path
    // still names the file found at scan time.
    std::vector<const ScanItem*> stoppable(ItemsToClean items) const;
    void stopThreats(ItemsToClean items) const;
    bool isSystemJob(const ScanItem& item) const;
    std::vector<ItemResult> removeSystemJobs(ItemsToClean jobs) const;

    Locations locations_;
    std::shared_ptr<const ItemCleaner> cleaner_;
    std::shared_ptr<PrivilegedRunning> privileged_;
    Shell::Runner shell_;
    std::string appleFolder_;
    IndicatorSource kivIndicators_;
    VolumeSource volumes_;
    ThreatChecker::Platform platform_;
    std::unique_ptr<ListsCache> cache_;
};

}  // namespace kiv
