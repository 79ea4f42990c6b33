// Sorts a path on the storage map into one of seven kinds of content (for tile colours, filters and
// totals per kind), or into none. A pure function of the path and the home folder: the disk is
// never looked at.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kiv {

enum class FolderKind { apps, documents, media, downloads, developer, caches, cloud };

namespace folderkind {

inline constexpr std::array<FolderKind, 7> allCases = {FolderKind::apps,      FolderKind::documents,
                                                       FolderKind::media,     FolderKind::downloads,
                                                       FolderKind::developer, FolderKind::caches,
                                                       FolderKind::cloud};

std::string_view rawValue(FolderKind k);
inline std::string_view id(FolderKind k) { return rawValue(k); }
std::string_view title(FolderKind k);
std::string_view symbol(FolderKind k);
std::optional<FolderKind> fromRawValue(std::string_view raw);

// `home` without a trailing "/". Folder tests compare the path exactly, case included; the name and
// extension tests use the lower-cased last component.
std::optional<FolderKind> of(std::string_view path, std::string_view home);

}  // namespace folderkind
}  // namespace kiv
