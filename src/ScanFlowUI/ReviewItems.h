// What the review panel decides about items without drawing them: the select choices of a
// category and what each does to the selection, the two orders of the item column, and the texts
// of one item row (note line, badges, size, spoken label, value and hint).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/ScanResult.h"
#include "PlatformKit/NameOrder.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv {

namespace selectChoice {
inline constexpr std::string_view all = "All";
inline constexpr std::string_view none = "None";
inline constexpr std::string_view recommended = "Recommended";
inline constexpr std::string_view allButOldest = "All but the oldest copy";
inline constexpr std::string_view allButBest = "All but the best photo";
}  // namespace selectChoice

// "All", "None", "Recommended", and the category's own "All but the first" choice where it has one.
std::vector<std::string> selectChoices(const ScanCategory& category);

// Applies a picked choice to the category's unlocked items only; any title other than the first
// three keeps all but the first item of every group.
void applySelectChoice(ScanFlowModel& model, const ScanCategory& category, std::string_view title);

enum class ReviewSortOrder { size, name };

// Stable: items that compare equal keep the order they came in.
void sortItems(std::vector<const ScanItem*>& items, ReviewSortOrder order, const platform::NameOrder& names);

struct ItemRowText {
    std::string title;
    // Shown only for an item whose owner runs, a locked item or a risky one.
    std::optional<std::string> note;
    bool showsWarning = false;  // the triangle, before the key
    bool showsAdministrator = false;
    std::string size;
    std::string iconPath;
    std::string spokenLabel;
    std::string spokenValue;
    std::string hint;
    std::string infoLabel;  // the information button's spoken label
    bool operator==(const ItemRowText&) const = default;
};

ItemRowText itemRowText(const ScanItem& item, bool isSelected);

}  // namespace kiv
