// Questions the app asks in a modal alert and waits for. The shell's form is a dialog run in a
// nested event loop; tests answer from a list.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kiv::platform {

struct Alert {
    std::string message;
    std::string text;  // the informative text, empty for none
    std::vector<std::string> buttons;
    std::optional<int> destructive;  // the index of the button marked as destructive
    bool operator==(const Alert&) const = default;
};

class ModalAlerts {
public:
    virtual ~ModalAlerts() = default;
    // Brings the app forward, shows the alert and returns the index of the button pressed. On
    // the main thread; returns only once the user answered.
    virtual int run(const Alert& alert) = 0;
};

// Answers nothing but the last button, the one that never goes on.
class DecliningModalAlerts final : public ModalAlerts {
public:
    int run(const Alert& alert) override { return alert.buttons.empty() ? 0 : static_cast<int>(alert.buttons.size()) - 1; }
};

class FakeModalAlerts final : public ModalAlerts {
public:
    // Pressed in turn; the first button when none is left.
    std::deque<int> answers;
    std::vector<Alert> shown;
    int run(const Alert& alert) override {
        shown.push_back(alert);
        if (answers.empty()) return 0;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace kiv::platform
