#include "CleanupFeature/CleanupFeature.h"

namespace kiv::CleanupFeature {

std::shared_ptr<ScanFlowModel> makeModel(std::shared_ptr<const JunkEngine> engine, FeatureServices services,
                                         std::shared_ptr<Scheduler> main) {
    return ScanFlowModel::make(
        Area::cleanup, std::nullopt, std::move(services),
        [engine](const ScanContext& context, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->scan(context, progress, cancel);
        },
        [engine](const std::vector<ScanItem>& items, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->clean(items, progress, cancel);
        },
        std::move(main));
}

}  // namespace kiv::CleanupFeature
