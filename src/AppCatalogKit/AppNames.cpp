/*
 * Resolves a bundle identifier to the first path the lookup offers outside a Trash, and to a name
 * by stripping that path to its last component without extension: /Applications/Foo.app gives Foo.
 * name() tries its map first and calls appURL() on a miss; the lock guards only the map.
 */
#include "AppCatalogKit/AppNames.h"

#include "CleanerCore/OwnTrashMoves.h"
#include "CleanerCore/ScanItem.h"

namespace kiv {

AppNames::AppNames(std::shared_ptr<const platform::AppLookup> lookup) : lookup_(std::move(lookup)) {}

std::optional<std::string> AppNames::appURL(const std::string& bundleID) const {
    // The slashes are part of the match, so a folder called .Trash-old does not count as a Trash.
    for (const std::string& path : lookup_->applicationPaths(bundleID))
        if (path.find("/.Trash/") == std::string::npos && path.find("/.Trashes/") == std::string::npos) return path;
    return std::nullopt;
}

std::optional<std::string> AppNames::name(const std::string& bundleID) {
    if (bundleID.find('.') == std::string::npos) return std::nullopt;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (auto it = names_.find(bundleID); it != names_.end()) {
            if (it->second.empty()) return std::nullopt;
            return it->second;
        }
    }
    // Asked without the lock: the lookup may be slow, and two callers storing the same answer is fine.
    std::string found;
    if (auto path = appURL(bundleID)) found = deletingPathExtension(lastPathComponent(*path));
    {
        std::lock_guard<std::mutex> g(lock_);
        names_[bundleID] = found;
    }
    if (found.empty()) return std::nullopt;
    return found;
}

}  // namespace kiv
