// The staging folder through which items that the root helper tool moves towards the Trash reach
// the user: shared by the tool, which stages into it, and the app, which moves on what it finds.
//
//   <home>/Library/Application Support/Kiv Tidewell/Moving to Trash   the user's, 0700
//       <holding folder>   a fresh random UUID text per staged item, 0700, handed to the user
//           <item>         the item under its own last path component
//
// A staged item is reported as "<holding folder>/<item>" in the result's stagedName.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kiv::TrashStagingLayout {

inline constexpr std::string_view relativeFolder = "Library/Application Support/Kiv Tidewell/Moving to Trash";

// The staging folder of a home folder (absolute, without a trailing slash).
std::string folder(std::string_view home);

std::string stagedName(std::string_view holdingFolder, std::string_view itemName);

// The holding folder and item names of a well-formed stagedName: exactly two pieces split at "/",
// both non-empty, neither "." nor "..". Absent otherwise, so an answer can never point outside the
// staging folder.
std::optional<std::pair<std::string, std::string>> splitStagedName(std::string_view stagedName);

// A fresh holding folder name: the upper-case text form of a random (version 4) UUID.
std::string newHoldingFolderName();

}  // namespace kiv::TrashStagingLayout
