/*
 * Holds the tab, the started flag and the last check's date and count, and ties them to a malware
 * scan flow that runs on the threat engine. The setters and refresh() store first and call
 * changed() last, so a listener reads the new values. show() sends a result to the flow and ends
 * in refresh().
 */
#include "ProtectionFeature/ProtectionModel.h"

#include "CleanerCore/RawValues.h"

namespace kiv {

namespace {
constexpr std::pair<ProtectionModel::Tab, const char*> tabs[] = {
    {ProtectionModel::Tab::malware, "malware"}, {ProtectionModel::Tab::privacy, "privacy"}, {ProtectionModel::Tab::watch, "watch"}};
}

std::string_view ProtectionModel::rawValue(Tab tab) { return raw::nameOf(tabs, tab); }
std::optional<ProtectionModel::Tab> ProtectionModel::tabFromRawValue(std::string_view text) { return raw::valueOf(tabs, text); }

ProtectionModel::ProtectionModel(std::shared_ptr<const ThreatEngine> threats, std::shared_ptr<const PrivacyEngine> privacy,
                                 FeatureServices services, SettingsStore& settings, std::string reportAddress,
                                 std::shared_ptr<Scheduler> main)
    : threats_(std::move(threats)), privacy_(std::move(privacy)), services_(std::move(services)), settings_(settings),
      reportAddress_(std::move(reportAddress)) {
    // The lambdas hold their own reference to the engine, not this, so a flow kept by a screen can
    // outlive the model.
    malware_ = ScanFlowModel::make(
        Area::protection, std::nullopt, services_,
        [threats = threats_](const ScanContext& context, const ProgressCallback& progress, CancellationFlag& cancel) {
            return threats->scan(context, malwareOptions, progress, cancel);
        },
        [threats = threats_](ItemsToClean items, const ProgressCallback& progress,
                             CancellationFlag& cancel) { return threats->clean(items, progress, cancel); },
        std::move(main));
    lastThreatScan_ = settings_.lastThreatScan();
    threatsFound_ = settings_.threatsFound();
}

void ProtectionModel::changed() {
    // Calling an empty std::function throws, and onChange starts out empty.
    if (onChange) onChange();
}

void ProtectionModel::setTab(Tab tab) {
    tab_ = tab;
    started_ = true;
    changed();
}

void ProtectionModel::setStarted(bool started) {
    started_ = started;
    changed();
}

void ProtectionModel::refresh() {
    lastThreatScan_ = settings_.lastThreatScan();
    threatsFound_ = settings_.threatsFound();
    changed();
}

void ProtectionModel::show(ScanResult result) {
    tab_ = Tab::malware;
    started_ = true;
    malware_->show(std::move(result));
    // Notifies once, after the tab, the flow and the settings' values are all in place.
    refresh();
}

}  // namespace kiv
