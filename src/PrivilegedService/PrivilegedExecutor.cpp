#include "PrivilegedService/PrivilegedExecutor.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PrivilegedProtocol/PrivilegedArguments.h"
#include "PrivilegedProtocol/TrashStagingLayout.h"
#include "SafetyKit/RemovalGate.h"
#include "SafetyKit/SafeFileSystem.h"

namespace kiv {

namespace {

constexpr std::string_view noTask = "This Mac's macOS no longer has this task.";
constexpr std::string_view changedIntoLink = "A folder on its path changed into a link since the scan.";
constexpr std::string_view alreadyGone = "It is already gone.";
constexpr std::string_view stagingMissing =
    "Kiv Tidewell's folder for items on their way to the Trash is missing or not yours.";
constexpr std::string_view tooDeep = "It holds folders nested too deeply to be moved safely.";

constexpr int folderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

PrivilegedResult failure(std::string_view message) { return PrivilegedResult(0, false, 0, std::string(message)); }
PrivilegedResult success(std::int64_t bytes = 0) { return PrivilegedResult(0, true, bytes, ""); }

using platform::UniqueFD;

std::optional<UniqueFD> openFolder(const std::string& path) {
    auto opened = SafeFileSystem::openFolder(path);
    if (!opened.ok()) return std::nullopt;
    return std::move(opened.fd);
}

// One open folder of a walk and the names still to visit in it.
struct Frame {
    UniqueFD folder;
    std::vector<std::string> names;
    size_t next = 0;
};

// Walks the folders of a tree below an open folder, depth first, with an explicit stack of open
// descriptors in place of recursion so a planted deep tree cannot exhaust the stack. Entries
// that do not open as folders are left alone. `leave` runs on each folder after everything
// below it, the top folder included. False when the tree goes deeper than the limit or a
// folder could not be opened for a reason other than not being one.
bool walkFolders(UniqueFD top, int limit, const std::function<void(int fd)>& leave) {
    std::vector<Frame> stack;
    stack.push_back({std::move(top), {}, 0});
    stack.back().names = SafeFileSystem::names(stack.back().folder.get());
    bool complete = true;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.names.size()) {
            if (leave) leave(frame.folder.get());
            stack.pop_back();
            continue;
        }
        const std::string& name = frame.names[frame.next++];
        int fd = openat(frame.folder.get(), name.c_str(), folderFlags);
        if (fd < 0) {
            if (errno != ENOTDIR && errno != ELOOP && errno != ENOENT) complete = false;
            continue;
        }
        UniqueFD child(fd);
        if (static_cast<int>(stack.size()) > limit) {
            complete = false;
            continue;
        }
        auto names = SafeFileSystem::names(child.get());
        stack.push_back({std::move(child), std::move(names), 0});
    }
    return complete;
}

std::string statusText(std::int32_t status) { return std::to_string(status); }

}  // namespace

bool PrivilegedExecutor::isExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

PrivilegedExecutor::PrivilegedExecutor(PrivilegedPolicy policy, std::shared_ptr<CommandRunning> runner,
                                       ExecutableTest isExecutable)
    : policy_(std::move(policy)),
      runner_(std::move(runner)),
      isExecutable_(std::move(isExecutable)),
      gate_(policy_.protectedPaths(), false, nullptr) {}

std::vector<std::vector<std::string>> PrivilegedExecutor::commands(MaintenanceTask task, std::uint32_t uid) {
    switch (task) {
    case MaintenanceTask::freeMemory: return {{"/usr/sbin/purge"}};
    case MaintenanceTask::flushDNS:
        return {{"/usr/bin/dscacheutil", "-flushcache"}, {"/usr/bin/killall", "-HUP", "mDNSResponder"}};
    case MaintenanceTask::reindexSpotlight: return {{"/usr/bin/mdutil", "-E", "/"}};
    case MaintenanceTask::thinSnapshots: return {{"/usr/bin/tmutil", "thinlocalsnapshots", "/", "999999999999", "4"}};
    case MaintenanceTask::maintenanceScripts: return {{"/usr/sbin/periodic", "daily", "weekly", "monthly"}};
    case MaintenanceTask::resetHomePermissions:
        return {{"/usr/sbin/diskutil", "resetUserPermissions", "/", std::to_string(uid)}};
    }
    return {};
}

