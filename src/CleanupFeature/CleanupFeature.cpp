/*
 * Ties the junk engine to the shared scan flow and supplies the texts the flow shows. makeModel
 * wraps the engine's scan and clean as the two functions the flow calls, and screen() gathers the
 * fixed words together with the functions that make the question and the results title.
 */
#include "CleanupFeature/CleanupFeature.h"

#include "CleanerCore/Bytes.h"

namespace kiv::CleanupFeature {

std::shared_ptr<ScanFlowModel> makeModel(std::shared_ptr<const JunkEngine> engine, FeatureServices services,
                                         std::shared_ptr<Scheduler> main) {
    // Both lambdas hold a share of the engine, which keeps it alive for as long as the flow can
    // still call them.
    return ScanFlowModel::make(
        Area::cleanup, std::nullopt, std::move(services),
        [engine](const ScanContext& context, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->scan(context, progress, cancel);
        },
        [engine](ItemsToClean items, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->clean(items, progress, cancel);
        },
        std::move(main));
}

std::optional<std::string> confirmation(const std::vector<ScanItem>& items) {
    std::size_t trash = 0, backups = 0;
    for (const auto& i : items) {
        // The user's own Trash and those on external disks are counted together, since one
        // question covers both.
        if (i.ruleID == trashRuleID || i.ruleID == JunkEngine::externalTrashRuleID) ++trash;
        else if (i.ruleID == JunkEngine::backupsRuleID) ++backups;
    }
    // Tested before the backups, so with 3 Trash items and 1 backup selected the question reads
    // "The 3 items in it cannot be put back." and the backup is not mentioned.
    if (trash > 0)
        return "Empty the Trash? The " + std::to_string(trash) + " item" + (trash == 1 ? "" : "s") +
               " in it cannot be put back.";
    if (backups > 0)
        return "Move " + std::to_string(backups) + " device backup" + (backups == 1 ? "" : "s") + " to the Trash?";
    return std::nullopt;
}

std::string resultsTitle(const ScanResult& result) {
    return "Your Mac has " + Bytes::string(result.bytes()) + " of junk to clean.";
}

ScanFlowScreen screen() {
    ScanFlowScreen s;
    s.start = {"archivebox",
               "Cleanup",
               "Remove caches, logs and other files your Mac makes again by itself.",
               "Scan",
               {{"archivebox", "System and app caches"}, {"doc.text", "Logs and temporary files"}, {"trash", "Trash bins"}},
               {"Only items that are safe to remove are ticked", "Apps that are open keep their files",
                "macOS itself is never changed"}};
    s.cleanTitle = "Clean";
    // Stored as functions, not texts, because the question and the title depend on items known
    // only after a scan.
    s.confirmation = confirmation;
    s.resultsTitle = resultsTitle;
    s.reviewAllTitle = "Review Junk";
    s.empty = {"No junk found", "Caches, logs and the Trash have nothing to remove right now."};
    return s;
}

}  // namespace kiv::CleanupFeature
