// What every read-only ability answers: a short text for a person and at most one step the person
// could take next in the app.
#pragma once

#include <optional>
#include <string>

#include "CleanerCore/ScanItem.h"

namespace kiv {

struct SuggestedAction {
    std::string title;
    std::string detail;
    Area area = Area::assistant;

    // The area's raw text, "|", then the title.
    std::string id() const;
    bool operator==(const SuggestedAction&) const = default;
};

struct AbilityAnswer {
    std::string text;  // lines joined by line feeds, none after the last
    std::optional<SuggestedAction> action;
    bool operator==(const AbilityAnswer&) const = default;
};

}  // namespace kiv

template <>
struct std::hash<kiv::SuggestedAction> {
    // Over the title, the detail and the area's raw text.
    std::size_t operator()(const kiv::SuggestedAction& a) const noexcept;
};
