// How deep the malware check goes.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kiv {

enum class ThreatScanDepth { quick, balanced, deep };

namespace threatScanDepth {
inline constexpr std::array<ThreatScanDepth, 3> allCases = {ThreatScanDepth::quick, ThreatScanDepth::balanced,
                                                            ThreatScanDepth::deep};
std::string_view rawValue(ThreatScanDepth d);
inline std::string_view id(ThreatScanDepth d) { return rawValue(d); }
std::string_view title(ThreatScanDepth d);
// Exactly "quick", "balanced" or "deep".
std::optional<ThreatScanDepth> fromRawValue(std::string_view raw);
}  // namespace threatScanDepth

}  // namespace kiv
