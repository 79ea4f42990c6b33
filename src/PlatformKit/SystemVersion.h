// The version of the running macOS. Linux has none to give, so here it is the version this build
// stands for, a build setting.
#pragma once

#include <string>

namespace kiv::platform {

struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    // "14.6.0": the patch number always included.
    std::string text() const;
    bool operator==(const OperatingSystemVersion&) const = default;
};

// Reads "major[.minor[.patch]]"; missing or unreadable numbers are 0.
OperatingSystemVersion parseOperatingSystemVersion(const std::string& text);

OperatingSystemVersion runningSystemVersion();

}  // namespace kiv::platform
