#include "ClutterEngine/HomeWalk.h"

#include <unistd.h>

#include <algorithm>

#include "CleanerCore/Paths.h"

namespace kiv {

int homeWalkThreads(int activeProcessors) { return std::clamp(activeProcessors, 2, 8); }

int homeWalkThreads() {
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return homeWalkThreads(online > 0 ? static_cast<int>(std::min<long>(online, 1024)) : 1);
}

HomeWalkResult walkHome(const Locations& locations, const ProtectedPaths& protectedPaths, std::int64_t minimumBytes,
                        CancellationFlag& cancel, int threads) {
    HomeFilesVisitor visitor(std::max<std::int64_t>(minimumBytes, 1), locations, protectedPaths);
    WalkStats stats = FileWalker::walk({{Paths::canonical(locations.home()), 0}}, WalkOptions(threads, true, false, {}),
                                       visitor, cancel);
    return {visitor.files(), visitor.packages(), stats};
}

}  // namespace kiv
