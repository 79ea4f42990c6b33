// A result shown part by part: categories filed under their section, and a part made for each
// category that has none. Parts name their categories by index into the result, so grouping a
// result of a million items copies none of them; every member that reads items takes the result
// the part was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CleanerCore/ScanResult.h"

namespace kiv {

// Places in ScanResult::categories, in the order shown.
using CategoryIndices = std::vector<std::size_t>;

// The items of the named categories, category by category and group by group, as pointers into
// `result`; they stay valid while the result is unchanged.
std::vector<const ScanItem*> itemsOf(const ScanResult& result, const CategoryIndices& categories);
std::size_t itemCountOf(const ScanResult& result, const CategoryIndices& categories);
std::int64_t bytesOf(const ScanResult& result, const CategoryIndices& categories);
// The same, from each category's size worked out once (`sizes[c]`, for every index of the result).
std::int64_t bytesOf(const std::vector<std::int64_t>& sizes, const CategoryIndices& categories);
// True when no named category holds an item, and for none at all.
bool allEmpty(const ScanResult& result, const CategoryIndices& categories);
// The non-empty ones among `categories`, largest first; equal sizes keep their order.
CategoryIndices ranked(const ScanResult& result, const CategoryIndices& categories);
CategoryIndices ranked(const ScanResult& result, const std::vector<std::int64_t>& sizes,
                       const CategoryIndices& categories);

struct SectionedCategories {
    ScanSection section;
    CategoryIndices categories;

    const std::string& id() const { return section.id; }
    std::int64_t bytes(const ScanResult& result) const { return bytesOf(result, categories); }
    std::vector<const ScanItem*> items(const ScanResult& result) const { return itemsOf(result, categories); }
    bool isEmpty(const ScanResult& result) const { return allEmpty(result, categories); }
    // Parts of one result are equal when their sections and their categories are.
    bool operator==(const SectionedCategories&) const = default;
};

// Whether any category names a section; false for a result without categories.
bool hasSections(const ScanResult& result);
// One part per section id in order of first appearance, each keeping the section texts met first;
// a category without a section gets a part of its own, "category." + its id. Nothing is dropped.
std::vector<SectionedCategories> sectioned(const ScanResult& result);

}  // namespace kiv
