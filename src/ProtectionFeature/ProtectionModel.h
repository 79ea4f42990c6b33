// The Protection area's model in the form the shell drives it: the selected tab (choosing one
// leaves the start page), the malware tab's scan flow, and the last check's date and threat count
// as the settings hold them. The screens' own state comes with them.
//
// Everything here belongs to the main scheduler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CleanerCore/Scheduler.h"
#include "PrivacyEngine/PrivacyEngine.h"
#include "ScanFlowUI/ScanFlowModel.h"
#include "SettingsStore/SettingsStore.h"
#include "ThreatEngine/ThreatEngine.h"

namespace kiv {

class ProtectionModel {
public:
    enum class Tab { malware, privacy, watch };
    static std::string_view rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(std::string_view raw);

    // The malware flow's quick check.
    static constexpr ThreatScanOptions malwareOptions{ThreatDepth::quick};

    // `reportAddress`: where suspicious files are reported.
    ProtectionModel(std::shared_ptr<const ThreatEngine> threats, std::shared_ptr<const PrivacyEngine> privacy,
                    FeatureServices services, SettingsStore& settings, std::string reportAddress,
                    std::shared_ptr<Scheduler> main);

    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    bool started() const { return started_; }
    void setStarted(bool started);

    const std::shared_ptr<ScanFlowModel>& malware() const { return malware_; }
    const std::string& reportAddress() const { return reportAddress_; }

    const std::optional<Date>& lastThreatScan() const { return lastThreatScan_; }
    const std::optional<std::int64_t>& threatsFound() const { return threatsFound_; }
    // Reads the last check's date and count again from the settings.
    void refresh();
    // Shows a threat result found elsewhere on the malware tab.
    void show(ScanResult result);

    // After each change.
    std::function<void()> onChange;

private:
    void changed();

    std::shared_ptr<const ThreatEngine> threats_;
    std::shared_ptr<const PrivacyEngine> privacy_;
    FeatureServices services_;
    SettingsStore& settings_;
    std::string reportAddress_;
    std::shared_ptr<ScanFlowModel> malware_;
    Tab tab_ = Tab::malware;
    bool started_ = false;
    std::optional<Date> lastThreatScan_;
    std::optional<std::int64_t> threatsFound_;
};

}  // namespace kiv
