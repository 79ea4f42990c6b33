// The Cloud area's model. For now it holds the cloud engine, the shell's services and the selected
// tab; the screens' own state comes with them.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "CloudEngine/CloudEngine.h"
#include "ScanFlowUI/FeatureServices.h"

namespace kiv {

class CloudModel {
public:
    enum class Tab { overview, unsync, large };
    static std::string_view rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(std::string_view raw);

    CloudModel(std::shared_ptr<const CloudEngine> engine, FeatureServices services)
        : engine_(std::move(engine)), services_(std::move(services)) {}

    Tab tab() const { return tab_; }
    void setTab(Tab tab) { tab_ = tab; }
    const std::shared_ptr<const CloudEngine>& engine() const { return engine_; }
    const FeatureServices& services() const { return services_; }

private:
    std::shared_ptr<const CloudEngine> engine_;
    FeatureServices services_;
    Tab tab_ = Tab::overview;
};

}  // namespace kiv
