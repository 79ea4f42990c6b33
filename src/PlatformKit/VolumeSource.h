// Where the list of mounted volumes and their facts come from: the kernel's mount table, statvfs,
// and the block devices in /sys. Handed to `Volumes`, so tests can feed fixture mount tables.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kiv::platform {

struct FileSystemStats {
    std::uint64_t fragmentSize = 0;  // the unit of the block counts
    std::uint64_t blocks = 0;
    std::uint64_t blocksFree = 0;
    std::uint64_t blocksAvailable = 0;  // free to an ordinary user
    bool readOnly = false;
    bool operator==(const FileSystemStats&) const = default;
};

struct BlockDeviceFacts {
    bool removable = false;      // removable medium (the whole disk's flag for a partition)
    bool onExternalBus = false;  // attached over USB, Thunderbolt or FireWire
    std::optional<std::string> label;
    bool operator==(const BlockDeviceFacts&) const = default;
};

class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // The text of /proc/self/mountinfo.
    virtual std::optional<std::string> mountTable() const = 0;
    virtual std::optional<FileSystemStats> fileSystemStats(const std::string& path) const = 0;
    // No value when the device number names no block device (tmpfs, overlay, network shares).
    virtual std::optional<BlockDeviceFacts> blockDevice(unsigned major, unsigned minor) const = 0;
};

class LinuxVolumeSource final : public VolumeSource {
public:
    std::optional<std::string> mountTable() const override;
    std::optional<FileSystemStats> fileSystemStats(const std::string& path) const override;
    std::optional<BlockDeviceFacts> blockDevice(unsigned major, unsigned minor) const override;
};

class FakeVolumeSource final : public VolumeSource {
public:
    void setMountTable(std::optional<std::string> table);
    void setStats(const std::string& path, FileSystemStats stats);
    void setBlockDevice(unsigned major, unsigned minor, BlockDeviceFacts facts);
    std::optional<std::string> mountTable() const override;
    std::optional<FileSystemStats> fileSystemStats(const std::string& path) const override;
    std::optional<BlockDeviceFacts> blockDevice(unsigned major, unsigned minor) const override;

private:
    mutable std::mutex lock_;
    std::optional<std::string> table_;
    std::map<std::string, FileSystemStats> stats_;
    std::map<std::pair<unsigned, unsigned>, BlockDeviceFacts> devices_;
};

}  // namespace kiv::platform
