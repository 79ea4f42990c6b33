/*
 * Checks how a scan depth turns into text and back, and that options count as equal only when
 * every field agrees. The depth in the settings is a separate type that meets this one through its
 * text, so the two tables are compared entry by entry. The options are tested in a hash set.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "SettingsStore/ThreatScanDepth.h"
#include "ThreatEngine/ThreatScanOptions.h"

namespace kiv {
namespace {

TEST(ThreatDepth, RawTexts) {
    // Only the exact lower-case texts are accepted: nothing is trimmed or folded, and an unknown
    // text gives no value instead of a default.
    const std::vector<std::pair<std::string, std::optional<ThreatDepth>>> cases = {
        {"quick", ThreatDepth::quick}, {"balanced", ThreatDepth::balanced}, {"deep", ThreatDepth::deep},
        {"QUICK", std::nullopt},       {"Deep", std::nullopt},              {"", std::nullopt},
        {" deep", std::nullopt},       {"deep ", std::nullopt},             {"thorough", std::nullopt},
    };
    for (const auto& [text, depth] : cases) EXPECT_EQ(threatDepth::fromRawValue(text), depth) << '"' << text << '"';
    EXPECT_EQ(threatDepth::allCases, (std::array{ThreatDepth::quick, ThreatDepth::balanced, ThreatDepth::deep}));
    // The settings store keeps the depth under the same texts; callers convert by text.
    for (std::size_t k = 0; k < threatDepth::allCases.size(); ++k) {
        // Both lists are read with the same index, so they must name the depths in the same order.
        EXPECT_EQ(threatDepth::rawValue(threatDepth::allCases[k]), threatScanDepth::rawValue(threatScanDepth::allCases[k]));
        EXPECT_EQ(threatDepth::fromRawValue(threatScanDepth::rawValue(threatScanDepth::allCases[k])),
                  threatDepth::allCases[k]);
    }
}

TEST(ThreatScanOptions, EqualAndHashedOverEveryField) {
    const ThreatScanOptions base{ThreatDepth::balanced, true, false, true, false};
    // Each variant differs from the base in one field: the base, two other depths and four
    // switches make 7. If the comparison ignored a field, its variant would merge with the base
    // and the set would hold fewer.
    std::vector<ThreatScanOptions> variants = {base};
    for (ThreatDepth d : threatDepth::allCases)
        if (d != base.depth) variants.push_back({d, base.archives, base.diskImages, base.mailAttachments, base.removableDrives});
    variants.push_back({base.depth, !base.archives, base.diskImages, base.mailAttachments, base.removableDrives});
    variants.push_back({base.depth, base.archives, !base.diskImages, base.mailAttachments, base.removableDrives});
    variants.push_back({base.depth, base.archives, base.diskImages, !base.mailAttachments, base.removableDrives});
    variants.push_back({base.depth, base.archives, base.diskImages, base.mailAttachments, !base.removableDrives});
    std::unordered_set<ThreatScanOptions> set(variants.begin(), variants.end());
    EXPECT_EQ(set.size(), variants.size());
    // A separately built equal value must also give the same hash, or the lookup would miss it.
    EXPECT_TRUE(set.count(ThreatScanOptions{ThreatDepth::balanced, true, false, true, false}));
}

}  // namespace
}  // namespace kiv
