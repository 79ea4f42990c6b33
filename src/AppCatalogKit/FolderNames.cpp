#include "AppCatalogKit/FolderNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "CleanerCore/Unicode.h"
#include "FileSystemKit/BulkReader.h"

namespace kiv {

std::vector<std::string> folderNames(const std::string& folder) {
    // A link to a folder is listed as the folder: callers decide which links to enter.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<std::string> names;
    const std::int32_t error = readNames(fd, names);
    ::close(fd);
    // A listing cut short by an error is no listing.
    if (error != 0) return {};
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
