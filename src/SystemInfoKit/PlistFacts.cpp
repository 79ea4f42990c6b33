// The facts that the system keeps in property lists: the disk tool's answer and the
// software-update service's recommendations.
#include "PlatformKit/PropertyList.h"
#include "SystemInfoKit/Uptime.h"

namespace kiv {

// Text that is no property list, a root that is not a dictionary, a missing key and any other
// status word all end as unknown. Case is folded for ASCII letters first, so "Verified" and
// "VERIFIED" read alike.
DiskHealth::Status DiskHealth::parse(const std::string& text) {
    auto plist = platform::parsePropertyList(text);
    if (!plist || !plist->dictionary()) return Status::unknown;
    const std::string* smart = plist->text("SMARTStatus");
    if (!smart) return Status::unknown;
    std::string lower = *smart;
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "verified") return Status::verified;
    if (lower == "failing") return Status::failing;
    return Status::unknown;
}

std::vector<MacUpdate> MacUpdates::recommended(const std::string& file) {
    std::vector<MacUpdate> updates;
    auto plist = platform::readPropertyList(file);
    if (!plist || !plist->dictionary()) return updates;
    const auto* list = plist->find("RecommendedUpdates");
    if (!list || !list->array()) return updates;
    // One entry that is not a dictionary voids the whole list. This pass runs before anything is
    // added, so the caller gets an empty result and not the entries that came before it.
    for (const auto& entry : *list->array())
        if (!entry.dictionary()) return updates;
    for (const auto& entry : *list->array()) {
        const std::string* name = entry.text("Display Name");
        // An entry without a name drops out alone; a missing version still leaves an update.
        if (!name) continue;
        const std::string* version = entry.text("Display Version");
        updates.push_back({*name, version ? std::optional<std::string>(*version) : std::nullopt});
    }
    return updates;
}

}  // namespace kiv
