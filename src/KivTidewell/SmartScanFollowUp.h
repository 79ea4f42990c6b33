// Following up the Smart Scan's summary: opening an area from it, or one of its findings in the
// area that handles it, handing the last Smart Scan's part over where that saves a new scan.
// The steps reach the app through FollowUpTargets, which the object graph implements over its
// own models and navigation; each area and tab is switched in every case, the area last.
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "ApplicationsFeature/AppsModel.h"
#include "CleanerCore/ScanItem.h"
#include "PerformanceFeature/PerformanceModel.h"
#include "ProtectionFeature/ProtectionModel.h"
#include "ScanFlowUI/ScanFlowModel.h"
#include "SmartScanEngine/SmartScanEngine.h"
#include "SmartScanFeature/SmartScanFinding.h"
#include "UpdatesEngine/AppUpdate.h"

namespace kiv {

class FollowUpTargets {
public:
    virtual ~FollowUpTargets() = default;
    virtual const std::optional<SmartScanResult>& smartScanSummary() = 0;
    virtual void setSelectedArea(Area area) = 0;
    virtual void setSpeedTab(PerformanceView::Tab tab) = 0;
    virtual void setSpeedStarted(bool started) = 0;
    virtual void setAppsTab(ApplicationsView::Tab tab) = 0;
    virtual void setAppsStarted(bool started) = 0;
    // The Applications area's Leftovers flow.
    virtual ScanFlowModel& leftoversFlow() = 0;
    // The Protection area's malware flow, its hand-over and its tab.
    virtual const ScanFlowModel::Phase& malwarePhase() = 0;
    virtual void showThreats(ScanResult result) = 0;
    virtual void setProtectionTab(ProtectionModel::Tab tab) = 0;
    virtual void showUpdates(std::vector<AppUpdate> updates) = 0;
};

namespace followUp {
// Speed always opens on its maintenance tab; other areas keep theirs.
void openFromSmartScan(FollowUpTargets& targets, Area area);
void openFinding(FollowUpTargets& targets, SmartScanFinding finding);
// The leftovers go to a Leftovers flow only when that flow has done nothing yet.
void showSmartScanLeftovers(FollowUpTargets& targets);
}  // namespace followUp

}  // namespace kiv
