/*
 * Turns a button press into the matching call of MenuActions; a call left unset makes the press do
 * nothing. Freeing memory alone keeps state: it marks the panel busy, and its answer later clears
 * the mark and stores the text, with subscribers told both times.
 */
#include "MenuFeature/MenuPanel.h"

namespace kiv {

const std::vector<MenuPanel::ButtonRow>& MenuPanel::buttons() {
    static const std::vector<ButtonRow> rows = {
        {Button::openApp, "openApp", "Open Kiv Tidewell"},
        {Button::freeUpMemory, "freeUpMemory", "Free Up Memory"},
        {Button::settings, "settings", "Settings\u2026"},
        {Button::quit, "quit", "Quit Kiv Tidewell"},
    };
    return rows;
}

MenuPanel::MenuPanel(MenuActions actions, std::function<bool()> hasFullDiskAccess)
    : actions_(std::move(actions)), hasFullDiskAccess_(std::move(hasFullDiskAccess)) {}

MenuPanel::~MenuPanel() { *alive_ = false; }

void MenuPanel::press(Button button) {
    switch (button) {
    case Button::openApp:
        if (actions_.openApp) actions_.openApp(std::nullopt);
        return;
    case Button::settings:
        if (actions_.openSettings) actions_.openSettings();
        return;
    case Button::quit:
        if (actions_.quit) actions_.quit();
        return;
    case Button::freeUpMemory:
        if (freeingMemory_ || !actions_.freeUpMemory) return;
        freeingMemory_ = true;
        changes_.send();
        // Holds only a weak pointer, so a pending answer does not keep the flag alive; once the
        // panel is destroyed, the check returns before this is touched.
        actions_.freeUpMemory([this, alive = std::weak_ptr<bool>(alive_)](std::string text) {
            if (alive.expired()) return;
            freeingMemory_ = false;
            memoryText_ = std::move(text);
            changes_.send();
        });
        return;
    }
}

}  // namespace kiv
