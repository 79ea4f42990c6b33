/*
 * Computes what the review panel shows: column widths, labels, category rows, tick totals and item
 * rows. reviewColumns finds the focused category by its id and derives the part, rows and header
 * from it. ReviewTally is rebuilt by recount from a whole result and then adjusted one item at a
 * time by ticked, so its counts stay right only if each real change is reported once.
 * ReviewRows::update filters and sorts one category's items, keeping collation keys by category
 * index. Rows and tallies refer to categories and groups by index, so they belong to the result
 * they were made from.
 */
#include "ScanFlowUI/ReviewPanel.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <thread>

#include "CleanerCore/Bytes.h"
#include "CleanerCore/Unicode.h"
#include "DesignSystem/Layout.h"

namespace kiv {

namespace reviewLayout {

// Sections get their own column only from a panel width of 980 on; below that they become headings
// in the category list, so the two flags are never both true. At 980 the category column gets
// 352.8, unless Layout::panelCategoriesWidth is smaller.
Metrics metrics(double width, bool hasSections) {
    Metrics m;
    m.panelWidth = width - Layout::panelTrailingInset;
    m.showsSections = m.panelWidth >= 980 && hasSections;
    m.listsHeadings = !m.showsSections && hasSections;
    m.sectionsWidth = m.showsSections ? Layout::panelSectionsWidth : 0;
    m.categoriesWidth = std::min(m.panelWidth * 0.36, Layout::panelCategoriesWidth);
    return m;
}

}  // namespace reviewLayout

namespace reviewText {

std::string_view stateName(TriState state) {
    switch (state) {
        case TriState::on: return "on";
        case TriState::off: return "off";
        case TriState::mixed: return "mixed";
    }
    return "off";
}

std::string title(Area area) { return std::string(area::title(area)) + " Review"; }

std::string selectionCount(std::size_t count) {
    if (count == 0) return "No Items Selected";
    return std::to_string(count) + " Item" + (count == 1 ? "" : "s") + " Selected";
}

std::string areaNote(const ScanResult& result) {
    std::size_t items = 0;
    for (const auto& c : result.categories)
        for (const auto& g : c.groups) items += g.items.size();
    return std::to_string(items) + " item" + (items == 1 ? "" : "s") + " found, " + Bytes::string(result.bytes()) +
           " in all.";
}

std::string_view selectWord(TriState state) {
    switch (state) {
        case TriState::on: return "All";
        case TriState::off: return "None";
        case TriState::mixed: return "Some";
    }
    return "None";
}

std::string selectSpokenLabel(TriState state) { return "Select, " + std::string(selectWord(state)) + " ticked"; }

std::string_view sortTitle(ReviewSortOrder order) { return order == ReviewSortOrder::name ? "Name" : "Size"; }
// Any title other than "Name" falls back to size order, so this undoes sortTitle for both orders.
ReviewSortOrder sortOrder(std::string_view title) { return title == "Name" ? ReviewSortOrder::name : ReviewSortOrder::size; }

std::string groupTitle(const ScanGroup& group) { return group.title.empty() ? "Items" : group.title; }

std::string_view stateValue(TriState state) {
    switch (state) {
        case TriState::on: return "ticked";
        case TriState::off: return "not ticked";
        case TriState::mixed: return "partly ticked";
    }
    return "not ticked";
}

std::string_view categoryTickHelp(TriState state) {
    switch (state) {
        case TriState::on: return "All ticked";
        case TriState::mixed: return "Some ticked";
        case TriState::off: return "";
    }
    return "";
}

std::string emptyText(std::string_view query) {
    if (query.empty()) return "Nothing here.";
    return "No item matches \u201C" + std::string(query) + "\u201D.";
}

}  // namespace reviewText

namespace reviewColumns {

std::optional<std::size_t> focusedIndex(const ScanResult& result, const std::optional<std::string>& focused) {
    if (!focused) return std::nullopt;
    for (std::size_t c = 0; c < result.categories.size(); ++c)
        if (result.categories[c].id == *focused) return c;
    return std::nullopt;
}

// A category without a section gets a key made from its own id: "photos.similar" gives
// "category.photos.similar". There is no key when the focused id is absent from the result.
std::optional<std::string> selectedSectionKey(const ScanResult& result, const std::optional<std::string>& focused) {
    const auto c = focusedIndex(result, focused);
    if (!c) return std::nullopt;
    const auto& category = result.categories[*c];
    return category.section ? category.section->id : "category." + category.id;
}

// Prefers the first category that is not empty, so choosing a part does not land on an empty list
// while another has items; if all are empty, the first one is taken.
std::optional<std::string> sectionFocus(const SectionedCategories& part, const ScanResult& result) {
    if (part.categories.empty()) return std::nullopt;
    for (auto c : part.categories)
        if (!result.categories.at(c).isEmpty()) return result.categories[c].id;
    return result.categories.at(part.categories.front()).id;
}

namespace {
bool holds(const SectionedCategories& part, std::optional<std::size_t> category) {
    return category && std::find(part.categories.begin(), part.categories.end(), *category) != part.categories.end();
}
}  // namespace

// With a sections column, only parts holding the focused category are listed, so no focus means no
// rows. Heading rows carry a title and a filler index of 0; the title is what tells them from a
// row for category 0.
std::vector<CategoryRow> categoryRows(const ScanResult& result, const std::vector<SectionedCategories>& parts,
                                      const std::optional<std::string>& focused, bool showsSections,
                                      bool listsHeadings) {
    const auto focus = focusedIndex(result, focused);
    std::vector<CategoryRow> rows;
    for (const auto& part : parts) {
        if (showsSections && !holds(part, focus)) continue;
        if (listsHeadings) rows.push_back({part.section.title, 0});
        for (auto c : part.categories) rows.push_back({std::nullopt, c});
    }
    return rows;
}

Header categoryHeader(const ScanResult& result, Area area, const std::vector<SectionedCategories>& parts,
                      const std::optional<std::string>& focused, bool showsSections) {
    if (showsSections) {
        const auto focus = focusedIndex(result, focused);
        for (const auto& part : parts)
            if (holds(part, focus)) return {part.section.title, part.section.explanation};
    }
    return {std::string(area::title(area)), reviewText::areaNote(result)};
}

}  // namespace reviewColumns

// MARK: Tally

TriState ReviewTally::Counts::state() const {
    // Tested first so that a group with no unlocked items, where ticked and unlocked are both 0,
    // comes out off rather than on.
    if (ticked == 0) return TriState::off;
    return ticked == unlocked ? TriState::on : TriState::mixed;
}

void ReviewTally::recount(const ScanResult& result, const ItemIDSet& selection) {
    recount(result, ticksOf(result, selection));
}

void ReviewTally::recount(const ScanResult& result, const Ticks& ticks) {
    groups_.assign(result.categories.size(), {});
    categories_.assign(result.categories.size(), {});
    count_ = 0;
    bytes_ = 0;
    administrator_ = 0;
    std::size_t p = 0;
    for (std::size_t c = 0; c < result.categories.size(); ++c) {
        const auto& category = result.categories[c];
        groups_[c].resize(category.groups.size());
        for (std::size_t g = 0; g < category.groups.size(); ++g) {
            Counts& counts = groups_[c][g];
            for (const ScanItem& i : category.groups[g].items) {
                const bool ticked = p < ticks.size() && ticks[p];
                // Advances for locked items too, before they are skipped; otherwise every later
                // item would read the wrong tick.
                ++p;
                if (i.isLocked()) continue;
                ++counts.unlocked;
                if (!ticked) continue;
                ++counts.ticked;
                bytes_ += i.bytes;
                administrator_ += i.privilege == Privilege::admin;
            }
            categories_[c].unlocked += counts.unlocked;
            categories_[c].ticked += counts.ticked;
            count_ += counts.ticked;
        }
    }
}

// Applies one change without a recount. It cannot see the earlier state, so reporting the same
// tick twice counts it twice. Locked items change nothing, in line with recount, which leaves them
// out, and neither do indexes out of range.
void ReviewTally::ticked(std::size_t c, std::size_t g, const ScanItem& item, bool selected) {
    if (item.isLocked() || c >= groups_.size() || g >= groups_[c].size()) return;
    const int by = selected ? 1 : -1;
    groups_[c][g].ticked += by;
    categories_[c].ticked += by;
    count_ += by;
    // The running sum is kept in Wide and limited only when bytes() reads it, so unticking takes
    // off exactly what ticking added.
    bytes_ += by * static_cast<Wide>(item.bytes);
    if (item.privilege == Privilege::admin) administrator_ += by;
}

TriState ReviewTally::group(std::size_t c, std::size_t g) const {
    if (c >= groups_.size() || g >= groups_[c].size()) return TriState::off;
    return groups_[c][g].state();
}

TriState ReviewTally::category(std::size_t c) const {
    return c < categories_.size() ? categories_[c].state() : TriState::off;
}

std::int64_t ReviewTally::bytes() const {
    constexpr auto most = std::numeric_limits<std::int64_t>::max(), least = std::numeric_limits<std::int64_t>::min();
    return bytes_ > most ? most : bytes_ < least ? least : static_cast<std::int64_t>(bytes_);
}

// MARK: Rows

ItemSearch::ItemSearch(std::string_view query) : folded_(Unicode::lowercased(Unicode::nfc(query))) {}

// An item matches when its title or its path contains the folded query; an empty query matches
// everything.
bool ItemSearch::matches(const ScanItem& item) const {
    if (folded_.empty()) return true;
    auto has = [&](const std::string& text) {
        // Most names are ASCII, which needs neither a composed form nor a copy to compare.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        if (ascii) {
            // Lowers A to Z while comparing, as folded_ is already lowercase. A query with
            // non-ASCII characters finds nothing here, since the text has none.
            const auto at = std::search(text.begin(), text.end(), folded_.begin(), folded_.end(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b;
            });
            return at != text.end();
        }
        return Unicode::lowercased(Unicode::nfc(text)).find(folded_) != std::string::npos;
    };
    return has(item.title) || has(item.path);
}

