// The storage map's engine: it measures a folder, the home folder or the whole startup disk into a
// space tree, turns one node of such a tree into a removal item that says whether it may go to the
// Trash and why, and moves the items the user ticked to the Trash through the shared item cleaner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Date.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "SafetyKit/ItemCleaner.h"
#include "SpaceEngine/SpaceTree.h"
#include "SpaceEngine/SpaceTreeBuilder.h"

namespace kiv {

// What the progress ticker waits on between two reports: true when the whole interval passed,
// false as soon as `stop` is requested. Tests hand in one they step themselves.
using TickWait = std::function<bool(Seconds interval, std::stop_token stop)>;
TickWait steadyTickWait();

class SpaceEngine {
public:
    static constexpr std::int64_t fileNodeMinimum = SpaceTreeBuilder::defaultFileNodeMinimum;
    static constexpr double tickSeconds = 0.4;
    static constexpr const char* ruleID = "space.map";
    static constexpr const char* adminPrompt = "Kiv Tidewell needs an administrator password.";
    static constexpr const char* trashReason = "Goes to the Trash, so you can put it back.";
    static constexpr const char* inTrashReason = "Already in the Trash. Empty the Trash to get this space back.";
    static constexpr const char* otherOwnerReason = "Belongs to another account or to macOS.";

    // Where a measure starts, what it calls the root and which folders it never enters.
    struct Plan {
        std::string rootPath;
        std::string rootName;
        std::unordered_set<std::string> skip;
        bool operator==(const Plan&) const = default;
    };
    static Plan plan(const std::string& path, const ScanContext& context);
    static int walkerThreads();

    explicit SpaceEngine(std::shared_ptr<const ItemCleaner> cleaner, TickWait tickWait = steadyTickWait());

    // Blocks the calling worker thread. Throws Cancelled when the flag was raised before the walk
    // ended; no partial tree is ever handed out. The progress callback may be called from another
    // thread than the caller's.
    SpaceTree measure(const std::string& path, const ScanContext& context, const ProgressCallback& progress,
                      CancellationFlag& cancel) const;

    // None for the root, small-files nodes and entries gone since the measure; otherwise an item,
    // locked with the reason when it must not be removed.
    std::optional<ScanItem> item(int index, const SpaceTree& tree, const ScanContext& context) const;

    CleanReport clean(ItemsToClean items, const ProgressCallback& progress,
                      const CancellationFlag& cancel) const;

    const std::shared_ptr<const ItemCleaner>& cleaner() const { return cleaner_; }

private:
    std::shared_ptr<const ItemCleaner> cleaner_;
    TickWait tickWait_;
};

}  // namespace kiv
