// Whether the app is the one the user works in (the active application). The shell's form reads
// the toolkit's application state; tests set it by hand.
#pragma once

namespace kiv::platform {

class ApplicationState {
public:
    virtual ~ApplicationState() = default;
    // On the main thread.
    virtual bool isActive() const = 0;
};

class FakeApplicationState final : public ApplicationState {
public:
    explicit FakeApplicationState(bool isActive = true) : active(isActive) {}
    bool isActive() const override { return active; }
    bool active;
};

}  // namespace kiv::platform
