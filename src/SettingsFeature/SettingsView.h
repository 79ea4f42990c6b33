// The settings window's content, least form: the General tab's menu-bar and Dock switches, each
// bound straight onto its setting in the store, which keeps the only copy. Main thread.
#pragma once

#include <string_view>
#include <vector>

#include "SettingsFeature/SettingsActions.h"
#include "SettingsStore/SettingsStore.h"

namespace kiv {

class SettingsView {
public:
    static constexpr double width = 780;
    static constexpr double height = 500;
    struct Row {
        std::string_view id;
        std::string_view title;
        Setting<bool> SettingsStore::*setting;
    };
    static const std::vector<Row>& rows();

    SettingsView(SettingsStore& settings, SettingsActions actions) : settings_(settings), actions_(std::move(actions)) {}

    // By the row's id; an unknown id reads off and changes nothing.
    bool value(std::string_view id) const;
    void set(std::string_view id, bool on);
    SettingsStore& settings() const { return settings_; }
    const SettingsActions& actions() const { return actions_; }

private:
    SettingsStore& settings_;
    SettingsActions actions_;
};

}  // namespace kiv
