/*
 * Lists, sums, ranks and groups the categories of a result through their indices. The grouping at
 * the end makes parts whose index lists can be passed to the other functions, together with the
 * same result. Sizes are either added up from the result on the spot or taken from a table that
 * the caller worked out once for many calls.
 */
#include "ScanFlowUI/ResultSections.h"

#include <algorithm>
#include <unordered_map>

namespace kiv {

std::vector<const ScanItem*> itemsOf(const ScanResult& result, const CategoryIndices& categories) {
    std::vector<const ScanItem*> out;
    // Counting first walks the groups but not the items, and lets the list be allocated once.
    out.reserve(itemCountOf(result, categories));
    for (auto c : categories)
        for (const auto& g : result.categories.at(c).groups)
            for (const auto& i : g.items) out.push_back(&i);
    return out;
}

std::size_t itemCountOf(const ScanResult& result, const CategoryIndices& categories) {
    std::size_t n = 0;
    for (auto c : categories)
        for (const auto& g : result.categories.at(c).groups) n += g.items.size();
    return n;
}

std::int64_t bytesOf(const ScanResult& result, const CategoryIndices& categories) {
    std::int64_t sum = 0;
    for (auto c : categories) sum += result.categories.at(c).bytes();
    return sum;
}

bool allEmpty(const ScanResult& result, const CategoryIndices& categories) {
    return std::all_of(categories.begin(), categories.end(),
                       [&](std::size_t c) { return result.categories.at(c).isEmpty(); });
}

std::int64_t bytesOf(const std::vector<std::int64_t>& sizes, const CategoryIndices& categories) {
    std::int64_t sum = 0;
    for (auto c : categories) sum += sizes.at(c);
    return sum;
}

// Entries for categories not named stay zero and are never read, since only named indices are
// ranked.
CategoryIndices ranked(const ScanResult& result, const CategoryIndices& categories) {
    // Each size summed once, not once per comparison.
    std::vector<std::int64_t> sizes(result.categories.size(), 0);
    for (auto c : categories) sizes.at(c) = result.categories[c].bytes();
    return ranked(result, sizes, categories);
}

CategoryIndices ranked(const ScanResult& result, const std::vector<std::int64_t>& sizes,
                       const CategoryIndices& categories) {
    CategoryIndices out;
    for (auto c : categories)
        if (!result.categories.at(c).isEmpty()) out.push_back(c);
    // Emptiness was decided above, so a category with items of zero bytes stays, at the end. Sizes
    // 5, 9, 9 for indices 0, 1, 2 give 1, 2, 0.
    std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return out;
}

bool hasSections(const ScanResult& result) {
    return std::any_of(result.categories.begin(), result.categories.end(),
                       [](const ScanCategory& c) { return c.section.has_value(); });
}

std::vector<SectionedCategories> sectioned(const ScanResult& result) {
    std::vector<SectionedCategories> parts;
    std::unordered_map<std::string, std::size_t> placeOf;
    for (std::size_t c = 0; c < result.categories.size(); ++c) {
        const auto& category = result.categories[c];
        ScanSection section = category.section
                                  ? *category.section
                                  : ScanSection{"category." + category.id, category.title, category.explanation};
        // The place offered is the one a new part is about to take; a known id keeps its old
        // place. Sections a, none, a give two parts, with categories 0 and 2 in the first and 1 in
        // the second.
        auto [it, isNew] = placeOf.try_emplace(section.id, parts.size());
        if (isNew) parts.push_back({std::move(section), {}});
        parts[it->second].categories.push_back(c);
    }
    return parts;
}

}  // namespace kiv
