/*
 * Walks the tree of categories, groups and items to answer questions about the whole. Nothing is
 * cached: each call recomputes from the current items, so edits to the tree show at once but
 * repeated calls cost a full walk.
 */
#include "CleanerCore/ScanResult.h"

namespace kiv {

std::int64_t ScanGroup::bytes() const {
    std::int64_t sum = 0;
    for (const auto& i : items) sum += i.bytes;
    return sum;
}

std::vector<ScanItem> ScanCategory::items() const {
    std::vector<ScanItem> out;
    for (const auto& g : groups) out.insert(out.end(), g.items.begin(), g.items.end());
    return out;
}

std::int64_t ScanCategory::bytes() const {
    std::int64_t sum = 0;
    for (const auto& g : groups) sum += g.bytes();
    return sum;
}

// Groups without items do not count, so a category may have groups and still be empty.
bool ScanCategory::isEmpty() const {
    for (const auto& g : groups)
        if (!g.items.empty()) return false;
    return true;
}

std::vector<ScanItem> ScanResult::items() const {
    std::vector<ScanItem> out;
    for (const auto& c : categories)
        for (const auto& g : c.groups) out.insert(out.end(), g.items.begin(), g.items.end());
    return out;
}

std::int64_t ScanResult::bytes() const {
    std::int64_t sum = 0;
    for (const auto& c : categories) sum += c.bytes();
    return sum;
}

// Collects ids, not items; items with the same rule and path share an id and give one entry.
std::set<std::string> ScanResult::defaultSelection() const {
    std::set<std::string> ids;
    for (const auto& c : categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items)
                if (i.isSelectedByDefault()) ids.insert(i.id);
    return ids;
}

}  // namespace kiv
