/*
 * Backs the fake metadata source with a map and a set keyed by the exact path text, both guarded
 * by one mutex so that setters and readers may run on different threads.
 */
#include "PlatformKit/FileMetadata.h"

namespace kiv::platform {

void FakeFileMetadataSource::setLastUsedDate(const std::string& path, Date date) {
    std::lock_guard g(lock_);
    lastUsed_[path] = date;
}

void FakeFileMetadataSource::setDataless(const std::string& path, bool dataless) {
    std::lock_guard g(lock_);
    // Repeating a mark or a clear changes nothing.
    if (dataless)
        dataless_.insert(path);
    else
        dataless_.erase(path);
}

std::optional<Date> FakeFileMetadataSource::lastUsedDate(const std::string& path) const {
    std::lock_guard g(lock_);
    auto it = lastUsed_.find(path);
    if (it == lastUsed_.end()) return std::nullopt;
    return it->second;
}

bool FakeFileMetadataSource::isDataless(const std::string& path) const {
    std::lock_guard g(lock_);
    return dataless_.count(path) != 0;
}

}  // namespace kiv::platform
