/*
 * Checks texts against fixed shapes and picks the Wi-Fi device out of a port list. Each function
 * returns a refusal, absent or false, rather than a repaired text.
 */
#include "PrivilegedProtocol/PrivilegedArguments.h"

#include <regex>
#include <vector>

#include "PrivilegedProtocol/Utf8.h"

namespace kiv::PrivilegedArguments {

namespace {

std::string_view trimmed(std::string_view s) { return utf8::trim(s, utf8::isSpaceSeparatorOrTab); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// regex_match takes the whole text, and an ECMAScript "$" outside multiline mode matches only at
// its end, never before a final line feed.
bool isDeviceName(std::string_view s) {
    static const std::regex pattern(wiFiDevicePattern.data(), wiFiDevicePattern.size(), std::regex::ECMAScript);
    return std::regex_match(s.begin(), s.end(), pattern);
}

}  // namespace

// Reads line by line, remembering whether the latest port heading was a Wi-Fi one. "Hardware Port:
// Wi-Fi" followed by "Device: en0" gives "en0". A malformed device name ends the search with
// nothing instead of trying a later port.
std::optional<std::string> wiFiDevice(std::string_view output) {
    constexpr std::string_view portPrefix = "Hardware Port:";
    constexpr std::string_view devicePrefix = "Device:";
    bool insideWiFi = false;
    size_t pos = 0;
    while (pos <= output.size()) {
        size_t nl = output.find('\n', pos);
        std::string_view piece = output.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Going one past the end stops the loop after a last line without a line feed.
        pos = nl == std::string_view::npos ? output.size() + 1 : nl + 1;
        if (piece.empty()) continue;
        std::string_view line = trimmed(piece);
        if (line.starts_with(portPrefix)) {
            std::string_view port = trimmed(line.substr(portPrefix.size()));
            insideWiFi = port == "Wi-Fi" || port == "AirPort";
        } else if (insideWiFi && line.starts_with(devicePrefix)) {
            std::string_view device = trimmed(line.substr(devicePrefix.size()));
            if (isDeviceName(device)) return std::string(device);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool isValidNetworkName(std::string_view name) {
    // The limit counts bytes, not characters: 16 two-byte letters already fill it.
    if (name.empty() || name.size() > 32) return false;
    for (size_t i = 0; i < name.size();) {
        char32_t c;
        size_t n = utf8::decodeAt(name, i, c);
        // A length of 0 means malformed UTF-8; stopping here also keeps the loop from standing
        // still.
        if (n == 0 || utf8::isControl(c)) return false;
        i += n;
    }
    return true;
}

// Tests the shape only, not whether such a day exists. The length check comes first so that
// date[i] stays in range.
bool isValidSnapshotDate(std::string_view date) {
    constexpr std::string_view shape = "dddd-dd-dd-dddddd";
    if (date.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !isDigit(date[i]) : date[i] != '-') return false;
    return true;
}

}  // namespace kiv::PrivilegedArguments
