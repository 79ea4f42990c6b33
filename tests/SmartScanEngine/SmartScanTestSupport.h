// Scan results made by hand for the Smart Scan's tests, and a short text of their shape to compare.
#pragma once

#include <string>
#include <vector>

#include "SmartScanEngine/SmartScanEngine.h"

namespace kiv::test {

// The default of ten bytes is what the expected totals in the scan tests are built on, so changing
// it changes their byte counts.
inline ScanItem itemAt(const std::string& path, std::int64_t bytes = 10) {
    return ScanItem(path, std::nullopt, std::nullopt, bytes, SafetyLevel::safe, RemovalMethod::delete_, Privilege::user,
                    "test.rule", "/anchor", "why");
}

inline ScanGroup group(const std::string& id, const std::vector<std::string>& paths) {
    ScanGroup g{id, id, std::nullopt, {}};
    for (const auto& p : paths) g.items.push_back(itemAt(p));
    return g;
}

inline ScanCategory category(const std::string& id, std::vector<ScanGroup> groups) {
    return ScanCategory{id, "Title of " + id, "symbol", "explained", std::move(groups), std::nullopt, std::nullopt};
}

inline ScanResult result(std::vector<ScanCategory> categories, Date at = dateFromSeconds(1'800'000'000)) {
    return ScanResult{std::move(categories), at};
}

// "c[g(/a /b) h()] d[]", or "nil".
inline std::string shape(const std::optional<ScanResult>& r) {
    // A part that did not run gives "nil", while a result without categories gives an empty
    // string, so a comparison can tell them apart.
    if (!r) return "nil";
    std::string out;
    for (const auto& c : r->categories) {
        if (!out.empty()) out += " ";
        out += c.id + "[";
        for (size_t g = 0; g < c.groups.size(); ++g) {
            // The separator goes before every entry but the first, so no blank trails. A group
            // without items still shows, as "h()".
            out += (g ? " " : "") + c.groups[g].id + "(";
            for (size_t i = 0; i < c.groups[g].items.size(); ++i) out += (i ? " " : "") + c.groups[g].items[i].path;
            out += ")";
        }
        out += "]";
    }
    return out;
}

}  // namespace kiv::test
