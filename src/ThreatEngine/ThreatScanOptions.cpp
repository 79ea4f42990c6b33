/*
 * Converts a scan depth to its stored text and back through one shared table, so the two
 * directions agree while each depth and each text stands in it once.
 */
#include "ThreatEngine/ThreatScanOptions.h"

#include <utility>

#include "CleanerCore/RawValues.h"

namespace kiv {

namespace {

constexpr std::pair<ThreatDepth, const char*> depthNames[] = {
    {ThreatDepth::quick, "quick"},
    {ThreatDepth::balanced, "balanced"},
    {ThreatDepth::deep, "deep"},
};

}  // namespace

std::string_view threatDepth::rawValue(ThreatDepth d) { return raw::nameOf(depthNames, d); }
std::optional<ThreatDepth> threatDepth::fromRawValue(std::string_view raw) { return raw::valueOf(depthNames, raw); }

}  // namespace kiv
