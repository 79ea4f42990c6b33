/*
 * Converts tool identifiers to their link names and back, through one name table and the matching
 * list of cases in the header.
 */
#include "MenuFeature/ToolID.h"

namespace kiv::tool {

namespace {
// Must keep the enum's order, since rawValue indexes it by the cast ToolID: smartScan is 0,
// cleanup 1.
constexpr std::array<std::string_view, 22> names = {
    "smartScan",  "cleanup", "malware",    "privacy", "freeMemory", "maintenance", "loginItems", "snapshots",
    "uninstaller", "leftovers", "installers", "updates", "largeFiles", "photos",    "storageMap", "cloud",
    "unsync",     "health",  "chat",       "screenCleaning", "emptyTrash", "history"};
}

std::string_view rawValue(ToolID t) { return names[static_cast<std::size_t>(t)]; }

std::optional<ToolID> fromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == raw) return allCases[i];
    return std::nullopt;
}

}  // namespace kiv::tool
