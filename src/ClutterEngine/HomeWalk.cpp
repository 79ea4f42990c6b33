/*
 * Runs one walk from the canonical home with a HomeFilesVisitor and hands over what it gathered.
 * walkHomeRecords does the work; walkHome calls it without a feed and turns the records into
 * separate FoundFile values.
 */
#include "ClutterEngine/HomeWalk.h"

#include <algorithm>

#include "CleanerCore/Paths.h"

namespace kiv {

int homeWalkThreads(int activeProcessors) { return std::clamp(activeProcessors, 2, 8); }

int homeWalkThreads() { return homeWalkThreads(activeProcessors()); }

HomeWalkRecords walkHomeRecords(const Locations& locations, const ProtectedPaths& protectedPaths,
                                std::int64_t minimumBytes, CancellationFlag& cancel, int threads,
                                WalkedFolderFeed* feed) {
    // The floor of 1 keeps empty files out, which a minimum of 0 would let in.
    HomeFilesVisitor visitor(std::max<std::int64_t>(minimumBytes, 1), locations, protectedPaths, feed);
    WalkStats stats = FileWalker::walk({{Paths::canonical(locations.home()), 0}}, WalkOptions(threads, true, false, {}),
                                       visitor, cancel);
    // Must come before takeWalked, so that the feed finishes while the visitor still holds the
    // records.
    visitor.endFeed();
    return {visitor.takeWalked(), visitor.takePackages(), stats};
}

HomeWalkResult walkHome(const Locations& locations, const ProtectedPaths& protectedPaths, std::int64_t minimumBytes,
                        CancellationFlag& cancel, int threads) {
    HomeWalkRecords walk = walkHomeRecords(locations, protectedPaths, minimumBytes, cancel, threads);
    return {walk.files.foundFiles(), std::move(walk.packages), walk.stats};
}

}  // namespace kiv
