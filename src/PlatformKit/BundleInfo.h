// The information dictionary of an app bundle (Contents/Info.plist, XML or binary): what the
// programs know about their own name, identifier, version and build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// An optional sign and decimal digits within the signed 64-bit range, and nothing else.
std::optional<std::int64_t> decimalBuild(std::string_view text);

// The bundle's CFBundleVersion as a whole number; 1 when the key is missing, is no text, or is not
// such a number ("4.1", "").
std::int64_t buildNumber(const std::string& bundlePath);

}  // namespace kiv::platform
