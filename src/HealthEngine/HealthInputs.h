// Every fact the health grade looks at, in one plain value: six read from the system at the moment
// of reading, five that the app knows and hands in. A report depends on this value alone, so any
// report can be rebuilt from hand-made inputs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/Shell.h"
#include "FileSystemKit/Volumes.h"
#include "PlatformKit/VolumeSource.h"
#include "SystemInfoKit/BatteryInfo.h"
#include "SystemInfoKit/MemoryInfo.h"
#include "SystemInfoKit/SystemSources.h"
#include "SystemInfoKit/Uptime.h"

namespace kiv {

// Where read() takes the system facts from; tests hand in fixture trees, a fake volume source, a
// stand-in for the disk tool and a fixed clock.
struct HealthSources {
    SystemSources system;
    std::string systemRoot = "/";  // holds the software-update preferences
    Shell::Runner tool = Shell::system;
    std::shared_ptr<const platform::VolumeSource> volumes;  // the running system's when none
    Clock clock = systemClock();
};

struct HealthInputs {
    std::optional<VolumeSpace> disk;
    std::optional<MemorySnapshot> memory;
    std::optional<BatteryReading> battery;
    DiskHealth::Status diskHealth = DiskHealth::Status::unknown;
    int uptimeDays = 0;
    std::vector<MacUpdate> macUpdates;
    std::optional<std::int64_t> threatsFound;
    std::optional<Date> lastThreatScan;
    bool hasFullDiskAccess = false;
    std::optional<Date> lastSmartScan;
    std::optional<std::int64_t> junkBytes;

    // Blocks while the disk tool runs (at most its time-out); never fails: a source that cannot be
    // read gives its empty value.
    static HealthInputs read(bool hasFullDiskAccess, std::optional<std::int64_t> threatsFound,
                             std::optional<Date> lastThreatScan, std::optional<Date> lastSmartScan,
                             std::optional<std::int64_t> junkBytes);
    static HealthInputs read(bool hasFullDiskAccess, std::optional<std::int64_t> threatsFound,
                             std::optional<Date> lastThreatScan, std::optional<Date> lastSmartScan,
                             std::optional<std::int64_t> junkBytes, const HealthSources& sources);

    bool operator==(const HealthInputs&) const = default;
};

}  // namespace kiv
