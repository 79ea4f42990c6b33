/*
 * Builds the view's flow object from a model, which it takes over, and the texts of
 * CleanupFeature::screen().
 */
#include "CleanupFlow.h"

#include "CleanupFeature/CleanupFeature.h"

namespace kiv::qml {

std::unique_ptr<ScanFlowModelObject> makeCleanupFlow(std::shared_ptr<ScanFlowModel> model, QObject* parent) {
    return std::make_unique<ScanFlowModelObject>(std::move(model), CleanupFeature::screen(), parent);
}

}  // namespace kiv::qml
