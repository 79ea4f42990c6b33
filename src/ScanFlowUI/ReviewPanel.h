// What the review panel decides without drawing: where its columns stand at a given width, the
// words of its header, columns and footer, the tick counts its rows and footer show, and the rows
// of the item column (group headers and the items that pass the search, in the chosen order).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/ScanResult.h"
#include "PlatformKit/NameOrder.h"
#include "ScanFlowUI/ItemIDSet.h"
#include "ScanFlowUI/ResultSections.h"
#include "ScanFlowUI/ReviewItems.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv {

namespace reviewLayout {

struct Metrics {
    double panelWidth = 0;  // the offered width less the trailing inset
    bool showsSections = false;  // three columns
    bool listsHeadings = false;  // section headings over the categories
    double sectionsWidth = 0;  // 0 without the sections column
    double categoriesWidth = 0;
    bool operator==(const Metrics&) const = default;
};

// For a screen `width` wide showing a result that has sections or not.
Metrics metrics(double width, bool hasSections);

}  // namespace reviewLayout

namespace reviewText {

// "on", "off", "mixed": how the screens name a tick state.
std::string_view stateName(TriState state);

// "Cleanup Review".
std::string title(Area area);
// "No Items Selected", "1 Item Selected", "3 Items Selected".
std::string selectionCount(std::size_t count);
// "1 item found, 2 MB in all.": every item of the result, locked ones too.
std::string areaNote(const ScanResult& result);
// The select button's word for a category's tick state: "All", "None", "Some".
std::string_view selectWord(TriState state);
std::string selectSpokenLabel(TriState state);
// "Size" or "Name"; any other title than "Name" is the size order.
std::string_view sortTitle(ReviewSortOrder order);
ReviewSortOrder sortOrder(std::string_view title);
// A group's header title: its own, or "Items" when it has none.
std::string groupTitle(const ScanGroup& group);
// "ticked", "not ticked", "partly ticked".
std::string_view stateValue(TriState state);
// A category row's tick tooltip: "All ticked", "Some ticked", nothing when nothing is ticked.
std::string_view categoryTickHelp(TriState state);
// Under the groups when none shows an item: the no-match sentence or "Nothing here.".
std::string emptyText(std::string_view query);

}  // namespace reviewText

namespace reviewColumns {

struct Header {
    std::string title;
    std::string note;
    bool operator==(const Header&) const = default;
};

// The index in the result of the focused category, if it names one.
std::optional<std::size_t> focusedIndex(const ScanResult& result, const std::optional<std::string>& focused);
// The section key of the focused category: its section's id, or "category." + its own id.
std::optional<std::string> selectedSectionKey(const ScanResult& result, const std::optional<std::string>& focused);
// What a click on a part focuses: its first non-empty category, else its first, else none.
std::optional<std::string> sectionFocus(const SectionedCategories& part, const ScanResult& result);

struct CategoryRow {
    std::optional<std::string> heading;  // a section heading (upper case) instead of a category
    std::size_t category = 0;            // index in the result
    bool operator==(const CategoryRow&) const = default;
};
// The category column's rows: in three columns the part of the focused category only (none
// without a focus); otherwise every part, each under its heading when `listsHeadings`.
std::vector<CategoryRow> categoryRows(const ScanResult& result, const std::vector<SectionedCategories>& parts,
                                      const std::optional<std::string>& focused, bool showsSections,
                                      bool listsHeadings);
Header categoryHeader(const ScanResult& result, Area area, const std::vector<SectionedCategories>& parts,
                      const std::optional<std::string>& focused, bool showsSections);

}  // namespace reviewColumns

// The tick counts the review reads: each group's and category's state, and the footer's count,
// total and administrator notice. A full count is one pass over the result; a single tick moves
// the counts by one item, so ticking in a long list costs nothing that grows with it.
class ReviewTally {
public:
    void recount(const ScanResult& result, const ItemIDSet& selection);
    // The same from the listed items' ticks, as ScanFlowModel::ticks gives them.
    void recount(const ScanResult& result, const Ticks& ticks);
    // `item` of group `g` of category `c` has just been ticked (or unticked); the count must be
    // of the same result.
    void ticked(std::size_t c, std::size_t g, const ScanItem& item, bool selected);

    TriState group(std::size_t c, std::size_t g) const;
    TriState category(std::size_t c) const;
    // The selected, unlocked items, as ScanFlowModel::selectedItems lists them.
    std::size_t count() const { return count_; }
    std::int64_t bytes() const;
    bool needsAdministrator() const { return administrator_ > 0; }

private:
    __extension__ typedef __int128 Wide;
    struct Counts {
        std::size_t unlocked = 0, ticked = 0;
        TriState state() const;
    };
    std::vector<std::vector<Counts>> groups_;
    std::vector<Counts> categories_;
    std::size_t count_ = 0;
    // Exact, so a tick taken back restores the total; shown within the 64-bit range.
    Wide bytes_ = 0;
    std::size_t administrator_ = 0;
};

struct ReviewRow {
    bool header = false;
    std::uint32_t group = 0;
    std::uint32_t item = 0;  // within the group; 0 for a header
    bool operator==(const ReviewRow&) const = default;
};

// The item column's rows for one category: per group with a visible item, its header (when the
// category has several groups or the group a title), then its visible items in the chosen order.
// Name keys are made once per result, category by category as first asked for.
class ReviewRows {
public:
    explicit ReviewRows(const platform::NameOrder& names) : names_(names) {}

    // Drops the name keys: call whenever the result changes.
    void resultChanged() { keys_.clear(); }
    void update(const ScanResult& result, std::optional<std::size_t> category, std::string_view query,
                ReviewSortOrder order);

    const std::vector<ReviewRow>& rows() const { return rows_; }
    // Whether any group shows an item; the empty text shows otherwise.
    bool anyVisible() const { return anyVisible_; }

private:
    // A category's name keys, item by item across its groups (group g's items from start[g]),
    // with each key's first sixteen bytes as two numbers, so most comparisons read no key at all.
    struct Keys {
        std::vector<std::size_t> start;
        std::vector<std::string> keys;
        std::vector<std::array<std::uint64_t, 2>> prefix;
    };
    const Keys& keys(const ScanCategory& category, std::size_t c);

    const platform::NameOrder& names_;
    std::map<std::size_t, Keys> keys_;
    std::vector<ReviewRow> rows_;
    bool anyVisible_ = false;
};

// Whether the query is found in the title or else in the path, both compared in canonical
// composition without case; the texts themselves are never changed.
class ItemSearch {
public:
    explicit ItemSearch(std::string_view query);
    bool matches(const ScanItem& item) const;

private:
    std::string folded_;
};

}  // namespace kiv