// Builds the sort keys on the first request for c and afterwards returns the stored ones without
// looking at the category, so they hold only while its groups and titles stay the same.
const ReviewRows::Keys& ReviewRows::keys(const ScanCategory& category, std::size_t c) {
    auto [it, isNew] = keys_.try_emplace(c);
    Keys& k = it->second;
    if (!isNew) return k;
    std::vector<const std::string*> titles;
    for (const auto& g : category.groups) {
        // The keys of all groups lie in one flat list and start[g] is where group g begins: groups
        // of 3 and 2 items start at 0 and 3.
        k.start.push_back(titles.size());
        for (const auto& i : g.items) titles.push_back(&i.title);
    }
    k.keys.resize(titles.size());
    k.prefix.resize(titles.size());
    // The collator's keys cost most of a first name order: a long list shares them out among the
    // processors. The collator is only read, which ICU allows from many threads.
    auto make = [&](std::size_t from, std::size_t to) {
        for (std::size_t n = from; n < to; ++n) {
            k.keys[n] = names_.sortKey(*titles[n]);
            for (std::size_t half = 0; half < 2; ++half) {
                std::uint64_t p = 0;
                // Packs the first 16 key bytes into two numbers, earliest byte highest, so that
                // comparing the numbers orders like comparing the bytes. A key of the two bytes 41
                // 42 (hex) gives 4142000000000000 and 0.
                for (std::size_t b = 8 * half; b < 8 * half + 8; ++b)
                    p = p << 8 | (b < k.keys[n].size() ? static_cast<unsigned char>(k.keys[n][b]) : 0);
                k.prefix[n][half] = p;
            }
        }
    };
    constexpr std::size_t perThread = 16'384;
    // With two or more processors, 40,000 titles give 40,000 / 16,384 = 2 threads of 20,000 titles
    // each. hardware_concurrency may return 0, hence the maximum with 1.
    const std::size_t threads =
        std::clamp<std::size_t>(titles.size() / perThread, 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    const std::size_t share = (titles.size() + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(make, std::min(t * share, titles.size()), std::min((t + 1) * share, titles.size()));
    // This thread does the first share. The shares do not overlap and the vectors already have
    // their final size, so no lock is needed; the joins must come before the return because the
    // helpers use the local titles.
    make(0, std::min(share, titles.size()));
    for (auto& h : helpers) h.join();
    return k;
}

void ReviewRows::update(const ScanResult& result, std::optional<std::size_t> category, std::string_view query,
                        ReviewSortOrder order) {
    rows_.clear();
    anyVisible_ = false;
    if (!category || *category >= result.categories.size()) return;
    const ScanCategory& cat = result.categories[*category];
    // A locked category lists nothing, and anyVisible_ stays false as it does without a category.
    if (cat.lock) return;
    const ItemSearch search(query);
    const Keys* keys = order == ReviewSortOrder::name ? &this->keys(cat, *category) : nullptr;
    std::vector<std::uint32_t> visible;
    struct Named {
        std::array<std::uint64_t, 2> prefix;
        std::uint32_t item;
    };
    std::vector<Named> named;
    for (std::size_t g = 0; g < cat.groups.size(); ++g) {
        const auto& items = cat.groups[g].items;
        visible.clear();
        for (std::uint32_t i = 0; i < items.size(); ++i)
            if (search.matches(items[i])) visible.push_back(i);
        if (visible.empty()) continue;
        if (order == ReviewSortOrder::size) {
            std::stable_sort(visible.begin(), visible.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return items[a].bytes > items[b].bytes; });
        } else {
            // The prefix travels with the index, so the sort mostly stays in one array; equal
            // names keep their order through the index, which ascends as they came.
            const std::size_t base = keys->start[g];
            named.clear();
            for (auto i : visible) named.push_back({keys->prefix[base + i], i});
            std::sort(named.begin(), named.end(), [&](const Named& a, const Named& b) {
                if (a.prefix != b.prefix) return a.prefix < b.prefix;
                // Different keys can share their first 16 bytes, so the full keys decide before
                // the index does.
                const int c = keys->keys[base + a.item].compare(keys->keys[base + b.item]);
                return c != 0 ? c < 0 : a.item < b.item;
            });
            for (std::size_t n = 0; n < named.size(); ++n) visible[n] = named[n].item;
        }
        anyVisible_ = true;
        const auto group = static_cast<std::uint32_t>(g);
        // A lone untitled group gets no heading row; groups without a match were skipped above.
        if (cat.groups.size() > 1 || !cat.groups[g].title.empty()) rows_.push_back({true, group, 0});
        for (auto i : visible) rows_.push_back({false, group, i});
    }
}

}  // namespace kiv
