// One walk of the home folder, as the files engine makes it for its large-file and duplicate
// stages: private sizes, never off the home's volume, between two and eight threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Locations.h"
#include "ClutterEngine/HomeFilesVisitor.h"
#include "FileSystemKit/Walker.h"
#include "SafetyKit/ProtectedPaths.h"

namespace kiv {

struct HomeWalkResult {
    std::vector<FoundFile> files;
    std::vector<FoundPackage> packages;
    WalkStats stats;
};

// The same walk with the files as the walk's own records.
struct HomeWalkRecords {
    WalkedFiles files;
    std::vector<FoundPackage> packages;
    WalkStats stats;
};

// Threads for a walk on a machine with that many active processors: 2 to 8.
int homeWalkThreads(int activeProcessors);
// The process's own figure, through homeWalkThreads.
int homeWalkThreads();

// Walks the canonical form of the locations' home, collecting files of at least `minimumBytes`
// (below 1 means 1). A set flag ends the walk early; the result then says `stats.cancelled`.
HomeWalkResult walkHome(const Locations& locations, const ProtectedPaths& protectedPaths, std::int64_t minimumBytes,
                        CancellationFlag& cancel, int threads = homeWalkThreads());
// The records, each folder's also handed to `feed` as it is added; the feed has ended on return.
HomeWalkRecords walkHomeRecords(const Locations& locations, const ProtectedPaths& protectedPaths,
                                std::int64_t minimumBytes, CancellationFlag& cancel, int threads = homeWalkThreads(),
                                WalkedFolderFeed* feed = nullptr);

}  // namespace kiv
