// One release of an application's appcast feed: what the update finder compares and what the
// installer downloads and checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "PlatformKit/URL.h"

namespace kiv {

struct AppcastItem {
    std::optional<std::string> title;
    std::string version;  // the machine version, compared with the installed bundle version
    std::optional<std::string> shortVersion;  // the version shown to people
    platform::URL url;                         // the release archive
    std::optional<std::string> edSignature;   // Base64 of the archive's Ed25519 signature, not decoded here
    std::optional<std::int64_t> length;        // the archive's size in bytes, as the feed gives it
    std::optional<std::string> minimumSystemVersion;

    // What an update reports as its new version.
    const std::string& displayVersion() const { return shortVersion ? *shortVersion : version; }

    bool operator==(const AppcastItem&) const = default;
};

}  // namespace kiv
