// Whether the system trusts the process to drive other apps' interfaces. Linux desktops have no such
// per-app trust, so the Linux stand-in answers with a fixed value.
#pragma once

#include <memory>

namespace kiv::platform {

class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    virtual bool isProcessTrusted() = 0;
    // May show the system's prompt first.
    virtual bool isProcessTrustedPrompting() = 0;
};

class FixedAccessibilityTrust : public AccessibilityTrust {
public:
    explicit FixedAccessibilityTrust(bool trusted) : trusted_(trusted) {}
    bool isProcessTrusted() override { return trusted_; }
    bool isProcessTrustedPrompting() override {
        ++prompts;
        return trusted_;
    }
    int prompts = 0;

private:
    bool trusted_;
};

// No gate exists here: nothing stops the process, so it counts as trusted.
inline std::shared_ptr<AccessibilityTrust> makeLinuxAccessibilityTrust() {
    return std::make_shared<FixedAccessibilityTrust>(true);
}

}  // namespace kiv::platform
