// The Speed area's model. For now it holds what the Speed screens will work with: the speed engine,
// the shell's services and the settings; the screens' own state comes with them.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "PerformanceEngine/PerformanceEngine.h"
#include "ScanFlowUI/FeatureServices.h"
#include "SettingsStore/SettingsStore.h"

namespace kiv {

class PerformanceModel {
public:
    PerformanceModel(std::shared_ptr<const PerformanceEngine> engine, FeatureServices services, SettingsStore& settings)
        : engine_(std::move(engine)), services_(std::move(services)), settings_(settings) {}

    const std::shared_ptr<const PerformanceEngine>& engine() const { return engine_; }
    const FeatureServices& services() const { return services_; }
    SettingsStore& settings() const { return settings_; }

private:
    std::shared_ptr<const PerformanceEngine> engine_;
    FeatureServices services_;
    SettingsStore& settings_;
};

namespace PerformanceView {
enum class Tab { maintenance, loginItems, memory, snapshots };
std::string_view rawValue(Tab tab);
std::optional<Tab> tabFromRawValue(std::string_view raw);
}  // namespace PerformanceView

}  // namespace kiv
