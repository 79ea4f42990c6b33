/*
 * Maps malware-check depths to stored text and titles; the reverse lookup compares against
 * rawValue(), so both directions share one spelling.
 */
#include "SettingsStore/ThreatScanDepth.h"

namespace kiv::threatScanDepth {

std::string_view rawValue(ThreatScanDepth d) {
    switch (d) {
    case ThreatScanDepth::quick: return "quick";
    case ThreatScanDepth::balanced: return "balanced";
    case ThreatScanDepth::deep: return "deep";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "balanced";
}

std::string_view title(ThreatScanDepth d) {
    switch (d) {
    case ThreatScanDepth::quick: return "Quick";
    case ThreatScanDepth::balanced: return "Balanced";
    case ThreatScanDepth::deep: return "Deep";
    }
    return "Balanced";
}

std::optional<ThreatScanDepth> fromRawValue(std::string_view raw) {
    for (auto d : allCases)
        if (rawValue(d) == raw) return d;
    return std::nullopt;
}

}  // namespace kiv::threatScanDepth
