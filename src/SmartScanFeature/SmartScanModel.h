// The Smart Scan area's model: the user's choice of checks, its scan flow, which runs the Smart
// Scan engine and offers what it may remove for review, the whole result of the last Smart Scan
// for the summary tiles, and the hook the shell hears a finished scan through.
//
// The model belongs to the main scheduler. The flow's scan operation never holds the model: it
// reads the preset through a shared box and hands the result back through a holder whose
// callback holds the model weakly.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "CleanerCore/Scheduler.h"
#include "ScanFlowUI/ScanFlowModel.h"
#include "SettingsStore/ChangeSignal.h"
#include "SettingsStore/SettingsStore.h"
#include "SmartScanEngine/SmartScanEngine.h"

namespace kiv {

class SmartScanModel : public std::enable_shared_from_this<SmartScanModel> {
public:
    enum class Preset { mine, quick, security, tuneUp };
    static constexpr std::array<Preset, 4> allPresets = {Preset::mine, Preset::quick, Preset::security, Preset::tuneUp};
    static std::string_view rawValue(Preset preset);
    static std::optional<Preset> presetFromRaw(std::string_view raw);

    // The preset as the scan operation sees it; written on the main thread, read on the worker.
    class PresetBox {
    public:
        Preset read() const;
        void write(Preset preset);

    private:
        mutable std::mutex lock_;
        Preset stored_ = Preset::mine;
    };

    // Filled once the model exists; called on the main scheduler only.
    struct SummaryHolder {
        std::function<void(SmartScanResult)> onSet;
    };

    static std::shared_ptr<SmartScanModel> make(std::shared_ptr<const SmartScanEngine> engine, FeatureServices services,
                                                SettingsStore& settings, std::shared_ptr<Scheduler> main);

    // What a scan of `preset` runs, with the switches as they are now.
    static SmartScanParts parts(Preset preset, const SettingsStore& settings);
    // The kinds with a recorded run, each once.
    static SmartScanEngine::LastRun lastRun(const SettingsStore& settings);

    const std::shared_ptr<ScanFlowModel>& flow() const { return flow_; }
    // None before the first Smart Scan has finished; never cleared.
    const std::optional<SmartScanResult>& summary() const { return summary_; }
    Preset preset() const { return preset_; }
    // Takes effect with the next scan; a running scan keeps its parts.
    void setPreset(Preset preset);

    // After `summary` or `preset` changed.
    [[nodiscard]] Subscription subscribe(std::function<void()> callback) { return changed_.subscribe(std::move(callback)); }

    // Once per successful scan, after `summary` is set and before any clean.
    std::function<void(const SmartScanResult&)> onFinished;

private:
    SmartScanModel() = default;
    void finished(SmartScanResult result);

    std::optional<SmartScanResult> summary_;
    Preset preset_ = Preset::mine;
    std::shared_ptr<ScanFlowModel> flow_;
    std::shared_ptr<PresetBox> presetBox_ = std::make_shared<PresetBox>();
    ChangeSignal<> changed_;
};

}  // namespace kiv
