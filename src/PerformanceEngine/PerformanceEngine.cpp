/*
 * Runs the chosen speed-up tasks and returns an outcome for each one handled. Mail's index is
 * compacted in the app first; the tasks that need root are then gathered into one request, so one
 * password prompt covers them all. Failures become outcomes with a message instead of exceptions
 * from the root request. Results are matched to tasks by position, so the task list and the
 * operation list must stay in step.
 */
#include "PerformanceEngine/PerformanceEngine.h"

#include <algorithm>
#include <exception>

#include "CleanerCore/BlockingIO.h"
#include "PrivilegedProtocol/PrivilegedError.h"

namespace kiv {

namespace {

constexpr std::string_view needsAdministrator = "Administrator rights are needed.";
constexpr std::string_view didNotFinish = "It did not finish.";
constexpr std::string_view noPassword = "Cancelled: no password was given.";

bool contains(const std::vector<SpeedTask::Kind>& kinds, SpeedTask::Kind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The callback may be empty, in which case nothing is reported.
void report(const ProgressCallback& progress, std::string phase) {
    if (progress) progress(ScanProgress{std::move(phase), std::nullopt, std::nullopt, 0, 0});
}

}  // namespace

PerformanceEngine::PerformanceEngine(std::shared_ptr<PrivilegedRunning> privileged,
                                     std::shared_ptr<const RemovalGate> gate, Launchctl launchctl,
                                     std::shared_ptr<const platform::TimeZone> zone)
    : privileged_(std::move(privileged)), gate_(std::move(gate)), launchctl_(std::move(launchctl)), zone_(std::move(zone)) {}

std::vector<SpeedTaskOutcome> PerformanceEngine::run(const std::vector<SpeedTask::Kind>& kinds,
                                                     const ScanContext& context, bool mailIsOpen,
                                                     const ProgressCallback& progress) const {
    std::vector<SpeedTaskOutcome> outcomes;
    if (contains(kinds, SpeedTask::Kind::speedUpMail)) {
        report(progress, "Speeding up Mail");
        const Locations& locations = context.locations;
        const bool access = context.hasFullDiskAccess;
        // The lambda borrows locations from the caller's context, which stays alive because the
        // outcome is needed here before going on.
        outcomes.push_back(
            BlockingIO::run([&locations, mailIsOpen, access] { return compactMailIndex(locations, mailIsOpen, access); }));
    }
    auto administrator = runAdministratorTasks(kinds, context.locations.userID(), progress);
    outcomes.insert(outcomes.end(), administrator.begin(), administrator.end());
    return outcomes;
}

std::vector<SpeedTaskOutcome> PerformanceEngine::runAdministratorTasks(const std::vector<SpeedTask::Kind>& kinds,
                                                                       std::uint32_t userID,
                                                                       const ProgressCallback& progress) const {
    // Table order, each task once, whatever the order or repeats of the choice.
    std::vector<SpeedTask::Kind> tasks;
    // Filled in step with tasks: operation i belongs to tasks[i], which is how the answers are
    // matched below.
    std::vector<PrivilegedOperation> operations;
    for (const SpeedTask& task : SpeedTasks::all()) {
        auto rootTask = maintenanceTask(task.kind);
        if (!rootTask || !contains(kinds, task.kind)) continue;
        tasks.push_back(task.kind);
        operations.emplace_back(PrivilegedOperation::RunTask{*rootTask});
    }
    std::vector<SpeedTaskOutcome> outcomes;
    // Without a root task, the function ends before the password would be asked for.
    if (tasks.empty()) return outcomes;
    // Gives every gathered task the same failure. It is used only before any outcome has been
    // added, so no task is listed twice.
    auto failAll = [&](std::string_view text) {
        for (SpeedTask::Kind kind : tasks) outcomes.push_back({kind, false, std::string(text)});
        return outcomes;
    };
    if (!privileged_) return failAll(needsAdministrator);

    report(progress, "Waiting for the administrator password");
    // Freeing memory has its own prompt when it is the sole root task; together with others it
    // falls under the general one.
    const bool freeMemoryAlone = tasks.size() == 1 && tasks[0] == SpeedTask::Kind::freeMemory;
    const std::string prompt(freeMemoryAlone ? freeMemoryPrompt : adminPrompt);
    PrivilegedResponse response;
    try {
        response = privileged_->run(PrivilegedRequest(userID, std::move(operations)), prompt);
    } catch (const PrivilegedError& error) {
        // A cancelled prompt is caught apart from other errors to say that no password was given.
        return failAll(error.kind() == PrivilegedError::Case::cancelled ? std::string(noPassword) : error.errorDescription());
    } catch (const std::exception& error) {
        return failAll(error.what());
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        // Looked up by index, so a gap fails its own task alone: with three tasks and no result
        // for 1, the second did not finish while the first and third keep their answers. A failure
        // without a message gets the same words.
        const PrivilegedResult* result = response.result(static_cast<std::int64_t>(i));
        if (!result)
            outcomes.push_back({tasks[i], false, std::string(didNotFinish)});
        else if (!result->ok)
            outcomes.push_back({tasks[i], false, result->message.empty() ? std::string(didNotFinish) : result->message});
        else
            outcomes.push_back({tasks[i], true, std::string(successText(tasks[i]))});
    }
    return outcomes;
}

MemorySnapshot PerformanceEngine::memory() const { return MemoryInfo::snapshot(); }

std::vector<AppMemoryUse> PerformanceEngine::topApps(int limit) const { return ProcessMemory::topApps(limit); }

}  // namespace kiv