PrivilegedResponse PrivilegedExecutor::execute(const PrivilegedRequest& request) {
    std::vector<PrivilegedResult> results;
    results.reserve(request.operations.size());
    for (size_t i = 0; i < request.operations.size(); ++i) {
        PrivilegedResult result;
        // One operation's trouble must never cost the others their answers.
        try {
            result = std::visit(
                [this](const auto& op) -> PrivilegedResult {
                    using T = std::decay_t<decltype(op)>;
                    if constexpr (std::is_same_v<T, PrivilegedOperation::Remove>) return remove(op);
                    else if constexpr (std::is_same_v<T, PrivilegedOperation::RunTask>) return runTask(op.task);
                    else if constexpr (std::is_same_v<T, PrivilegedOperation::LaunchItem>) return launchItem(op);
                    else if constexpr (std::is_same_v<T, PrivilegedOperation::ForgetWiFiNetwork>)
                        return forgetWiFiNetwork(op.name);
                    else return deleteLocalSnapshot(op.date);
                },
                request.operations[i].value);
        } catch (...) {
            result = failure("The administrator task did not finish.");
        }
        result.index = static_cast<std::int64_t>(i);
        results.push_back(std::move(result));
    }
    return PrivilegedResponse(std::move(results));
}

PrivilegedResult PrivilegedExecutor::remove(const PrivilegedOperation::Remove& op) {
    if (auto refusal = policy_.refusal(op.path, op.method)) return failure(*refusal);
    auto anchor = policy_.anchor(op.path);
    if (!anchor) return failure("Not allowed here.");
    if (op.method == RemovalMethod::trash) return stageForTrash(op.path, op.device, op.inode);

    RemovalRequest request(op.path, *anchor, op.method, FileIdentity{op.device, op.inode, std::nullopt}, false, 0);
    GateResult result = gate_.remove(request, nullptr);
    return std::visit(
        [](const auto& r) -> PrivilegedResult {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, GateResult::Removed> || std::is_same_v<T, GateResult::WouldRemove>)
                return success(r.bytes);
            else if constexpr (std::is_same_v<T, GateResult::Refused>) return failure(r.refusal.text());
            else return failure(r.text);
        },
        result.value());
}

PrivilegedResult PrivilegedExecutor::stageForTrash(const std::string& path, std::int64_t device, std::uint64_t inode) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return failure("The path is not valid.");
    std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
    std::string name = path.substr(slash + 1);

    auto parent = openFolder(parentPath);
    if (!parent) return failure(changedIntoLink);
    auto st = SafeFileSystem::statAt(parent->get(), name);
    if (!st) return failure(alreadyGone);
    if (S_ISLNK(st->st_mode)) return failure("It is a link to somewhere else.");
    if (static_cast<std::int64_t>(st->st_dev) != device || static_cast<std::uint64_t>(st->st_ino) != inode)
        return failure("It changed since the scan.");

    std::int64_t bytes = DirectorySizer::measure(path, true, nullptr).allocated;

    // A tree too deep to hand over is refused before anything moves.
    if (S_ISDIR(st->st_mode)) {
        int fd = openat(parent->get(), name.c_str(), folderFlags);
        if (fd < 0) return failure(SafeFileSystem::errorText(errno));
        if (!walkFolders(UniqueFD(fd), maxHandOverDepth, nullptr)) return failure(tooDeep);
    }

    auto staging = openFolder(TrashStagingLayout::folder(policy_.home()));
    if (!staging) return failure(stagingMissing);
    struct stat stagingStat {};
    if (fstat(staging->get(), &stagingStat) != 0 || stagingStat.st_uid != policy_.uid()) return failure(stagingMissing);

    std::string holdingName = TrashStagingLayout::newHoldingFolderName();
    if (mkdirat(staging->get(), holdingName.c_str(), 0700) != 0) return failure(SafeFileSystem::errorText(errno));
    int holdingFD = openat(staging->get(), holdingName.c_str(), folderFlags);
    if (holdingFD < 0) {
        int error = errno;
        unlinkat(staging->get(), holdingName.c_str(), AT_REMOVEDIR);
        return failure(SafeFileSystem::errorText(error));
    }
    UniqueFD holding(holdingFD);
    struct stat holdingStat {};
    if (fstat(holding.get(), &holdingStat) != 0 || holdingStat.st_uid != geteuid()) return failure(stagingMissing);

    if (renameat2(parent->get(), name.c_str(), holding.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        unlinkat(staging->get(), holdingName.c_str(), AT_REMOVEDIR);
        return failure(error == EXDEV ? std::string("It is on another drive.") : SafeFileSystem::errorText(error));
    }

    // Hand the folders over, deepest first; files keep their owner. Folders added below the limit
    // since the check above were made by someone who could write there and stay theirs.
    uid_t uid = static_cast<uid_t>(policy_.uid());
    gid_t group = policy_.group();
    int itemFD = openat(holding.get(), name.c_str(), folderFlags);
    if (itemFD >= 0)
        walkFolders(UniqueFD(itemFD), maxHandOverDepth, [uid, group](int fd) { (void)fchown(fd, uid, group); });
    (void)fchown(holding.get(), uid, group);

    PrivilegedResult result = success(bytes);
    result.stagedName = TrashStagingLayout::stagedName(holdingName, name);
    return result;
}

