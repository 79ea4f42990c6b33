// The tools a link, a menu command or the Tools screen can open by name. The raw values are the
// case names, which links carry.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kiv {

enum class ToolID {
    smartScan, cleanup, malware, privacy, freeMemory, maintenance, loginItems, snapshots, uninstaller, leftovers,
    installers, updates, largeFiles, photos, storageMap, cloud, unsync, health, chat, screenCleaning, emptyTrash,
    history,
};

namespace tool {
inline constexpr std::array<ToolID, 22> allCases = {
    ToolID::smartScan,   ToolID::cleanup,    ToolID::malware,   ToolID::privacy,        ToolID::freeMemory,
    ToolID::maintenance, ToolID::loginItems, ToolID::snapshots, ToolID::uninstaller,    ToolID::leftovers,
    ToolID::installers,  ToolID::updates,    ToolID::largeFiles, ToolID::photos,        ToolID::storageMap,
    ToolID::cloud,       ToolID::unsync,     ToolID::health,    ToolID::chat,           ToolID::screenCleaning,
    ToolID::emptyTrash,  ToolID::history};
std::string_view rawValue(ToolID t);
// Exactly one of the case names; anything else (other letter case included) gives none.
std::optional<ToolID> fromRawValue(std::string_view raw);
}  // namespace tool

}  // namespace kiv
