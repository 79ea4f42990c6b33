// The "Large and old files" category: every collected file and package of at least the large-file
// size, each hard-linked file once, grouped by kind and largest first. Age never decides whether
// a file is listed; an old one only says since when it has not been opened.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "ClutterEngine/ClutterServices.h"
#include "ClutterEngine/HomeFilesVisitor.h"

namespace kiv {

namespace largeFiles {
inline constexpr const char* ruleID = "files.large";
inline constexpr const char* categoryID = "large";
inline constexpr const char* title = "Large and old files";
inline constexpr const char* symbol = "doc.badge.ellipsis";
inline constexpr const char* ownFileReason = "Your file. It goes to the Trash, so you can put it back.";
// Why removing it frees less than its size says.
std::string sharedSpaceReason(std::int64_t freedBytes);
// "~" for the home itself, "~/Documents" below it; other folders as they are.
std::string folderFromHome(const std::string& folder, const std::string& home);
// The path without its last component ("/" for a file at the root).
std::string parentFolder(const std::string& path);
}  // namespace largeFiles

// Blocking: reads each candidate's facts and measures each package in full. `home` is the home
// folder's canonical path. No value when nothing is left to list.
std::optional<ScanCategory> largeCategory(const std::vector<FoundFile>& files, const std::vector<FoundPackage>& packages,
                                          const ScanPreferences& preferences, const std::string& home,
                                          const ScanContext& context, const ClutterServices& services);

}  // namespace kiv
