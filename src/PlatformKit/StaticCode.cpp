/*
 * Answers without touching the disk: the Linux check gives noCode for every path, and the fake
 * looks the exact path string up in its table.
 */
#include "PlatformKit/StaticCode.h"

namespace kiv::platform {

StaticCodeCheck LinuxStaticCode::checkAppleAnchor(const std::string&) const { return StaticCodeCheck::noCode; }

StaticCodeCheck FakeStaticCode::checkAppleAnchor(const std::string& bundlePath) const {
    auto it = answers.find(bundlePath);
    return it == answers.end() ? StaticCodeCheck::noCode : it->second;
}

std::shared_ptr<const StaticCodeChecking> makeStaticCodeChecking() { return std::make_shared<LinuxStaticCode>(); }

}  // namespace kiv::platform
