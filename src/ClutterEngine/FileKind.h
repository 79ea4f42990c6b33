// The eight kinds a large file is grouped by, told apart by the name's extension alone, and the
// folder extensions that make a folder a package rather than a place to look inside.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kiv {

enum class FileKind { videos, audio, images, archives, diskImages, documents, apps, other };

namespace fileKind {

inline constexpr std::array<FileKind, 8> allCases = {FileKind::videos,     FileKind::audio,     FileKind::images,
                                                     FileKind::archives,   FileKind::diskImages, FileKind::documents,
                                                     FileKind::apps,       FileKind::other};

std::string_view rawValue(FileKind k);
std::string_view title(FileKind k);
std::optional<FileKind> fromRawValue(std::string_view raw);
// The lower-case extensions of a kind; `other` has none, it takes everything else.
const std::set<std::string, std::less<>>& extensions(FileKind k);
// The kind of a path by the extension of its last component, compared without letter case.
FileKind of(std::string_view path);

}  // namespace fileKind

// The text after the last "." of the path's last component, lower-cased; empty when the name has
// no such dot, or only a leading one (".profile" has no extension).
std::string lowerCaseExtension(std::string_view path);

namespace packages {
// Folders never walked into: their insides belong to the app that made them.
const std::set<std::string, std::less<>>& packageExtensions();
// Those of them that are offered as one item, measured whole.
const std::set<std::string, std::less<>>& wholePackageExtensions();
}  // namespace packages

}  // namespace kiv
