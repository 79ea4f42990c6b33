/*
 * Derives a suggested action's id and hash; both use the area's raw text, and only the hash takes
 * in the detail.
 */
#include "AssistantKit/AbilityAnswer.h"

namespace kiv {

std::string SuggestedAction::id() const { return std::string(area::rawValue(area)) + "|" + title; }

}  // namespace kiv

std::size_t std::hash<kiv::SuggestedAction>::operator()(const kiv::SuggestedAction& a) const noexcept {
    std::hash<std::string_view> h;
    std::size_t seed = h(a.title);
    seed = seed * 1000003u ^ h(a.detail);
    return seed * 1000003u ^ h(kiv::area::rawValue(a.area));
}
