/*
 * Measures a folder by running the file walker into a SpaceTreeBuilder and letting
 * SpaceTree::assemble add up the nodes it gathered. plan settles the root and the skipped folders
 * first, and a ticker thread repeats one unchanged progress report while the walk blocks the
 * caller. An index into the finished tree then goes through item, which looks at the disk again
 * and decides whether the entry is locked. The engine itself keeps only the cleaner and the tick
 * wait, so nothing of a measure stays behind in it.
 */
#include "SpaceEngine/SpaceEngine.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CleanerCore/Cancelled.h"
#include "CleanerCore/Paths.h"
#include "FileSystemKit/FileFacts.h"
#include "FileSystemKit/Volumes.h"
#include "FileSystemKit/Walker.h"

namespace kiv {

TickWait steadyTickWait() {
    return [](Seconds interval, std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any wake;
        std::unique_lock<std::mutex> g(m);
        // Nothing notifies this condition and its predicate stays false, so the wait ends only
        // when the interval has passed or the stop token wakes it.
        wake.wait_for(g, stop, std::chrono::duration_cast<std::chrono::nanoseconds>(interval), [] { return false; });
        return !stop.stop_requested();
    };
}

SpaceEngine::SpaceEngine(std::shared_ptr<const ItemCleaner> cleaner, TickWait tickWait)
    : cleaner_(std::move(cleaner)), tickWait_(std::move(tickWait)) {}

int SpaceEngine::walkerThreads() {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // At least 2 and at most 8 threads; a failed sysconf gives -1, which becomes 2.
    return static_cast<int>(std::clamp<long>(online, 2, 8));
}

SpaceEngine::Plan SpaceEngine::plan(const std::string& path, const ScanContext& context) {
    Plan p;
    p.rootPath = Paths::canonical(path);
    if (context.preferences.skipCloudFolders) {
        p.skip.insert(Paths::canonical(context.locations.home("Library/Mobile Documents")));
        p.skip.insert(Paths::canonical(context.locations.home("Library/CloudStorage")));
    }
    if (p.rootPath == "/") {
        // macOS's own plumbing; on Linux /proc, /sys, /dev and /run are other file systems, which
        // the walk never crosses anyway.
        for (const char* s : {"/System/Volumes", "/private/var/vm", "/dev", "/Volumes"}) p.skip.insert(s);
        p.rootName = Volumes::startupDiskName();
    } else {
        p.rootName = lastPathComponent(p.rootPath);
    }
    return p;
}

SpaceTree SpaceEngine::measure(const std::string& path, const ScanContext& context, const ProgressCallback& progress,
                               CancellationFlag& cancel) const {
    Plan p = plan(path, context);
    SpaceTreeBuilder builder(p.rootName, context.preferences.showHiddenInStorageMap, p.skip, fileNodeMinimum);
    // The ticker reads this report and the callback by reference, so both must outlive its thread.
    const ScanProgress report{"Measuring " + p.rootName, std::nullopt, std::nullopt, 0, 0};
    if (progress) progress(report);

    WalkStats stats;
    {
        // The ticker only repeats the report; it is stopped and joined before anything else
        // happens on every way out of this block.
        std::jthread ticker;
        if (progress)
            ticker = std::jthread([this, &progress, &report](std::stop_token stop) {
                while (tickWait_(Seconds(tickSeconds), stop)) progress(report);
            });
        stats = FileWalker::walk({{p.rootPath, SpaceTree::root}},
                                 WalkOptions(walkerThreads(), true, false, p.skip), builder, cancel);
        // A requested stop ends the steady wait at once, so the join need not sit out the
        // interval. If the walk throws, the jthread's destructor does the same two steps.
        if (ticker.joinable()) {
            ticker.request_stop();
            ticker.join();
        }
    }
    // The flag is asked as well, since it may have been raised after the walk gathered its
    // statistics.
    if (stats.cancelled || cancel.isCancelled()) throw Cancelled();
    auto [nodes, unreadable] = builder.take();
    return SpaceTree::assemble(p.rootPath, std::move(nodes), stats.seconds, unreadable);
}

std::optional<ScanItem> SpaceEngine::item(int index, const SpaceTree& tree, const ScanContext& context) const {
    if (index <= 0 || static_cast<std::size_t>(index) >= tree.nodeCount()) return std::nullopt;
    // Such a node stands for several files and has no path of its own; path would give its
    // folder's.
    if (tree.kind(index) == SpaceNode::Kind::smallFiles) return std::nullopt;
    const std::string path = tree.path(index);
    const std::size_t slash = path.rfind('/');
    // The anchor is the parent folder: "/Users/a/x" gives "/Users/a", and "/Applications" gives
    // "/".
    const std::string anchor = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    const std::optional<FileIdentity> identity = FileFacts::identity(path);
    if (!identity) return std::nullopt;
    const std::optional<std::uint32_t> owner = FileFacts::ownerID(path);
    // An owner that cannot be read counts as another account, so the item ends up locked.
    const Privilege privilege = owner && *owner == context.locations.userID() ? Privilege::user : Privilege::admin;

    const SpaceNode node = tree.node(index);
    ScanItem item(path, node.name, std::nullopt, node.bytes, SafetyLevel::review, RemovalMethod::trash, privilege,
                  ruleID, anchor, trashReason, identity, ItemFlags{ItemFlags::strictIdentity},
                  dateFromSeconds(static_cast<double>(node.modified)));

    auto lock = [&item](std::string reason) {
        item.flags.rawValue |= ItemFlags::locked;
        item.reason = std::move(reason);
    };
    bool inTrash = Paths::isStrictlyInside(path, Paths::canonical(context.locations.trash()));
    // Compares whole components, so "/Volumes/X/.Trashes/501/a" is in a Trash and "/x/.Trashes2"
    // is not. The last component moves start past the path's end, which stops the loop.
    for (std::size_t start = 0; !inTrash && start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        inTrash = path.compare(start, end - start, ".Trashes") == 0;
        start = end + 1;
    }
    // Only the first reason that applies is shown, and it replaces trashReason.
    if (inTrash) {
        lock(inTrashReason);
    } else if (auto refusal = cleaner_->gate()->checkShape(RemovalRequest(item))) {
        lock(refusal->text());
    } else if (privilege == Privilege::admin) {
        lock(otherOwnerReason);
    }
    return item;
}

CleanReport SpaceEngine::clean(ItemsToClean items, const ProgressCallback& progress,
                               const CancellationFlag& cancel) const {
    return cleaner_->clean(items, adminPrompt, progress, cancel);
}

}  // namespace kiv
