// The Smart Scan's words and the summary's logic: the start page per preset, the Trash questions,
// the five tiles worked out from the last scan's whole result and what the flow still holds, and
// the summary's measurements. The screens only draw what these give.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/ScanItem.h"
#include "ScanFlowUI/FlowScreen.h"
#include "ScanFlowUI/ScanFlowModel.h"
#include "SmartScanEngine/SmartScanEngine.h"
#include "SmartScanFeature/SmartScanFinding.h"
#include "SmartScanFeature/SmartScanModel.h"

namespace kiv {

namespace smartScanText {

inline constexpr std::string_view cleanTitle = "Clean";
inline constexpr std::string_view reviewAllTitle = "Review All";
inline constexpr std::string_view presetsLabel = "Which checks to run";
inline constexpr std::string_view summaryQuestion = "Empty the Trash too? What is in it cannot be put back.";

StartText start(SmartScanModel::Preset preset, int macOSMajorVersion);
// Whether the item empties a Trash, which cannot be undone.
bool emptiesTrash(const ScanItem& item);
// The review panel's question: none when no Trash item is among `items`.
std::optional<std::string> trashQuestion(const std::vector<ScanItem>& items);
// The summary's headline, before and after the summary is there.
std::string headline(bool hasSummary);

}  // namespace smartScanText

struct SummaryTile {
    struct Review {
        enum class Kind { reviewPanel, finding, area };
        Kind kind = Kind::area;
        std::optional<std::string> category;  // reviewPanel's focus
        SmartScanFinding finding = SmartScanFinding::leftovers;
        Area area = Area::speed;
        bool operator==(const Review&) const = default;
    };

    Area area = Area::cleanup;
    std::string label;
    std::string status;
    std::string sub;
    // The items the checkbox ticks, pointing into the flow's result; none: no checkbox.
    std::optional<std::vector<const ScanItem*>> items;
    std::optional<TriState> state;
    std::optional<Review> review;

    std::string accessibilityLabel() const { return label + ": " + status + " " + sub; }
    std::string checkboxLabel() const { return "Include " + label + " in Clean"; }
};

// "ticked", "not ticked" or "partly ticked".
std::string_view checkboxValue(TriState state);

// The five tiles: Cleanup, Protection, Speed, then Apps and Files; the first three are the first
// row. Which of the flow's items belong to the junk and leftovers tiles is worked out once per
// summary and flow result, as a tick changes neither; the tiles are then read from the selection.
class SummaryTiles {
public:
    SummaryTiles() = default;
    // Holds pointers into `flowResult`: make a new one when it or the summary changes.
    SummaryTiles(const std::optional<SmartScanResult>& summary, const ScanResult& flowResult);

    std::vector<SummaryTile> tiles(const std::optional<SmartScanResult>& summary, const ScanFlowModel& flow) const;
    // The same at once; valid until the flow's result changes.
    static std::vector<SummaryTile> make(const std::optional<SmartScanResult>& summary, const ScanFlowModel& flow) {
        return SummaryTiles(summary, flow.result()).tiles(summary, flow);
    }

    // What the checkbox of tile `index` ticks, as `tiles` gives it; none without a checkbox.
    const std::vector<const ScanItem*>* checkboxItems(std::size_t index) const;

private:
    std::vector<const ScanItem*> junk_, leftovers_;
};

struct SummaryLayout {
    double contentWidth = 0;  // W
    double tileHeight = 0;
    double headerHeight = 0;
    double firstRowTileWidth = 0;
    double secondRowTileWidth = 0;
    double headlineTop = 0;
    bool operator==(const SummaryLayout&) const = default;

    static SummaryLayout make(double width, double height);
};

}  // namespace kiv
