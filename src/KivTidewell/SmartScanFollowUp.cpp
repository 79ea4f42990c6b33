/*
 * Takes the user from the Smart Scan's summary to an area, setting tabs, started flags and results
 * through FollowUpTargets. openFinding picks the route for a finding and uses
 * showSmartScanLeftovers for leftovers. When the summary or the needed part is missing, the
 * navigation still goes ahead, just without a hand-over.
 */
#include "KivTidewell/SmartScanFollowUp.h"

namespace kiv::followUp {

void openFromSmartScan(FollowUpTargets& targets, Area area) {
    if (area == Area::speed) {
        targets.setSpeedTab(PerformanceView::Tab::maintenance);
        targets.setSpeedStarted(true);
    }
    targets.setSelectedArea(area);
}

// Does not select the area itself; openFinding does that after this returns.
void showSmartScanLeftovers(FollowUpTargets& targets) {
    targets.setAppsTab(ApplicationsView::Tab::leftovers);
    targets.setAppsStarted(true);
    ScanFlowModel& flow = targets.leftoversFlow();
    const auto& summary = targets.smartScanSummary();
    // An empty result is not handed over either, so the flow then stays at its start.
    if (summary && summary->leftovers && !summary->leftovers->items().empty() && flow.phase() == ScanFlowModel::start)
        flow.show(*summary->leftovers);
}

void openFinding(FollowUpTargets& targets, SmartScanFinding finding) {
    switch (finding) {
    case SmartScanFinding::leftovers:
        showSmartScanLeftovers(targets);
        targets.setSelectedArea(Area::applications);
        return;
    case SmartScanFinding::threats: {
        const auto& summary = targets.smartScanSummary();
        const auto& phase = targets.malwarePhase();
        // A scan or clean in progress is not replaced; the tab and area still switch.
        const bool busy = phase == ScanFlowModel::scanning || phase == ScanFlowModel::cleaning;
        // Handed over even when empty, and over a review, a done or a failed flow.
        if (summary && summary->threats && !busy) targets.showThreats(*summary->threats);
        targets.setProtectionTab(ProtectionModel::Tab::malware);
        targets.setSelectedArea(Area::protection);
        return;
    }
    case SmartScanFinding::updates: {
        const auto& summary = targets.smartScanSummary();
        // Handed over with no check for an empty list or for work under way.
        if (summary && summary->updates) targets.showUpdates(*summary->updates);
        targets.setAppsTab(ApplicationsView::Tab::updates);
        targets.setAppsStarted(true);
        targets.setSelectedArea(Area::applications);
        return;
    }
    }
}

}  // namespace kiv::followUp
