// The Files area's models: the scan flow of large and old files over the files engine, and the
// flow of similar and flawed photos over the photos engine, each on a tab of its own.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "CleanerCore/Scheduler.h"
#include "ClutterEngine/ClutterEngine.h"
#include "PhotosEngine/PhotosEngine.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv {

namespace ClutterFeature {
std::shared_ptr<ScanFlowModel> makeModel(std::shared_ptr<const ClutterEngine> engine, FeatureServices services,
                                         std::shared_ptr<Scheduler> main);
std::shared_ptr<ScanFlowModel> makePhotosModel(std::shared_ptr<const PhotosEngine> engine, FeatureServices services,
                                               std::shared_ptr<Scheduler> main);
}  // namespace ClutterFeature

namespace ClutterView {
enum class Tab { files, photos };
std::string_view rawValue(Tab tab);
std::optional<Tab> tabFromRawValue(std::string_view raw);
}  // namespace ClutterView

}  // namespace kiv
