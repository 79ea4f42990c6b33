// The seven maintenance tasks of the Speed area: their fixed table, the choice of those this
// machine can run, and the outcome of one run. A kind's raw text is its stable key: the settings
// keep each task's last-run date under it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PrivilegedProtocol/PrivilegedRequest.h"

namespace kiv {

struct SpeedTask {
    // Declaration order is the order of allKinds; the table below orders them for display.
    enum class Kind { freeMemory, flushDNS, speedUpMail, reindexSpotlight, thinSnapshots, maintenanceScripts, repairPermissions };

    Kind kind = Kind::freeMemory;
    std::string title;
    std::string explanation;
    std::string symbol;
    bool needsAdministrator = true;
    // Ticked by default when due: never run, or last run more than a week ago.
    bool isSuggested = false;

    std::string_view id() const;
    bool operator==(const SpeedTask&) const = default;
};

inline constexpr std::array<SpeedTask::Kind, 7> allSpeedTaskKinds = {
    SpeedTask::Kind::freeMemory,    SpeedTask::Kind::flushDNS,           SpeedTask::Kind::speedUpMail,
    SpeedTask::Kind::reindexSpotlight, SpeedTask::Kind::thinSnapshots, SpeedTask::Kind::maintenanceScripts,
    SpeedTask::Kind::repairPermissions};
std::string_view rawValue(SpeedTask::Kind kind);
std::optional<SpeedTask::Kind> speedTaskKindFromRawValue(std::string_view raw);
// What the root tool runs for the kind; none for the Mail task, which runs in the app.
std::optional<MaintenanceTask> maintenanceTask(SpeedTask::Kind kind);
// The line shown under a root task that succeeded; empty for the Mail task, whose text is its own.
std::string_view successText(SpeedTask::Kind kind);

struct SpeedTaskOutcome {
    SpeedTask::Kind kind = SpeedTask::Kind::freeMemory;
    bool succeeded = false;
    std::string message;

    std::string_view id() const { return rawValue(kind); }
    bool operator==(const SpeedTaskOutcome&) const = default;
};

namespace SpeedTasks {

// The tools whose presence says the root tool can free memory and run the maintenance scripts
// here (purge and periodic on macOS: "/usr/sbin/purge", "/usr/sbin/periodic").
inline constexpr std::string_view freeMemoryTool = "/usr/sbin/sysctl";
inline constexpr std::string_view maintenanceScriptsTool = "/usr/bin/run-parts";

// The seven tasks in display order.
const std::vector<SpeedTask>& all();
// The tasks of all() this machine can run, in order; the test is asked once per tool.
std::vector<SpeedTask> available(const std::function<bool(const std::string& path)>& fileExists);

}  // namespace SpeedTasks

}  // namespace kiv

