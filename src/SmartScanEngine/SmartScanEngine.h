// The app's one-press check: junk, leftovers of removed apps, large and duplicate files, malware
// and app updates scanned at once over one context, with the maintenance tasks that are due. Only
// junk and leftovers are offered for removal, so a finding both of those scans make is listed
// once; the progress of the two scans that report it is merged into one stream. The engine keeps
// nothing between calls.
//
// Use:
//   SmartScanEngine engine(junk, apps, clutter, threats, updates);
//   SmartScanResult found = engine.scan(context, SmartScanParts{SmartScanParts::all}, lastRun, progress, cancel);
//   CleanReport report = engine.clean(chosenItems, progress, cancel);
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AppCatalogKit/InstalledApp.h"
#include "AppsEngine/AppsEngine.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Date.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "ClutterEngine/ClutterEngine.h"
#include "JunkEngine/JunkEngine.h"
#include "PerformanceEngine/SpeedTask.h"
#include "ThreatEngine/ThreatEngine.h"
#include "UpdatesEngine/AppUpdate.h"
#include "UpdatesEngine/UpdatesEngine.h"

namespace kiv {

struct SmartScanParts {
    std::int64_t rawValue = 0;

    static constexpr std::int64_t junk = 1;
    static constexpr std::int64_t apps = 2;
    static constexpr std::int64_t speed = 4;
    static constexpr std::int64_t files = 8;
    static constexpr std::int64_t threats = 16;
    static constexpr std::int64_t updates = 32;
    static constexpr std::int64_t all = 63;

    SmartScanParts() = default;
    explicit SmartScanParts(std::int64_t raw) : rawValue(raw) {}
    SmartScanParts(std::initializer_list<std::int64_t> members) {
        for (const std::int64_t m : members) rawValue |= m;
    }

    bool contains(std::int64_t member) const { return (rawValue & member) == member; }
    bool operator==(const SmartScanParts&) const = default;

    // Member names joined by "," in any order ("junk,files"), or "all"; the empty text is no
    // part. Nothing for an unknown or empty name.
    static std::optional<SmartScanParts> parse(std::string_view list);
};

struct SmartScanResult {
    // Nil means the part was not checked; an empty result that it was and found nothing.
    std::optional<ScanResult> junk;
    std::optional<ScanResult> leftovers;
    std::optional<ScanResult> files;
    std::optional<std::vector<SpeedTask>> speedTasks;
    std::optional<ScanResult> threats;
    std::optional<std::vector<AppUpdate>> updates;
    Date finishedAt;

    // Items of the known-malware category alone; suspicious findings do not count.
    std::int64_t threatCount() const;
    // What the review offers for cleaning: junk's categories, then the leftovers'.
    ScanResult removable() const;
    bool operator==(const SmartScanResult&) const = default;
};

// Merges the reports of the scans that run at once into one stream for the caller. Made for one
// Smart Scan; the lock guards only the map, so two scans may report at the same time.
class ProgressMerger {
public:
    static constexpr const char* junkPart = "junk";
    static constexpr const char* filesPart = "files";

    explicit ProgressMerger(ProgressCallback handler) : handler_(std::move(handler)) {}

    // Called on the reporting scan's thread; the handler is called there too, outside the lock.
    void update(const std::string& part, const ScanProgress& progress);

private:
    std::mutex lock_;
    ProgressCallback handler_;
    std::map<std::string, ScanProgress> latest_;
};

class SmartScanEngine {
public:
    static constexpr const char* donePhase = "Done";
    // Seven days: a task run longer ago than this is due again.
    static constexpr double taskInterval = 604800;

    using LastRun = std::map<SpeedTask::Kind, Date>;

    // What the Smart Scan asks of the other engines, one function a step. The engine constructor
    // binds them to real engines; tests give stand-ins. Each takes the flag of its own child, set
    // when the caller stops the scan or another child has failed.
    struct Operations {
        std::function<ScanResult(const ScanContext&, const ProgressCallback&, const CancellationFlag&)> junkScan;
        // The whole catalogue of the context's locations, for telling which apps are gone.
        std::function<std::vector<InstalledApp>(const ScanContext&, const CancellationFlag&)> catalogue;
        std::function<ScanResult(const ScanContext&, const std::vector<InstalledApp>&)> leftovers;
        std::function<ScanResult(const ScanContext&, ClutterParts, const ProgressCallback&, CancellationFlag&)> filesScan;
        // Empty when there is no threat engine.
        std::function<ScanResult(const ScanContext&, const ThreatScanOptions&, const CancellationFlag&)> threatScan;
        // The apps the apps engine lists, for the updates check.
        std::function<std::vector<InstalledApp>(const ScanContext&)> installedApps;
        // Empty when there is no updates engine.
        std::function<std::vector<AppUpdate>(const std::vector<InstalledApp>&)> checkUpdates;
        std::function<CleanReport(const ItemsToClean&, const ProgressCallback&, const CancellationFlag&)> clean;
        // Whether a maintenance tool can be run at this path.
        std::function<bool(const std::string&)> executableExists;
        Clock clock;
    };

    SmartScanEngine(std::shared_ptr<const JunkEngine> junk, std::shared_ptr<const AppsEngine> apps,
                    std::shared_ptr<const ClutterEngine> clutter, std::shared_ptr<const ThreatEngine> threats,
                    std::shared_ptr<const UpdatesEngine> updates, Clock clock = systemClock());
    // Missing executableExists and clock take this system's.
    explicit SmartScanEngine(Operations operations);

    bool hasThreats() const { return static_cast<bool>(ops_.threatScan); }
    bool hasUpdates() const { return static_cast<bool>(ops_.checkUpdates); }

    // Blocks the caller's worker thread while the children run on the blocking-work pool. Throws
    // the junk scan's error, else the files scan's, once every other child has been stopped and
    // has ended; throws Cancelled when `cancel` was raised. Then there is no "Done" report.
    // `progress` may be called from two threads at once.
    SmartScanResult scan(const ScanContext& context, SmartScanParts parts, const LastRun& lastRun,
                         const ProgressCallback& progress, CancellationFlag& cancel) const;

    // The junk engine's clean, leftovers included. Never throws.
    CleanReport clean(ItemsToClean items, const ProgressCallback& progress,
                      const CancellationFlag& cancel) const;

    // The suggested tasks of `available`, in its order, that never ran or last ran more than
    // seven days before `now`; a last run after `now` is never due.
    static std::vector<SpeedTask> suggestedTasks(const LastRun& lastRun, Date now, const std::vector<SpeedTask>& available);

    // A finding of both scans at one path, or a leftover inside a junk folder, stays in junk only;
    // a junk finding inside a leftover folder stays in leftovers only. Either side nil: both as given.
    static std::pair<std::optional<ScanResult>, std::optional<ScanResult>> withoutOverlap(
        std::optional<ScanResult> junk, std::optional<ScanResult> leftovers);

    // A regular file the process may execute.
    static bool isExecutableFile(const std::string& path);
    // The path without its last component, as the Finder's path texts do it: "/a/b/c" and
    // "/a/b/c/" give "/a/b", "/a" gives "/", a name without a slash gives "".
    static std::string deletingLastPathComponent(std::string_view path);

private:
    Operations ops_;
};

}  // namespace kiv
