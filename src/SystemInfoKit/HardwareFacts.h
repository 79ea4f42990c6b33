// What kind of machine this is: its model, its processor, how much memory it has and the name of
// the system it runs. The Mac asks sysctl; here the firmware's product name (the device tree's
// model on ARM boards), the processor's "model name" and the distribution's PRETTY_NAME stand in.
// Read afresh on every call; never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SystemInfoKit/SystemSources.h"

namespace kiv {

struct HardwareFacts {
    std::optional<std::string> model;
    std::optional<std::string> chip;
    std::int64_t physicalMemory = 0;
    std::optional<std::string> systemName;

    // `osRelease` is the system's os-release file (/usr/lib/os-release when the default is missing).
    static HardwareFacts read(const SystemSources& sources = {}, const std::string& osRelease = "/etc/os-release");
    bool operator==(const HardwareFacts&) const = default;
};

namespace hardwarefacts {
// The first "model name" of a /proc/cpuinfo text.
std::optional<std::string> processorName(std::string_view cpuinfo);
// The value of `key` in an os-release text, quotes and escapes undone; the last assignment counts.
std::optional<std::string> osReleaseValue(std::string_view text, std::string_view key);
}  // namespace hardwarefacts

}  // namespace kiv
