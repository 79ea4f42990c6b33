/*
 * Reads a dotted version into three numbers and writes it back out; the running version is parsed
 * once from the build setting and then kept.
 */
#include "PlatformKit/SystemVersion.h"

#include <charconv>

#include "kiv/BuildSettings.h"

namespace kiv::platform {

std::string OperatingSystemVersion::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

OperatingSystemVersion parseOperatingSystemVersion(const std::string& text) {
    int numbers[3] = {0, 0, 0};
    const char* p = text.data();
    const char* end = p + text.size();
    for (int& n : numbers) {
        auto [next, error] = std::from_chars(p, end, n);
        if (error != std::errc()) n = 0;
        // Parsing goes on from where the number ended. In "14.x.2" nothing is read at "x", which
        // is no dot either, so the loop ends with 14.0.0.
        p = next;
        if (p == end || *p != '.') break;
        ++p;
    }
    return {numbers[0], numbers[1], numbers[2]};
}

OperatingSystemVersion runningSystemVersion() {
    static const OperatingSystemVersion version = parseOperatingSystemVersion(BuildSettings::macOSVersion);
    return version;
}

}  // namespace kiv::platform
