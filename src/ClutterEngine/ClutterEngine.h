// The engine of the Files area: one walk of the home folder feeds the large-file and duplicate
// stages, the Downloads folder is listed on its own, and a clean sends what the user confirmed to
// the Trash through the shared item cleaner. It keeps nothing between calls, so several scans and
// cleans may run at once.
#pragma once

#include <memory>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/FileHash.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "ClutterEngine/ClutterParts.h"
#include "ClutterEngine/ClutterServices.h"
#include "ClutterEngine/HomeWalk.h"
#include "SafetyKit/ItemCleaner.h"

namespace kiv {

class ClutterEngine {
public:
    static constexpr const char* adminPrompt =
        "Kiv Tidewell needs an administrator password to move these files to the Trash.";
    static constexpr const char* walkPhase = "Looking through your files";
    static constexpr const char* measurePhase = "Measuring large files";
    static constexpr const char* donePhase = "Done";

    // Without `hashes` nothing is cached (the MCP server's engine). `activeProcessors` sets the
    // walk's threads (2 to 8) and how many digests run at once.
    ClutterEngine(std::shared_ptr<const ItemCleaner> cleaner, std::shared_ptr<HashCaching> hashes,
                  ClutterServices services = ClutterServices::current(), int activeProcessors = kiv::activeProcessors());

    // Blocks the calling worker thread. Throws Cancelled when the flag stops it; then no "Done" is
    // reported. The callback may be called from any thread, but never from the walk's threads.
    ScanResult scan(const ScanContext& context, ClutterParts parts, const ProgressCallback& progress,
                    CancellationFlag& cancel) const;

    // Never throws: every problem is an item's outcome in the cleaner's report.
    CleanReport clean(ItemsToClean items, const ProgressCallback& progress,
                      const CancellationFlag& cancel) const;

    const std::shared_ptr<const ItemCleaner>& cleaner() const { return cleaner_; }
    const std::shared_ptr<HashCaching>& hashes() const { return hashes_; }
    int walkThreads() const { return homeWalkThreads(activeProcessors_); }

private:
    std::shared_ptr<const ItemCleaner> cleaner_;
    std::shared_ptr<HashCaching> hashes_;
    ClutterServices services_;
    int activeProcessors_;
};

}  // namespace kiv
