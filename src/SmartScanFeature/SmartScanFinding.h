// What the Smart Scan screen can open from its summary: a finding to follow up in its own area.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kiv {

enum class SmartScanFinding { leftovers, threats, updates };

namespace smartScanFinding {
inline constexpr std::array<std::string_view, 3> rawValues = {"leftovers", "threats", "updates"};
inline std::string_view rawValue(SmartScanFinding finding) { return rawValues[static_cast<size_t>(finding)]; }
inline std::optional<SmartScanFinding> fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < rawValues.size(); ++i)
        if (rawValues[i] == raw) return static_cast<SmartScanFinding>(i);
    return std::nullopt;
}
}  // namespace smartScanFinding

}  // namespace kiv
