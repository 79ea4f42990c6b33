// What must never be removed, whatever a rule, a scan or a request says: the system's folders, the
// standard folders of the home, data macOS and other apps cannot do without, Apple's app data,
// search and backup stores and app libraries. Answers work on path texts only, never on the disk.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "CleanerCore/Locations.h"
#include "CleanerCore/ScanItem.h"

namespace kiv {

class ProtectedPaths {
public:
    ProtectedPaths(const Locations& locations, std::vector<std::string> ownPaths = {},
                   std::vector<std::string> allowing = {});

    // The same paths with one more folder whose insides may be removed.
    ProtectedPaths allowing(std::string_view folder) const;

    // Why the path may not be removed; absent when nothing objects.
    std::optional<std::string> reason(std::string_view path) const;
    // In a place that is off limits altogether (the exact set is not consulted).
    bool isOffLimits(std::string_view path) const;
    bool isDeepEnough(std::string_view path, RemovalMethod method) const;
    int depth(std::string_view path) const;
    bool isTopLevelApp(std::string_view path) const;

    const std::set<std::string>& exact() const { return exact_; }
    const std::vector<std::string>& subtrees() const { return subtrees_; }
    const std::vector<std::string>& exceptions() const { return exceptions_; }
    const std::vector<std::string>& appleOwnedParents() const { return appleOwnedParents_; }
    const std::string& root() const { return root_; }
    const std::string& applicationsFolder() const { return applicationsFolder_; }
    const std::vector<std::string>& allowed() const { return allowed_; }
    // The home folder as the disk spells it.
    const std::string& home() const { return home_; }

    static constexpr std::string_view exactText = "This folder belongs to macOS or holds your own folders.";
    static constexpr std::string_view subtreeText = "macOS or another app keeps data here that it needs.";
    static constexpr std::string_view appleText = "This belongs to macOS or one of Apple's apps.";
    static constexpr std::string_view storeText = "macOS keeps this for search, backups or file versions.";
    static constexpr std::string_view libraryText = "A photo, music or backup library: remove it from its own app.";

private:
    // Steps after the exact set; `path` is already in NFC.
    std::optional<std::string_view> reasonBeyondExact(const std::string& path) const;

    std::set<std::string> exact_;
    std::vector<std::string> subtrees_;
    std::vector<std::string> exceptions_;
    std::vector<std::string> appleOwnedParents_;
    std::string root_;
    std::string applicationsFolder_;
    std::vector<std::string> allowed_;
    std::string home_;
};

}  // namespace kiv
