// The parallel walker. A few threads of its own share one stack of folders still to read; each
// thread reads a whole folder with its own bulk reader and hands the listing to the caller's
// visitor, which answers, per subfolder, whether to go in and with which context number. The
// walker decides nothing about the entries themselves: the file and space engines do.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "FileSystemKit/RawEntry.h"

namespace kiv {

struct WalkOptions {
    // Every field is given on purpose: a walk that crosses mount points or skips nothing by
    // accident reads far more than its caller meant to.
    WalkOptions(int threadCount, bool withPrivateSize, bool crossingMountPoints, std::unordered_set<std::string> skipping)
        : threads(threadCount), privateSize(withPrivateSize), crossMountPoints(crossingMountPoints),
          skipPaths(std::move(skipping)) {}

    int threads;  // below 1 means 1
    bool privateSize;
    bool crossMountPoints;
    std::unordered_set<std::string> skipPaths;  // full paths of folders never descended into
};

struct WalkStats {
    std::int64_t directories = 0;  // folders opened and listed
    std::int64_t files = 0;        // entries listed that are not folders
    std::int64_t unreadable = 0;   // folders that failed to open, or whose reading failed part way
    double seconds = 0;
    bool cancelled = false;  // the flag was set when the last worker finished

    bool operator==(const WalkStats&) const = default;
};

// One folder as the walker read it. `files` holds every entry that is not a folder (symbolic
// links and other entries included), both lists in the order the system returned them.
struct DirectoryListing {
    std::string path;
    std::int64_t context = 0;
    std::int64_t depth = 0;
    std::vector<RawEntry> files;
    std::vector<RawEntry> directories;
};

struct WalkRoot {
    std::string path;
    std::int64_t context = 0;
    bool operator==(const WalkRoot&) const = default;
};

// Read position by position against `DirectoryListing::directories`: a number means "go in, with
// this context"; no value, or no element at that position, means "leave it".
using WalkAnswer = std::vector<std::optional<std::int64_t>>;

// Called on the walker's threads, several at once: an implementation guards its own state, and
// must not throw.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    virtual WalkAnswer visit(const DirectoryListing& listing) = 0;
    // A folder that could not be opened (it is never visited), or whose reading failed part way
    // (called just before its partial listing is visited).
    virtual void unreadable(const std::string& path, std::int64_t context, std::int32_t error);
};

// The processors this process may run on (its affinity mask), at least 1.
int activeProcessors();

namespace FileWalker {

// The walker's threads are "KivCleaner.walk.0", "KivCleaner.walk.1", ... The kernel keeps only
// 15 characters of a thread name, so it knows them by the short form "KivWalk.0", ...; the full
// name is what `currentThreadName()` reports.
inline constexpr std::string_view threadNamePrefix = "KivCleaner.walk.";
inline constexpr std::string_view kernelThreadNamePrefix = "KivWalk.";

// Walks the trees under `roots` (taken as they are: neither skip paths nor mount points apply to
// a root) and returns once the last worker has finished, which is after every visitor call has
// returned. Blocks the calling thread; the visitor never runs on it. Setting `cancel` stops the
// walk soon: folders being read are finished and visited, nothing else is read. Never fails.
WalkStats walk(const std::vector<WalkRoot>& roots, const WalkOptions& options, WalkVisitor& visitor,
               CancellationFlag& cancel);

// The full name of the calling walker thread; empty on any other thread.
const std::string& currentThreadName();

}  // namespace FileWalker
}  // namespace kiv

template <>
struct std::hash<kiv::WalkStats> {
    std::size_t operator()(const kiv::WalkStats& s) const noexcept;
};
