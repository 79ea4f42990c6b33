// The object graph's side of the Smart Scan follow-ups and the announcement banner.
#include "KivTidewell/AppEnvironment.h"
#include "KivTidewell/Announcements.h"
#include "KivTidewell/SmartScanFollowUp.h"

namespace kiv {

namespace {
// The follow-ups over the graph: each model is made when a step first needs it.
class GraphTargets final : public FollowUpTargets {
public:
    // Borrows the graph without owning it, so an instance must not outlive the environment it was
    // made over.
    explicit GraphTargets(AppEnvironment& e) : e_(e) {}
    // Reading the summary is enough to make the Smart Scan model if no screen has asked for it
    // yet.
    const std::optional<SmartScanResult>& smartScanSummary() override { return e_.smartScanModel()->summary(); }
    void setSelectedArea(Area area) override { e_.setSelectedArea(area); }
    void setSpeedTab(PerformanceView::Tab tab) override { e_.setSpeedTab(tab); }
    void setSpeedStarted(bool started) override { e_.setSpeedStarted(started); }
    void setAppsTab(ApplicationsView::Tab tab) override { e_.setAppsTab(tab); }
    void setAppsStarted(bool started) override { e_.setAppsStarted(started); }
    // Dereferenced without a check, so leftovers() must not be null. The apps model is kept by the
    // environment, not by this adapter.
    ScanFlowModel& leftoversFlow() override { return *e_.appsModel()->leftovers(); }
    const ScanFlowModel::Phase& malwarePhase() override { return e_.protectionModel()->malware()->phase(); }
    // The result is taken by value and moved on, so the malware flow gets its own copy of the
    // scan's part.
    void showThreats(ScanResult result) override { e_.protectionModel()->show(std::move(result)); }
    void setProtectionTab(ProtectionModel::Tab tab) override { e_.protectionModel()->setTab(tab); }
    void showUpdates(std::vector<AppUpdate> updates) override { e_.updatesModel()->show(std::move(updates)); }

private:
    AppEnvironment& e_;
};
}  // namespace

void AppEnvironment::openFromSmartScan(Area area) {
    // The adapter lives on the stack for this one call, so the follow-up must finish with it
    // before returning and not keep it in a callback.
    GraphTargets targets(*this);
    followUp::openFromSmartScan(targets, area);
}

void AppEnvironment::openFinding(SmartScanFinding finding) {
    GraphTargets targets(*this);
    followUp::openFinding(targets, finding);
}

void AppEnvironment::showSmartScanLeftovers() {
    GraphTargets targets(*this);
    followUp::showSmartScanLeftovers(targets);
}

std::optional<Announcement> AppEnvironment::currentAnnouncement() const {
    // Made on the first call and reused by all later ones.
    static const auto zone = platform::makeCurrentTimeZone();
    // A pack without announcements counts as an empty list, leaving the choice below one case to
    // handle.
    const auto announcements = rules_->current().announcements.value_or(std::vector<Announcement>{});
    // The clock is read on every call, so the answer can change as time passes without any Field
    // being announced.
    return chooseAnnouncement(announcements, settings_->dismissedAnnouncements.value(), appBuild_,
                              facilities_.clock(), *zone);
}

}  // namespace kiv
