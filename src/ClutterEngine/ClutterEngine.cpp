/*
 * Runs the requested stages in a fixed order, large files, duplicates, then downloads, and gathers
 * a category from each stage that returns one. The first two share the records of a single walk,
 * which the duplicate stage uses last before they are given up. Cancellation leaves by exception,
 * so a stopped walk yields no partial result. Cleaning is handed whole to the item cleaner.
 */
#include "ClutterEngine/ClutterEngine.h"

#include <algorithm>
#include <exception>
#include <future>
#include <optional>
#include <system_error>
#include <utility>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/Paths.h"
#include "ClutterEngine/Downloads.h"
#include "ClutterEngine/Duplicates.h"
#include "ClutterEngine/LargeFiles.h"

namespace kiv {

// A processor count of zero or less becomes 1, so the thread count is never derived from a smaller
// number.
ClutterEngine::ClutterEngine(std::shared_ptr<const ItemCleaner> cleaner, std::shared_ptr<HashCaching> hashes,
                             ClutterServices services, int activeProcessors)
    : cleaner_(std::move(cleaner)),
      hashes_(std::move(hashes)),
      services_(std::move(services)),
      activeProcessors_(std::max(activeProcessors, 1)) {}

ScanResult ClutterEngine::scan(const ScanContext& context, ClutterParts parts, const ProgressCallback& progress,
                               CancellationFlag& cancel) const {
    auto report = [&](const char* phase, std::optional<double> fraction, std::int64_t items) {
        if (progress) progress(ScanProgress{phase, std::nullopt, fraction, items, 0});
    };
    const ScanPreferences& preferences = context.preferences;
    std::vector<ScanCategory> categories;

    const bool large = parts.contains(ClutterParts::large);
    const bool duplicates = parts.contains(ClutterParts::duplicates);
    if (large || duplicates) {
        report(walkPhase, std::nullopt, 0);
        std::int64_t minimum = preferences.largeFileMinBytes;
        // The lower of the two limits wins, since one walk must serve both stages: with 50 MB for
        // large files and 1 MB for duplicates, it runs with 1 MB and the large stage filters by 50
        // MB again.
        if (duplicates) minimum = std::min(minimum, preferences.duplicateMinBytes);
        minimum = std::max<std::int64_t>(minimum, 1);
        // The stored digests are read while the walk runs; the stage asks for them right after.
        std::future<void> readAhead;
        if (duplicates && hashes_) {
            try {
                // The task holds its own share of the cache, so the cache outlives the task even
                // if a cancelled scan leaves before the wait below.
                readAhead = BlockingIO::async([hashes = hashes_] {
                    try {
                        hashes->readAhead();
                    } catch (const std::exception&) {
                        // The stage reads them itself then.
                    }
                });
            } catch (const std::system_error&) {
                // No thread to spare: the stage reads them itself.
            }
        }
        // The duplicate stage's sizes are counted as the walk goes.
        std::optional<SizeCounting> counting;
        // The walk and the duplicate stage get a pointer to this same object, so it must outlive
        // both; without duplicates the walk gets null.
        if (duplicates) counting.emplace(preferences.duplicateMinBytes);
        HomeWalkRecords walk = walkHomeRecords(context.locations, cleaner_->gate()->protectedPaths(), minimum, cancel,
                                               walkThreads(), counting ? &*counting : nullptr);
        // Records of a stopped walk are incomplete, so no stage may see them.
        if (walk.stats.cancelled) throw Cancelled();
        throwIfCancelled(cancel);

        if (large) {
            report(measurePhase, std::nullopt, static_cast<std::int64_t>(walk.files.size()));
            const std::string home = Paths::canonical(context.locations.home());
            auto category = BlockingIO::run([&] {
                return largeCategory(walk.files.foundFiles(preferences.largeFileMinBytes), walk.packages, preferences,
                                     home, context, services_);
            });
            if (category) categories.push_back(std::move(*category));
        }
        if (duplicates) {
            throwIfCancelled(cancel);
            // The read-ahead must finish before the stage asks for digests. The future is invalid
            // when there is no cache or no thread could be started.
            if (readAhead.valid()) readAhead.wait();
            auto category = duplicateCategory(walk.files, preferences.duplicateMinBytes, context, progress, cancel,
                                              hashes_.get(), walkThreads(), counting ? &*counting : nullptr);
            // Every folder's records their own blocks: let the pool free them after the answer.
            BlockingIO::dropLater(std::move(walk.files));
            if (category) categories.push_back(std::move(*category));
        }
    }
    // This stage needs nothing from the walk, so a scan for downloads alone skips it.
    if (parts.contains(ClutterParts::downloads)) {
        const std::string folder = Paths::canonical(Paths::appending(context.locations.home(), "Downloads"));
        auto category = BlockingIO::run([&] { return downloadsCategory(folder, context, services_); });
        if (category) categories.push_back(std::move(*category));
    }
    report(donePhase, 1.0, 0);
    return ScanResult{std::move(categories), services_.clock()};
}

CleanReport ClutterEngine::clean(ItemsToClean items, const ProgressCallback& progress,
                                 const CancellationFlag& cancel) const {
    return cleaner_->clean(items, adminPrompt, progress, cancel);
}

}  // namespace kiv
