#include "FileSystemKit/HardLinkLedger.h"

namespace kiv {

std::size_t HardLinkLedger::KeyHash::operator()(const FileKey& k) const noexcept { return std::hash<FileKey>{}(k); }

bool HardLinkLedger::firstSighting(const RawEntry& entry) {
    if (entry.linkCount < 2) return true;
    std::lock_guard<std::mutex> g(lock_);
    return seen_.insert(FileKey(entry.device, entry.fileID)).second;
}

}  // namespace kiv
