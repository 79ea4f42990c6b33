// The Cleanup area's flow for its view: the shell's flow model with the area's words.
#pragma once

#include <memory>

#include "ScanFlowModelObject.h"

namespace kiv::qml {

std::unique_ptr<ScanFlowModelObject> makeCleanupFlow(std::shared_ptr<ScanFlowModel> model, QObject* parent = nullptr);

}  // namespace kiv::qml
