// The Storage Map area's model. For now it holds the space engine and the shell's services; the
// map's own state comes with its screen.
#pragma once

#include <memory>

#include "ScanFlowUI/FeatureServices.h"
#include "SpaceEngine/SpaceEngine.h"

namespace kiv {

class StorageMapModel {
public:
    StorageMapModel(std::shared_ptr<const SpaceEngine> engine, FeatureServices services)
        : engine_(std::move(engine)), services_(std::move(services)) {}

    const std::shared_ptr<const SpaceEngine>& engine() const { return engine_; }
    const FeatureServices& services() const { return services_; }

private:
    std::shared_ptr<const SpaceEngine> engine_;
    FeatureServices services_;
};

}  // namespace kiv
