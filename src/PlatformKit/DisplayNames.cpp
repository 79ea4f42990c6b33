/*
 * Names a folder by the last component of its path; the fake looks in a map under a mutex first.
 */
#include "PlatformKit/DisplayNames.h"

#include "CleanerCore/ScanItem.h"

namespace kiv::platform {

std::string LinuxDisplayNames::displayName(const std::string& path) const { return lastPathComponent(path); }

void FakeDisplayNames::setName(const std::string& path, std::string name) {
    std::lock_guard guard(lock_);
    names_[path] = std::move(name);
}

std::string FakeDisplayNames::displayName(const std::string& path) const {
    std::lock_guard guard(lock_);
    auto it = names_.find(path);
    // A path that was never set is not an error and gets the same name as on Linux.
    return it != names_.end() ? it->second : lastPathComponent(path);
}

}  // namespace kiv::platform
