// A scan's items grouped for review, with the totals and the default selection the screens use.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CleanerCore/ScanItem.h"

namespace kiv {

struct ScanSection {
    std::string id;
    std::string title;
    std::string explanation;
    bool operator==(const ScanSection&) const = default;
};

// The size is summed on demand and not stored, so it cannot disagree with the items.
struct ScanGroup {
    std::string id;
    std::string title;
    std::optional<std::string> subtitle;
    std::vector<ScanItem> items;

    std::int64_t bytes() const;
    bool operator==(const ScanGroup&) const = default;
};

struct ScanCategory {
    std::string id;
    std::string title;
    std::string symbol;
    std::string explanation;
    std::vector<ScanGroup> groups;
    std::optional<Requirement> lock;
    std::optional<ScanSection> section;

    // Returns copies in group order; changing them does not change the groups.
    std::vector<ScanItem> items() const;
    std::int64_t bytes() const;
    // Not the same as bytes() being 0: one item of zero bytes makes the category non-empty.
    bool isEmpty() const;
    bool operator==(const ScanCategory&) const = default;
};

// Equality includes finishedAt, so two scans with the same findings but different finish times are
// unequal.
struct ScanResult {
    std::vector<ScanCategory> categories;
    Date finishedAt;

    std::vector<ScanItem> items() const;
    std::int64_t bytes() const;
    std::set<std::string> defaultSelection() const;
    bool operator==(const ScanResult&) const = default;
};

}  // namespace kiv
