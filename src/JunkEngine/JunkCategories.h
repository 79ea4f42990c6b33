// The fixed vocabulary of the Cleanup area: sixteen junk categories and the four sections that group
// them on the review screen. Rule packs and the extra finders name a category by its id, and the
// ids of switched-off categories are stored in the user's settings, so an id never changes once
// shipped. Constant data, made on first use and shared by every thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/ScanResult.h"

namespace kiv {

struct JunkCategory {
    std::string id;
    std::string title;
    std::string symbol;
    std::string explanation;

    // Derived from the id alone, so a category a newer pack invents still lands in System Junk.
    const ScanSection& section() const;
    bool operator==(const JunkCategory&) const = default;
};

namespace JunkSections {
const ScanSection& system();
const ScanSection& ai();
const ScanSection& mail();
const ScanSection& trash();
// system, ai, mail, trash.
const std::vector<ScanSection>& all();
}  // namespace JunkSections

namespace JunkCategories {
// In table order, which is also the order of the categories in every junk scan result.
const std::vector<JunkCategory>& all();
// Exact, case-sensitive match of the id; nothing when no category has it.
const JunkCategory* category(std::string_view id);
}  // namespace JunkCategories

}  // namespace kiv

template <>
struct std::hash<kiv::JunkCategory> {
    std::size_t operator()(const kiv::JunkCategory& c) const noexcept {
        std::size_t h = 0;
        for (const std::string* field : {&c.id, &c.title, &c.symbol, &c.explanation})
            h = h * 1000003u ^ std::hash<std::string>()(*field);
        return h;
    }
};
