#include "ClutterEngine/HomeWalk.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include "CleanerCore/Paths.h"

namespace kiv {

int homeWalkThreads(int activeProcessors) { return std::clamp(activeProcessors, 2, 8); }

int activeProcessors() {
    // A process pinned to a few processors (taskset, a container's cpuset) gets no more out of
    // extra threads than it may run at once.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(std::min<long>(online, 1024)) : 1;
}

int homeWalkThreads() { return homeWalkThreads(activeProcessors()); }

HomeWalkResult walkHome(const Locations& locations, const ProtectedPaths& protectedPaths, std::int64_t minimumBytes,
                        CancellationFlag& cancel, int threads) {
    HomeFilesVisitor visitor(std::max<std::int64_t>(minimumBytes, 1), locations, protectedPaths);
    WalkStats stats = FileWalker::walk({{Paths::canonical(locations.home()), 0}}, WalkOptions(threads, true, false, {}),
                                       visitor, cancel);
    return {visitor.takeFiles(), visitor.takePackages(), stats};
}

}  // namespace kiv
