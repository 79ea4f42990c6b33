// The Smart Scan area's model: its scan flow, which runs the Smart Scan engine and offers what it
// may remove for review, the whole result of the last Smart Scan for the summary tiles, and the
// hook the shell hears a finished scan through.
//
// Everything here belongs to the main scheduler.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "CleanerCore/Scheduler.h"
#include "ScanFlowUI/ScanFlowModel.h"
#include "SettingsStore/SettingsStore.h"
#include "SmartScanEngine/SmartScanEngine.h"

namespace kiv {

class SmartScanModel : public std::enable_shared_from_this<SmartScanModel> {
public:
    static std::shared_ptr<SmartScanModel> make(std::shared_ptr<const SmartScanEngine> engine, FeatureServices services,
                                                SettingsStore& settings, std::shared_ptr<Scheduler> main);

    const std::shared_ptr<ScanFlowModel>& flow() const { return flow_; }
    // None before the first Smart Scan has finished.
    const std::optional<SmartScanResult>& summary() const { return summary_; }
    SmartScanParts parts() const { return SmartScanParts{SmartScanParts::all}; }

    // Once a Smart Scan has finished scanning, before its result is shown for review.
    std::function<void(const SmartScanResult&)> onFinished;

private:
    SmartScanModel(std::shared_ptr<const SmartScanEngine> engine, SettingsStore& settings, std::shared_ptr<Scheduler> main);
    void finished(SmartScanResult result);
    SmartScanEngine::LastRun lastRun() const;

    std::shared_ptr<const SmartScanEngine> engine_;
    SettingsStore& settings_;
    std::weak_ptr<Scheduler> main_;
    std::shared_ptr<ScanFlowModel> flow_;
    std::optional<SmartScanResult> summary_;
};

}  // namespace kiv
