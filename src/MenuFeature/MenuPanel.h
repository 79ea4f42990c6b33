// The menu-bar panel's state, least form: its heading, its four buttons and the text the last
// free-up-memory gave, shown under its button. The panel calls only its MenuActions. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MenuFeature/MenuActions.h"
#include "SettingsStore/ChangeSignal.h"

namespace kiv {

class MenuPanel {
public:
    static constexpr double width = 320;
    static constexpr std::string_view heading = "Kiv Tidewell";
    enum class Button { openApp, freeUpMemory, settings, quit };
    struct ButtonRow {
        Button button;
        std::string_view id;
        std::string_view title;
    };
    static const std::vector<ButtonRow>& buttons();

    MenuPanel(MenuActions actions, std::function<bool()> hasFullDiskAccess);
    MenuPanel(const MenuPanel&) = delete;
    MenuPanel& operator=(const MenuPanel&) = delete;
    ~MenuPanel();

    // Sent after every change of what the panel shows.
    [[nodiscard]] Subscription subscribe(std::function<void()> callback) { return changes_.subscribe(std::move(callback)); }

    // Asked afresh at each call.
    bool hasFullDiskAccess() const { return hasFullDiskAccess_ ? hasFullDiskAccess_() : false; }
    const std::optional<std::string>& memoryText() const { return memoryText_; }
    // While memory is being freed a second press is dropped.
    bool freeingMemory() const { return freeingMemory_; }

    void press(Button button);

private:
    MenuActions actions_;
    std::function<bool()> hasFullDiskAccess_;
    std::optional<std::string> memoryText_;
    bool freeingMemory_ = false;
    // The answer of a call made before the panel went is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ChangeSignal<> changes_;
};

}  // namespace kiv
