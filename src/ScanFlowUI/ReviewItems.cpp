/*
 * Decides how the review list's items are ticked, ordered and worded. selectChoices offers titles
 * that applySelectChoice takes back as plain text, so both must use the same selectChoice
 * constants. Selection changes go through the model; sorting only reorders pointers, and a row's
 * texts are built from one item and its tick.
 */
#include "ScanFlowUI/ReviewItems.h"

#include <algorithm>

#include "CleanerCore/Bytes.h"

namespace kiv {

std::vector<std::string> selectChoices(const ScanCategory& category) {
    std::vector<std::string> choices{std::string(selectChoice::all), std::string(selectChoice::none),
                                     std::string(selectChoice::recommended)};
    if (category.id == "duplicates") choices.emplace_back(selectChoice::allButOldest);
    if (category.id == "photos.similar") choices.emplace_back(selectChoice::allButBest);
    return choices;
}

void applySelectChoice(ScanFlowModel& model, const ScanCategory& category, std::string_view title) {
    const bool all = title == selectChoice::all, none = title == selectChoice::none;
    if (!all && !none && title != selectChoice::recommended) {
        // Duplicate sets list the oldest copy first, similar photos the best one.
        model.selectAllButFirst(category);
        return;
    }
    model.changeSelection([&](ItemIDSet& selection) {
        // Becomes true once an insert or erase returns true; |= does not short-circuit, so the
        // loop still handles every unlocked item. "Recommended" also unticks items that are not
        // selected by default.
        bool changed = false;
        for (const auto& g : category.groups)
            for (const auto& i : g.items) {
                if (i.isLocked()) continue;
                const bool tick = all || (!none && i.isSelectedByDefault());
                changed |= tick ? selection.insert(i.id) : selection.erase(i.id);
            }
        return changed;
    });
}

void sortItems(std::vector<const ScanItem*>& items, ReviewSortOrder order, const platform::NameOrder& names) {
    if (order == ReviewSortOrder::size) {
        // Largest first, while the name order below is ascending.
        std::stable_sort(items.begin(), items.end(), [](const ScanItem* a, const ScanItem* b) { return a->bytes > b->bytes; });
    } else {
        std::stable_sort(items.begin(), items.end(),
                         [&](const ScanItem* a, const ScanItem* b) { return names.compare(a->title, b->title) < 0; });
    }
}

ItemRowText itemRowText(const ScanItem& item, bool isSelected) {
    ItemRowText row;
    row.title = item.title;
    row.showsWarning = item.safety == SafetyLevel::risky;
    row.showsAdministrator = item.privilege == Privilege::admin;
    // The subtitle serves as the note where there is one, otherwise the reason; other items leave
    // the note unset.
    if (item.flags.contains(ItemFlags::ownerRunning) || item.isLocked() || row.showsWarning)
        row.note = item.subtitle.value_or(item.reason);
    row.size = Bytes::string(item.bytes);
    row.iconPath = item.iconPath.value_or(item.path);
    row.spokenLabel = item.title + ", " + row.size;
    if (row.showsWarning) row.spokenLabel += ", warning";
    if (row.showsAdministrator) row.spokenLabel += ", needs an administrator password";
    // Locked wins over the tick, so a locked item is spoken as locked even when isSelected is
    // true.
    row.spokenValue = item.isLocked() ? "locked" : isSelected ? "ticked" : "not ticked";
    row.hint = item.reason;
    row.infoLabel = "Why " + item.title + " is listed";
    return row;
}

}  // namespace kiv
