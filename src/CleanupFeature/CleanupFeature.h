// The Cleanup area's model: the shared scan flow over the junk engine.
#pragma once

#include <memory>

#include "CleanerCore/Scheduler.h"
#include "JunkEngine/JunkEngine.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv::CleanupFeature {

std::shared_ptr<ScanFlowModel> makeModel(std::shared_ptr<const JunkEngine> engine, FeatureServices services,
                                         std::shared_ptr<Scheduler> main);

}  // namespace kiv::CleanupFeature
