// The "Downloads" category: what lies directly in the Downloads folder, one item per file or
// folder, grouped by the site or program it came from, largest group first and oldest item first.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "ClutterEngine/ClutterServices.h"

namespace kiv {

namespace downloads {
inline constexpr const char* ruleID = "files.downloads";
inline constexpr const char* categoryID = "downloads";
inline constexpr const char* title = "Downloads";
inline constexpr const char* symbol = "arrow.down.circle";
inline constexpr const char* explanation = "What is in your Downloads folder, by where it came from. Oldest first.";
inline constexpr const char* reason = "Something you downloaded. It goes to the Trash.";
inline constexpr const char* unknownSource = "Unknown source";
// The host of an address ("example.com" for "https://example.com/a"), or nothing when the text is
// no address with a host.
std::optional<std::string> host(const std::string& address);
}  // namespace downloads

// Where a download came from: the host of its first usable recorded address (without a leading
// "www."), else the program that fetched it, else "Unknown source". Never empty.
std::string downloadOrigin(const std::string& path);

// One group per origin, items oldest first (undated ones first of all), groups largest first.
std::vector<ScanGroup> downloadGroups(const std::map<std::string, std::vector<ScanItem>>& byOrigin);

// Blocking: measures every entry. No value when the folder cannot be listed or nothing is left.
std::optional<ScanCategory> downloadsCategory(const std::string& folder, const ScanContext& context,
                                              const ClutterServices& services);

}  // namespace kiv
