// Small results for the tests: a category is its id and the sizes of its items, in one group, or
// in several when made by grouped().
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/ScanResult.h"

namespace kiv::test {

// The path doubles as the id, so it must be unique within a result. The title is the part after
// the last slash; without a slash rfind gives npos, adding 1 wraps to 0, and the whole path is
// taken.
inline ScanItem item(const std::string& path, std::int64_t bytes) {
    ScanItem i;
    i.id = i.path = path;
    i.title = path.substr(path.rfind('/') + 1);
    i.bytes = bytes;
    return i;
}

// Item paths are built from category id, group index and item index, which keeps them distinct. In
// grouped("B", {{4}, {5, 6}}) the item of 6 bytes is /B/1/1.
inline ScanCategory grouped(const std::string& id, std::vector<std::vector<std::int64_t>> groups,
                             std::optional<ScanSection> section = std::nullopt,
                             std::optional<Requirement> lock = std::nullopt) {
    ScanCategory c;
    c.id = id;
    c.title = "Title " + id;
    c.symbol = "symbol." + id;
    c.explanation = "About " + id;
    c.section = std::move(section);
    c.lock = lock;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        ScanGroup group{id + ".g" + std::to_string(g), "", std::nullopt, {}};
        for (std::size_t i = 0; i < groups[g].size(); ++i)
            group.items.push_back(item("/" + id + "/" + std::to_string(g) + "/" + std::to_string(i), groups[g][i]));
        c.groups.push_back(std::move(group));
    }
    return c;
}

// With no sizes this still makes one group, an empty one, whereas grouped() with no groups makes
// none.
inline ScanCategory category(const std::string& id, std::initializer_list<std::int64_t> sizes,
                             std::optional<ScanSection> section = std::nullopt) {
    return grouped(id, {std::vector<std::int64_t>(sizes)}, std::move(section));
}

// A locked category has no groups, so it adds no bytes or items.
inline ScanCategory locked(const std::string& id, Requirement r = Requirement::fullDiskAccess) {
    return grouped(id, {}, std::nullopt, r);
}

inline ScanSection section(const std::string& id, const std::string& title = "") {
    return {id, title.empty() ? "Section " + id : title, "Why " + id};
}

// The date is a default one, so equal categories give equal results.
inline ScanResult result(std::vector<ScanCategory> categories) { return {std::move(categories), Date{}}; }

}  // namespace kiv::test
