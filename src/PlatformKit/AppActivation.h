// Bringing the app and one of its windows to the front. The shell's form activates the toolkit's
// windows; tests record what was asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform {

class AppActivation {
public:
    virtual ~AppActivation() = default;
    // Makes the app the active one, ahead of other apps. Main thread.
    virtual void activate() = 0;
    // Raises the first open window whose identifier begins with `prefix` and makes it key; false
    // when no such window is open. Main thread.
    virtual bool bringUpWindow(std::string_view prefix) = 0;
};

class NoAppActivation final : public AppActivation {
public:
    void activate() override {}
    bool bringUpWindow(std::string_view) override { return false; }
};

class FakeAppActivation final : public AppActivation {
public:
    bool windowOpen = true;
    int activations = 0;
    std::vector<std::string> raised;
    void activate() override { ++activations; }
    bool bringUpWindow(std::string_view prefix) override {
        if (!windowOpen) return false;
        raised.emplace_back(prefix);
        return true;
    }
};

}  // namespace kiv::platform
