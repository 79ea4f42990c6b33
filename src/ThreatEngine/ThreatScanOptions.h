// What one malware scan covers: how far the search walks, and whether it looks inside zip
// archives, disk images, Mail's downloads and removable drives. The settings store keeps the depth
// under the same raw texts, so callers convert by text.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace kiv {

enum class ThreatDepth { quick, balanced, deep };

namespace threatDepth {
inline constexpr std::array<ThreatDepth, 3> allCases = {ThreatDepth::quick, ThreatDepth::balanced, ThreatDepth::deep};
std::string_view rawValue(ThreatDepth d);
// Exactly "quick", "balanced" or "deep"; any other text gives none.
std::optional<ThreatDepth> fromRawValue(std::string_view raw);
}  // namespace threatDepth

struct ThreatScanOptions {
    ThreatDepth depth = ThreatDepth::quick;  // deep also makes app checks deep
    bool archives = false;
    bool diskImages = false;
    bool mailAttachments = false;  // only walked with full disk access
    bool removableDrives = false;
    bool operator==(const ThreatScanOptions&) const = default;
};

}  // namespace kiv

template <>
struct std::hash<kiv::ThreatScanOptions> {
    std::size_t operator()(const kiv::ThreatScanOptions& o) const noexcept {
        return static_cast<std::size_t>(o.depth) << 4 | std::size_t{o.archives} << 3 | std::size_t{o.diskImages} << 2 |
               std::size_t{o.mailAttachments} << 1 | std::size_t{o.removableDrives};
    }
};
