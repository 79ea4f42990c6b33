// The information dictionary of an app bundle (Contents/Info.plist, XML or binary): what the
// programs know about their own name, identifier, version and build.
#pragma once

#include <optional>
#include <string>

namespace kiv::platform {

struct BundleInfo {
    std::string identifier;  // CFBundleIdentifier
    std::string name;        // CFBundleName
    std::string version;     // CFBundleShortVersionString
    std::string build;       // CFBundleVersion

    bool operator==(const BundleInfo&) const = default;
};

// None when the file is missing or unreadable, is not a dictionary, or lacks one of the four
// texts.
std::optional<BundleInfo> readBundleInfo(const std::string& bundlePath);

}  // namespace kiv::platform
