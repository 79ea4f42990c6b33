// How physical memory is divided right now, and which applications hold the most of it, each
// counted with all of its processes. Read afresh on every call; never fails, never logs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SystemInfoKit/SystemSources.h"

namespace kiv {

enum class MemoryPressure : int { normal = 1, warning = 2, critical = 4 };
std::optional<MemoryPressure> memoryPressureFromRawValue(int raw);
const char* title(MemoryPressure pressure);

struct MemorySnapshot {
    std::int64_t total = 0;
    std::int64_t appMemory = 0;
    std::int64_t wired = 0;
    std::int64_t compressed = 0;
    std::int64_t cachedFiles = 0;
    std::int64_t swapUsed = 0;
    std::int64_t swapTotal = 0;
    MemoryPressure pressure = MemoryPressure::normal;

    std::int64_t used() const;       // appMemory + wired + compressed
    std::int64_t available() const;  // total - used, never below 0; cached files count as available
    double usedFraction() const;
    bool operator==(const MemorySnapshot&) const = default;
};

struct AppMemoryUse {
    std::string name;
    std::optional<std::string> bundlePath;
    std::string executablePath;
    std::int64_t bytes = 0;
    int processCount = 0;

    const std::string& id() const { return bundlePath ? *bundlePath : executablePath; }
    bool operator==(const AppMemoryUse&) const = default;
};

// How a process is named after its executable: the outermost application bundle on its path
// wins, so helpers nested inside an app count toward that app.
struct ExecutableName {
    std::string name;
    std::optional<std::string> bundlePath;
    std::string key;
    bool operator==(const ExecutableName&) const = default;
};
ExecutableName nameForExecutable(const std::string& path);

namespace MemoryInfo {
MemorySnapshot snapshot(const SystemSources& sources = {});
// The pressure level from the kernel's pressure-stall text (/proc/pressure/memory).
MemoryPressure pressureFromStallText(const std::string& text);
}  // namespace MemoryInfo

namespace ProcessMemory {
std::vector<AppMemoryUse> topApps(int limit, const SystemSources& sources = {});
}  // namespace ProcessMemory

// The executable of a process as /proc names it, without the " (deleted)" the kernel adds for a
// replaced file; none when the link cannot be read.
std::optional<std::string> processExecutable(const SystemSources& sources, std::int32_t pid);

}  // namespace kiv
