// The Cleanup area: the shared scan flow over the junk engine, with the area's words and its one
// judgement, the question asked before a Trash is emptied or device backups are moved away.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/Scheduler.h"
#include "JunkEngine/JunkEngine.h"
#include "ScanFlowUI/FlowScreen.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv::CleanupFeature {

inline constexpr const char* trashRuleID = "junk.trash";

// The flow of the area `cleanup`; its history rows go under the area's own title.
std::shared_ptr<ScanFlowModel> makeModel(std::shared_ptr<const JunkEngine> engine, FeatureServices services,
                                         std::shared_ptr<Scheduler> main);

// Emptying a Trash cannot be undone and device backups are big, so both are asked about; the
// Trash question wins when both are selected. None: clean at once.
std::optional<std::string> confirmation(const std::vector<ScanItem>& items);
// Over the whole result, selected or not.
std::string resultsTitle(const ScanResult& result);
// What the view hands its flow screen.
ScanFlowScreen screen();

}  // namespace kiv::CleanupFeature
