#include "ClutterFeature/ClutterFeature.h"

#include "CleanerCore/RawValues.h"

namespace kiv {

namespace ClutterFeature {

std::shared_ptr<ScanFlowModel> makeModel(std::shared_ptr<const ClutterEngine> engine, FeatureServices services,
                                         std::shared_ptr<Scheduler> main) {
    return ScanFlowModel::make(
        Area::files, std::nullopt, std::move(services),
        [engine](const ScanContext& context, const ProgressCallback& progress, CancellationFlag& cancel) {
            // The large part also finds the old files.
            return engine->scan(context, ClutterParts{ClutterParts::large}, progress, cancel);
        },
        [engine](const std::vector<ScanItem>& items, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->clean(items, progress, cancel);
        },
        std::move(main));
}

std::shared_ptr<ScanFlowModel> makePhotosModel(std::shared_ptr<const PhotosEngine> engine, FeatureServices services,
                                               std::shared_ptr<Scheduler> main) {
    return ScanFlowModel::make(
        Area::files, std::nullopt, std::move(services),
        [engine](const ScanContext& context, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->scan(context, progress, cancel);
        },
        [engine](const std::vector<ScanItem>& items, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->clean(items, progress, cancel);
        },
        std::move(main));
}

}  // namespace ClutterFeature

namespace ClutterView {

namespace {
constexpr std::pair<Tab, const char*> tabs[] = {{Tab::files, "files"}, {Tab::photos, "photos"}};
}

std::string_view rawValue(Tab tab) { return raw::nameOf(tabs, tab); }
std::optional<Tab> tabFromRawValue(std::string_view text) { return raw::valueOf(tabs, text); }

}  // namespace ClutterView

}  // namespace kiv
