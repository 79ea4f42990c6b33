// The mounted volumes a user can see and how full each is. Nothing is cached: every call reads the
// mount table again. The overloads without a source read the running system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PlatformKit/VolumeSource.h"

namespace kiv {

struct VolumeSpace {
    std::int64_t total = 0;
    std::int64_t free = 0;       // free to the user right now
    std::int64_t available = 0;  // free plus what the system could purge (Linux purges nothing)

    VolumeSpace() = default;
    VolumeSpace(std::int64_t total_, std::int64_t free_, std::int64_t available_)
        : total(total_), free(free_), available(available_) {}
    std::int64_t purgeable() const;
    std::int64_t used() const;
    double usedFraction() const;
    bool operator==(const VolumeSpace&) const = default;
};

struct VolumeInfo {
    std::string path;  // mount point, "/" for the startup volume
    std::string name;  // the volume's label, else the last component of its path
    bool isInternal = false;
    bool isRemovable = false;
    bool isEjectable = false;
    bool isReadOnly = false;
    bool isRoot = false;
    std::optional<VolumeSpace> space;
    bool operator==(const VolumeInfo&) const = default;
};

namespace Volumes {

inline constexpr const char* defaultStartupDiskName = "Macintosh HD";

// In mount-table order, without pseudo file systems, memory file systems, system plumbing (/proc,
// /sys, /dev, /run, /boot, container layers) and bind mounts of subfolders.
std::vector<VolumeInfo> mounted();
std::vector<VolumeInfo> mounted(const platform::VolumeSource& source);

// Capacities of the volume that holds `path`; no value when they cannot be read.
std::optional<VolumeSpace> space(const std::string& path);
std::optional<VolumeSpace> space(const std::string& path, const platform::VolumeSource& source);

std::string startupDiskName();
std::string startupDiskName(const platform::VolumeSource& source);

}  // namespace Volumes

}  // namespace kiv

template <>
struct std::hash<kiv::VolumeSpace> {
    std::size_t operator()(const kiv::VolumeSpace& s) const noexcept;
};
template <>
struct std::hash<kiv::VolumeInfo> {
    std::size_t operator()(const kiv::VolumeInfo& v) const noexcept;
};
