// Performs, as root, the operations of one request: removals and moves towards the Trash,
// maintenance tasks, launch-item changes, forgetting a Wi-Fi network and deleting a local
// snapshot. Every operation is checked against the policy first and answered with one result,
// whatever happens to the others.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PrivilegedProtocol/PrivilegedRequest.h"
#include "PrivilegedService/CommandRunning.h"
#include "PrivilegedService/PrivilegedPolicy.h"
#include "SafetyKit/RemovalGate.h"
#include "SafetyKit/SafeFileSystem.h"

namespace kiv {

class PrivilegedExecutor {
public:
    // Whether the path names an executable file.
    using ExecutableTest = std::function<bool(const std::string& path)>;
    static bool isExecutableFile(const std::string& path);

    // A staged tree deeper than this is not moved: each level of the hand-over holds an open
    // descriptor, as the gate's removals do.
    static constexpr int maxHandOverDepth = SafeFileSystem::maxDepth;

    PrivilegedExecutor(PrivilegedPolicy policy, std::shared_ptr<CommandRunning> runner,
                       ExecutableTest isExecutable = isExecutableFile);

    PrivilegedResponse execute(const PrivilegedRequest& request);

    using CommandList = std::vector<std::vector<std::string>>;
    // What each task runs on macOS.
    static CommandList macOSCommands(MaintenanceTask task, std::uint32_t uid);
    // What does the same job here, run in order; none when this system has no tool for the task.
    // The maintenance scripts run for each cron folder of the system root that exists; the home
    // folder's owners are reset by the tool itself, with no command.
    static std::optional<CommandList> commands(MaintenanceTask task, std::uint32_t uid, std::string_view systemRoot = "/");

    // Moves the item into a fresh holding folder of the user's staging folder and hands it over.
    PrivilegedResult stageForTrash(const std::string& path, std::int64_t device, std::uint64_t inode);

    // An item that turned out not to be the one checked goes back under its name, or, when that
    // is taken meanwhile, under the first free one of "name 2" to "name 50" beside it.
    static constexpr int lastPutBackNumber = 50;

    const PrivilegedPolicy& policy() const { return policy_; }

private:
    PrivilegedResult remove(const PrivilegedOperation::Remove& op);
    PrivilegedResult deleteItem(const PrivilegedOperation::Remove& op, const std::string& anchor);
    PrivilegedResult runTask(MaintenanceTask task);
    PrivilegedResult resetHomePermissions();
    PrivilegedResult launchItem(const PrivilegedOperation::LaunchItem& op);
    PrivilegedResult forgetWiFiNetwork(const std::string& name);
    PrivilegedResult deleteLocalSnapshot(const std::string& date);

    PrivilegedPolicy policy_;
    std::shared_ptr<CommandRunning> runner_;
    ExecutableTest isExecutable_;
    // Removes what does not go to the Trash: no dry run, no record of own Trash moves.
    RemovalGate gate_;
};

}  // namespace kiv
