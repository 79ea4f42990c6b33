// Counts a hard-linked file once however many of its names a walk meets, from any number of
// walker threads at once. Files with a single name never touch a lock; the others take the lock
// of their key's stripe, so that threads meeting different files seldom wait on each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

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
    static constexpr std::size_t stripeCount = 16;
    // Each stripe's keys in one open-addressed table (linear probing, at most half full): a walk
    // meets tens of thousands of linked files, and a node per key would be an allocation each.
    struct alignas(64) Stripe {
        std::mutex lock;
        std::vector<FileKey> slots;  // empty slots hold `vacant`
        std::size_t count = 0;
    };
    static std::size_t probe(const std::vector<FileKey>& slots, const FileKey& key, std::size_t hash);
    static bool insert(Stripe& stripe, const FileKey& key, std::size_t hash);
    Stripe stripes_[stripeCount];
};

}  // namespace kiv

template <>
struct std::hash<kiv::HardLinkLedger::FileKey> {
    std::size_t operator()(const kiv::HardLinkLedger::FileKey& k) const noexcept {
        return std::hash<std::uint64_t>{}(k.fileID * 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint64_t>(k.device));
    }
};
