#include "PrivilegedService/PrivilegedExecutor.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CleanerCore/Log.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/NetworkSetup.h"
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
constexpr std::string_view changedSinceScan = "It changed since the scan.";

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
// that do not open as folders, and mount points, are left alone. `leave` runs on each folder,
// with the names listed in it, after everything below it, the top folder included. False when
// the tree goes deeper than the limit or a folder could not be opened for a reason other than
// not being one.
using LeaveFolder = std::function<void(int fd, const std::vector<std::string>& names)>;
bool walkFolders(UniqueFD top, int limit, const LeaveFolder& leave) {
    std::vector<Frame> stack;
    stack.push_back({std::move(top), {}, 0});
    stack.back().names = SafeFileSystem::names(stack.back().folder.get());
    bool complete = true;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.names.size()) {
            if (leave) leave(frame.folder.get(), frame.names);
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
        // Another file system mounted inside is not part of the item: never walked, never handed over.
        if (!SafeFileSystem::onSameMount(frame.folder.get(), child.get())) continue;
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

PrivilegedExecutor::CommandList PrivilegedExecutor::macOSCommands(MaintenanceTask task, std::uint32_t uid) {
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

std::optional<PrivilegedExecutor::CommandList> PrivilegedExecutor::commands(MaintenanceTask task, std::uint32_t,
                                                                            std::string_view systemRoot) {
    switch (task) {
    // Written-back pages first, so that dropping the page cache frees all it can.
    case MaintenanceTask::freeMemory: return CommandList{{"/usr/bin/sync"}, {"/usr/sbin/sysctl", "-q", "-w", "vm.drop_caches=1"}};
    case MaintenanceTask::flushDNS: return CommandList{{"/usr/bin/resolvectl", "flush-caches"}};
    case MaintenanceTask::reindexSpotlight: return CommandList{{"/usr/sbin/updatedb.plocate"}};
    // There is no Time Machine here.
    case MaintenanceTask::thinSnapshots: return std::nullopt;
    case MaintenanceTask::maintenanceScripts: {
        CommandList out;
        for (std::string_view period : {"daily", "weekly", "monthly"}) {
            std::string folder = PrivilegedPolicy::join(systemRoot, "etc/cron." + std::string(period));
            if (FileFacts::isDirectory(folder)) out.push_back({"/usr/bin/run-parts", folder});
        }
        return out;
    }
    case MaintenanceTask::resetHomePermissions: return CommandList{};
    }
    return std::nullopt;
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

namespace {

PrivilegedResult fromGate(const GateResult& result) {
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

// The item's parent folder, opened from the allowed root down without links and without entering
// another mount.
SafeFileSystem::OpenResult openParent(const std::string& anchor, const std::string& parentPath) {
    return SafeFileSystem::openFolderBelow(anchor, parentPath);
}

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// Moves an entry of the holding folder back into the folder it came from, under its own name or
// the first free "name N"; the name it got, or nothing when every name was taken or it failed.
std::optional<std::string> putBack(int holding, int parent, const std::string& name) {
    for (int n = 1; n <= PrivilegedExecutor::lastPutBackNumber; ++n) {
        std::string candidate = n == 1 ? name : name + " " + std::to_string(n);
        if (renameat2(holding, name.c_str(), parent, candidate.c_str(), RENAME_NOREPLACE) == 0) return candidate;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// "It changed since the scan.", and where the entry that was found instead went.
PrivilegedResult changedAndPutBack(int holding, int parent, const std::string& parentPath, const std::string& name,
                                   const std::string& holdingPath) {
    std::string message(changedSinceScan);
    auto back = putBack(holding, parent, name);
    if (!back)
        message += " What was found in its place is now in \"" + holdingPath + "\".";
    else if (*back != name)
        message += " What was found in its place is now \"" + PrivilegedPolicy::join(parentPath, *back) + "\".";
    return failure(message);
}

// A fresh folder only root can enter, made with `mkdirat` in an open folder; its name and descriptor.
std::optional<std::pair<std::string, UniqueFD>> makeRootFolder(int in, const std::string& name, int& error) {
    if (mkdirat(in, name.c_str(), 0700) != 0) {
        error = errno;
        return std::nullopt;
    }
    int fd = openat(in, name.c_str(), folderFlags);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        error = fd < 0 ? errno : EPERM;
        if (fd >= 0) close(fd);
        unlinkat(in, name.c_str(), AT_REMOVEDIR);
        return std::nullopt;
    }
    return std::make_pair(name, UniqueFD(fd));
}

// Removes an emptied holding folder, only if the name still names it.
void removeHoldingFolder(int in, const std::string& name, int holding) {
    struct stat held {}, named {};
    if (fstat(holding, &held) != 0 || fstatat(in, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) unlinkat(in, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

PrivilegedResult PrivilegedExecutor::remove(const PrivilegedOperation::Remove& op) {
    if (auto refusal = policy_.refusal(op.path, op.method)) return failure(*refusal);
    auto anchor = policy_.anchor(op.path);
    if (!anchor) return failure("Not allowed here.");
    if (op.method == RemovalMethod::trash) return stageForTrash(op.path, op.device, op.inode);
    if (op.method == RemovalMethod::delete_) return deleteItem(op, *anchor);

    // Emptying leaves the folder in place; the gate checks the very folder it opened.
    RemovalRequest request(op.path, *anchor, op.method, FileIdentity{op.device, op.inode, std::nullopt}, false, 0);
    return fromGate(gate_.remove(request, nullptr));
}

// The user owns the parent folder in every home root and can exchange the checked entry with
// another one of the same folder between a check and an act by name. So the entry is first moved
// into a folder only root can enter, on the same file system, and checked and removed there.
PrivilegedResult PrivilegedExecutor::deleteItem(const PrivilegedOperation::Remove& op, const std::string& anchor) {
    using K = GateRefusal::Kind;
    RemovalRequest request(op.path, anchor, op.method, FileIdentity{op.device, op.inode, std::nullopt}, false, 0);
    if (auto refusal = gate_.checkShape(request)) return failure(refusal->text());
    auto slash = op.path.rfind('/');
    std::string parentPath = slash == 0 ? "/" : op.path.substr(0, slash);
    std::string name = op.path.substr(slash + 1);

    auto parent = openParent(anchor, parentPath);
    if (!parent.ok()) {
        switch (parent.error->kind) {
        case SafeFileSystem::OpenError::Kind::missing: return failure(GateRefusal::of(K::missing).text());
        case SafeFileSystem::OpenError::Kind::linkInPath: return failure(GateRefusal::of(K::linkInPath).text());
        case SafeFileSystem::OpenError::Kind::crossesMount: return failure(GateRefusal::of(K::crossesMount).text());
        case SafeFileSystem::OpenError::Kind::failed: return failure(SafeFileSystem::errorText(parent.error->error));
        }
    }
    int dir = parent.fd.get();
    struct stat checked {};
    if (fstatat(dir, name.c_str(), &checked, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(errno == ENOENT ? GateRefusal::of(K::missing).text() : SafeFileSystem::errorText(errno));
    if (S_ISLNK(checked.st_mode)) return failure(GateRefusal::of(K::isLink).text());
    if (static_cast<std::int64_t>(checked.st_dev) != op.device || static_cast<std::uint64_t>(checked.st_ino) != op.inode)
        return failure(changedSinceScan);

    int error = 0;
    auto made = makeRootFolder(dir, ".kiv-removing-" + TrashStagingLayout::newHoldingFolderName(), error);
    if (!made) return failure(SafeFileSystem::errorText(error));
    const std::string& holdingName = made->first;
    int holding = made->second.get();
    if (renameat2(dir, name.c_str(), holding, name.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        removeHoldingFolder(dir, holdingName, holding);
        // A mount point cannot be moved: it is in use, as the gate says of it.
        if (error == EXDEV || error == EBUSY) return failure(SafeFileSystem::errorText(EBUSY));
        if (error == ENOENT) return failure(GateRefusal::of(K::missing).text());
        return failure(SafeFileSystem::errorText(error));
    }
    struct stat reached {};
    if (fstatat(holding, name.c_str(), &reached, AT_SYMLINK_NOFOLLOW) != 0 || !sameEntry(reached, checked)) {
        auto result = changedAndPutBack(holding, dir, parentPath, name, PrivilegedPolicy::join(parentPath, holdingName));
        removeHoldingFolder(dir, holdingName, holding);
        return result;
    }

    SafeFileSystem::RemovalTally tally;
    SafeFileSystem::removeTree(holding, name, tally);
    // Whatever could not be removed goes back where it was, not into a hidden folder.
    if (SafeFileSystem::statAt(holding, name)) {
        auto back = putBack(holding, dir, name);
        if (back && *back != name)
            Log::privileged.notice("Partly removed item put back as {}", priv(PrivilegedPolicy::join(parentPath, *back)));
    }
    removeHoldingFolder(dir, holdingName, holding);
    return fromGate(RemovalGate::resultOf(tally, request));
}

PrivilegedResult PrivilegedExecutor::stageForTrash(const std::string& path, std::int64_t device, std::uint64_t inode) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return failure("The path is not valid.");
    std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
    std::string name = path.substr(slash + 1);
    auto anchor = policy_.anchor(path);
    if (!anchor) return failure("Not allowed here.");

    auto parent = openParent(*anchor, parentPath);
    if (!parent.ok()) {
        if (parent.error->kind == SafeFileSystem::OpenError::Kind::crossesMount)
            return failure(SafeFileSystem::errorText(EBUSY));
        return failure(changedIntoLink);
    }
    int dir = parent.fd.get();
    auto st = SafeFileSystem::statAt(dir, name);
    if (!st) return failure(alreadyGone);
    if (S_ISLNK(st->st_mode)) return failure("It is a link to somewhere else.");
    if (static_cast<std::int64_t>(st->st_dev) != device || static_cast<std::uint64_t>(st->st_ino) != inode)
        return failure(changedSinceScan);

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

    if (renameat2(dir, name.c_str(), holding.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        removeHoldingFolder(staging->get(), holdingName, holding.get());
        return failure(error == EXDEV ? std::string("It is on another drive.") : SafeFileSystem::errorText(error));
    }
    // From here on the item lies where only root can reach it: what is checked now stays so.
    const std::string holdingPath = TrashStagingLayout::folder(policy_.home()) + "/" + holdingName;
    auto refuse = [&](PrivilegedResult result) {
        removeHoldingFolder(staging->get(), holdingName, holding.get());
        return result;
    };
    struct stat reached {};
    if (fstatat(holding.get(), name.c_str(), &reached, AT_SYMLINK_NOFOLLOW) != 0 || !sameEntry(reached, *st))
        return refuse(changedAndPutBack(holding.get(), dir, parentPath, name, holdingPath));

    // A tree too deep to hand over goes back.
    if (S_ISDIR(reached.st_mode)) {
        int fd = openat(holding.get(), name.c_str(), folderFlags);
        bool shallow = fd >= 0 && walkFolders(UniqueFD(fd), maxHandOverDepth, nullptr);
        if (!shallow) {
            PrivilegedResult result = failure(fd < 0 ? SafeFileSystem::errorText(errno) : std::string(tooDeep));
            if (!putBack(holding.get(), dir, name)) result.message += " It is now in \"" + holdingPath + "\".";
            return refuse(result);
        }
    }

    std::int64_t bytes = DirectorySizer::measureAt(holding.get(), name, true, nullptr).allocated;

    // Hand the folders over, deepest first; files keep their owner, and so do folders of other
    // users that had been moved into the tree. Folders added below the limit since the check
    // above were made by someone who could write there and stay theirs.
    uid_t uid = static_cast<uid_t>(policy_.uid());
    gid_t group = policy_.group();
    int itemFD = openat(holding.get(), name.c_str(), folderFlags);
    if (itemFD >= 0)
        walkFolders(UniqueFD(itemFD), maxHandOverDepth, [uid, group](int fd, const std::vector<std::string>&) {
            struct stat folder {};
            if (fstat(fd, &folder) == 0 && (folder.st_uid == 0 || folder.st_uid == uid)) (void)fchown(fd, uid, group);
        });
    (void)fchown(holding.get(), uid, group);

    PrivilegedResult result = success(bytes);
    result.stagedName = TrashStagingLayout::stagedName(holdingName, name);
    return result;
}

PrivilegedResult PrivilegedExecutor::runTask(MaintenanceTask task) {
    if (task == MaintenanceTask::resetHomePermissions) return resetHomePermissions();
    auto list = commands(task, policy_.uid(), policy_.systemRoot());
    if (!list) return failure(noTask);
    for (const auto& command : *list) {
        if (!isExecutable_(command[0])) return failure(noTask);
        std::int32_t status = runner_->run(command);
        if (status == 0 || (status == 1 && command[0] == "/usr/bin/killall")) continue;
        return failure("macOS stopped the task (code " + statusText(status) + ").");
    }
    return success();
}

namespace {

// Gives one entry of an open folder to the user when root owns it. The entry is held open as
// itself (O_PATH, no link followed) from the check to the change, so a name swapped in between
// changes nothing else.
void giveBack(int folder, dev_t device, const std::string& name, uid_t uid, gid_t group) {
    int fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    UniqueFD entry(fd);
    struct stat st {};
    if (fstat(entry.get(), &st) != 0 || st.st_uid != 0) return;
    // Folders are handed over through their own descriptors; a file mounted over a name here
    // belongs to another file system.
    if (S_ISDIR(st.st_mode) || st.st_dev != device) return;
    // A second name of a root file elsewhere would hand that file over, and a device node would
    // open a disk or the kernel's memory to the user.
    if (st.st_nlink > 1 || S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return;
    (void)fchownat(entry.get(), "", uid, group, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// Everything below the home that root owns goes back to the user. The home is the user
// database's, never a path of the request; each folder is reached from the one above it by name,
// never by path, and other mounts are never entered.
PrivilegedResult PrivilegedExecutor::resetHomePermissions() {
    auto home = SafeFileSystem::openFolder(policy_.home());
    if (!home.ok()) {
        using Kind = SafeFileSystem::OpenError::Kind;
        const auto& error = *home.error;
        return failure(SafeFileSystem::errorText(error.kind == Kind::failed    ? error.error
                                                 : error.kind == Kind::missing ? ENOENT
                                                                               : ELOOP));
    }
    const int top = home.fd.get();
    const uid_t uid = static_cast<uid_t>(policy_.uid());
    const gid_t group = policy_.group();
    walkFolders(std::move(home.fd), SafeFileSystem::maxDepth, [&](int fd, const std::vector<std::string>& names) {
        struct stat folder {};
        if (fstat(fd, &folder) != 0) return;
        for (const std::string& name : names) giveBack(fd, folder.st_dev, name, uid, group);
        // The home folder itself is not below the home.
        if (fd != top && folder.st_uid == 0) (void)fchown(fd, uid, group);
    });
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
    const std::string networksetup = platform::networksetupPath;
    // The runner answers networksetup through the platform's own tool, so that is what must be there.
    if (!isExecutable_(platform::networksetupExecutable)) return failure(noTask);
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
