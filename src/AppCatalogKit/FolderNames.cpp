#include "AppCatalogKit/FolderNames.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "CleanerCore/Unicode.h"

namespace kiv {

std::vector<std::string> folderNames(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return {};
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(dir.get());
        if (!e) break;
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // A listing cut short by an error is no listing.
    if (errno != 0) return {};
    return names;
}

std::vector<std::string> sortedFolderNames(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> keyed;
    for (std::string& name : folderNames(folder)) keyed.emplace_back(Unicode::nfc(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> names;
    names.reserve(keyed.size());
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
    return names;
}

}  // namespace kiv
