// The speed engine: the maintenance tasks (all root tasks of a run behind one password prompt,
// Mail's index compacted in the app first), the login and background items with their changes,
// the memory figures, and the local snapshots. Nothing here fails as a whole: every task or change
// ends in one outcome with a sentence for the user. Every operation blocks the caller's worker
// thread; the engine holds nothing that changes, so one object serves every thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCatalogKit/LaunchItems.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Locations.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/Shell.h"
#include "PerformanceEngine/LocalSnapshot.h"
#include "PerformanceEngine/SpeedTask.h"
#include "PlatformKit/TimeZone.h"
#include "PrivilegedProtocol/PrivilegedRunning.h"
#include "SafetyKit/RemovalGate.h"
#include "SystemInfoKit/MemoryInfo.h"

namespace kiv {

class PerformanceEngine {
public:
    // One run of launchctl: its arguments to the exit status and the output, errors joined in,
    // trimmed.
    using Launchctl = std::function<Shell::Output(const std::vector<std::string>& arguments)>;

    static constexpr std::string_view adminPrompt =
        "Kiv Tidewell needs an administrator password to run maintenance tasks.";
    static constexpr std::string_view freeMemoryPrompt = "Kiv Tidewell needs an administrator password to free up memory.";
    static constexpr std::string_view launchItemPrompt =
        "Kiv Tidewell needs an administrator password to change an item that runs for all users.";
    static constexpr std::string_view snapshotPrompt =
        "Kiv Tidewell needs an administrator password to delete a Time Machine snapshot.";

    static constexpr std::string_view launchctlPath = "/bin/launchctl";
    static constexpr std::string_view tmutilPath = "/usr/bin/tmutil";
    // Mail's index may be held by Mail for a moment; a lock held longer means Mail is at work.
    static constexpr int mailBusyMilliseconds = 5000;

    // Without a zone, snapshot dates are read in the device's zone at each call.
    PerformanceEngine(std::shared_ptr<PrivilegedRunning> privileged, std::shared_ptr<const RemovalGate> gate,
                      Launchctl launchctl = &PerformanceEngine::launchctl,
                      std::shared_ptr<const platform::TimeZone> zone = nullptr);

    const std::shared_ptr<PrivilegedRunning>& privileged() const { return privileged_; }
    const std::shared_ptr<const RemovalGate>& gate() const { return gate_; }

    // Runs each chosen kind once: Mail's task first (on the shared blocking-work pool), then every
    // root task in table order as one request. One outcome per kind.
    std::vector<SpeedTaskOutcome> run(const std::vector<SpeedTask::Kind>& kinds, const ScanContext& context,
                                      bool mailIsOpen, const ProgressCallback& progress = nullptr) const;

    // Every launch item with its disabled state, in the Finder's order of owner name, else label.
    std::vector<LaunchItem> launchItems(const ScanContext& context) const;
    ItemOutcome change(const LaunchItem& item, LaunchItemAction action, const ScanContext& context) const;
    MemorySnapshot memory() const;
    std::vector<AppMemoryUse> topApps(int limit) const;
    // The startup disk's local snapshots, newest first; empty when tmutil gives none.
    std::vector<LocalSnapshot> localSnapshots(const Shell::Runner& shell) const;
    // None on success, else the text to show.
    std::optional<std::string> deleteSnapshot(const LocalSnapshot& snapshot, std::uint32_t userID) const;

    // The steps behind these, open to tests and the benchmark.

    // "/bin/launchctl" with the process's environment, no time-out; status -1 and the reason when it
    // cannot be started.
    static Shell::Output launchctl(const std::vector<std::string>& arguments);
    // The same for any tool.
    static Shell::Output runTool(const std::string& tool, const std::vector<std::string>& arguments);
    // The index of the newest Mail data version that has one.
    static std::optional<std::string> envelopeIndexPath(const std::string& home);
    // The whole Mail task; blocking.
    static SpeedTaskOutcome compactMailIndex(const Locations& locations, bool mailIsOpen, bool hasFullDiskAccess);
    // The lines of tmutil's listing that are snapshot dates, in listing order.
    static std::vector<LocalSnapshot> parseSnapshotDates(std::string_view listing, const platform::TimeZone& zone);
    std::set<std::string> disabledLabels(std::uint32_t userID) const;
    std::set<std::string> disabledSystemLabels() const;
    ItemOutcome changeUserItem(const LaunchItem& item, const std::string& agentsFolder, std::uint32_t userID,
                               LaunchItemAction action) const;

private:
    std::vector<SpeedTaskOutcome> runAdministratorTasks(const std::vector<SpeedTask::Kind>& kinds, std::uint32_t userID,
                                                        const ProgressCallback& progress) const;
    ItemOutcome changeForAllUsers(const LaunchItem& item, LaunchItemAction action, std::uint32_t userID) const;

    std::shared_ptr<PrivilegedRunning> privileged_;
    std::shared_ptr<const RemovalGate> gate_;
    Launchctl launchctl_;
    std::shared_ptr<const platform::TimeZone> zone_;
};

}  // namespace kiv
