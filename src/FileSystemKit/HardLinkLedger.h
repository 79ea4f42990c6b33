// Counts a hard-linked file once however many of its names a walk meets, from any number of
// walker threads at once. Files with a single name never touch the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "FileSystemKit/RawEntry.h"

namespace kiv {

class HardLinkLedger {
public:
    struct FileKey {
        FileKey(std::int64_t deviceID, std::uint64_t file) : device(deviceID), fileID(file) {}
        std::int64_t device;  // the whole Linux device number, as the reader gives it
        std::uint64_t fileID;
        bool operator==(const FileKey&) const = default;
    };

    HardLinkLedger() = default;
    HardLinkLedger(const HardLinkLedger&) = delete;
    HardLinkLedger& operator=(const HardLinkLedger&) = delete;

    // True for a file with fewer than two links, and for the first sighting of a linked one.
    bool firstSighting(const RawEntry& entry);

private:
    struct KeyHash {
        std::size_t operator()(const FileKey& k) const noexcept;
    };
    std::mutex lock_;
    std::unordered_set<FileKey, KeyHash> seen_;
};

}  // namespace kiv

template <>
struct std::hash<kiv::HardLinkLedger::FileKey> {
    std::size_t operator()(const kiv::HardLinkLedger::FileKey& k) const noexcept {
        return std::hash<std::uint64_t>{}(k.fileID * 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint64_t>(k.device));
    }
};
