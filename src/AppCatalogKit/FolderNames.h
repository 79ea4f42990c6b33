// Plain listings of a folder's entry names for the catalogue and the bundle reader.
#pragma once

#include <string>
#include <vector>

namespace kiv {

// The names in listing order, "." and ".." left out; empty when the folder cannot be read.
std::vector<std::string> folderNames(const std::string& folder);
// The same, sorted by code point after canonical normalisation, so both spellings of an
// accented name sort alike.
std::vector<std::string> sortedFolderNames(const std::string& folder);

}  // namespace kiv