PrivilegedResult PrivilegedExecutor::runTask(MaintenanceTask task) {
    for (const auto& command : commands(task, policy_.uid())) {
        if (!isExecutable_(command[0])) return failure(noTask);
        std::int32_t status = runner_->run(command);
        if (status == 0 || (status == 1 && command[0] == "/usr/bin/killall")) continue;
        return failure("macOS stopped the task (code " + statusText(status) + ").");
    }
    return success();
}

PrivilegedResult PrivilegedExecutor::launchItem(const PrivilegedOperation::LaunchItem& op) {
    const std::string& root = policy_.systemRoot();
    if (auto refusal = policy_.launchItemRefusal(op.label, op.plistPath, root)) return failure(*refusal);
    std::string daemons = PrivilegedPolicy::join(root, "Library/LaunchDaemons") + "/";
    std::string domain = op.plistPath.starts_with(daemons) ? "system" : "gui/" + std::to_string(policy_.uid());
    std::string target = domain + "/" + op.label;
    const std::string launchctl = "/bin/launchctl";
    switch (op.action) {
    case LaunchItemAction::disable: {
        std::int32_t status = runner_->run({launchctl, "disable", target});
        runner_->run({launchctl, "bootout", target});
        if (status == 0) return success();
        return failure("launchd refused (code " + statusText(status) + ").");
    }
    case LaunchItemAction::enable: {
        std::int32_t status = runner_->run({launchctl, "enable", target});
        runner_->run({launchctl, "bootstrap", domain, op.plistPath});
        if (status == 0) return success();
        return failure("launchd refused (code " + statusText(status) + ").");
    }
    case LaunchItemAction::remove: {
        runner_->run({launchctl, "bootout", target});
        auto identity = FileFacts::identity(op.plistPath);
        if (!identity) return failure(alreadyGone);
        return stageForTrash(op.plistPath, identity->device, identity->inode);
    }
    }
    return failure("Not allowed here.");
}

PrivilegedResult PrivilegedExecutor::forgetWiFiNetwork(const std::string& name) {
    if (!PrivilegedArguments::isValidNetworkName(name)) return failure("The network name is not valid.");
    const std::string networksetup = "/usr/sbin/networksetup";
    if (!isExecutable_(networksetup)) return failure(noTask);
    CapturedOutput ports = runner_->capture({networksetup, "-listallhardwareports"});
    if (ports.status != 0) return failure("This Mac has no Wi-Fi.");
    auto device = PrivilegedArguments::wiFiDevice(ports.output);
    if (!device) return failure("This Mac has no Wi-Fi.");
    std::int32_t status = runner_->run({networksetup, "-removepreferredwirelessnetwork", *device, name});
    if (status == 0) return success();
    return failure("macOS did not forget the network (code " + statusText(status) + ").");
}

PrivilegedResult PrivilegedExecutor::deleteLocalSnapshot(const std::string& date) {
    if (!PrivilegedArguments::isValidSnapshotDate(date)) return failure("The snapshot date is not valid.");
    const std::string tmutil = "/usr/bin/tmutil";
    if (!isExecutable_(tmutil)) return failure(noTask);
    std::int32_t status = runner_->run({tmutil, "deletelocalsnapshots", date});
    if (status == 0) return success();
    return failure("macOS did not delete the snapshot (code " + statusText(status) + ").");
}

}  // namespace kiv
