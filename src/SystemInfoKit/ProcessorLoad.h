// Processor use between two calls: the whole machine's user and system shares, and the processes
// that used the most processor time, named by their application.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "SystemInfoKit/SystemSources.h"

namespace kiv {

struct ProcessorLoad {
    double user = 0;
    double system = 0;
    double busy() const { return user + system < 1.0 ? user + system : 1.0; }
    bool operator==(const ProcessorLoad&) const = default;
};

// The machine's tick counters, cut to 32 bits as the samplers keep them.
struct ProcessorTicks {
    std::uint32_t user = 0, system = 0, idle = 0, nice = 0;
    bool operator==(const ProcessorTicks&) const = default;
};
// user; nice; system + irq + softirq; idle + iowait, from the first line of /proc/stat.
std::optional<ProcessorTicks> readProcessorTicks(const SystemSources& sources);

class ProcessorSampler {
public:
    explicit ProcessorSampler(SystemSources sources = {}) : sources_(std::move(sources)) {}
    // None on the first call, when the counters cannot be read, or when no tick passed.
    std::optional<ProcessorLoad> sample();

private:
    SystemSources sources_;
    std::mutex lock_;
    std::optional<ProcessorTicks> last_;
};

struct ProcessCPU {
    std::int32_t pid = 0;
    std::string name;
    double share = 0;
    std::int32_t id() const { return pid; }
    bool operator==(const ProcessCPU&) const = default;
};

// Nanoseconds of a clock that never goes back.
using MonotonicClock = std::function<std::uint64_t()>;
MonotonicClock monotonicClock();

// A process's processor time in nanoseconds: schedstat's time on the processor, else the user and
// system ticks of stat.
std::optional<std::uint64_t> processorTime(const SystemSources& sources, std::int32_t pid);

class ProcessCPUSampler {
public:
    explicit ProcessCPUSampler(SystemSources sources = {}, MonotonicClock clock = monotonicClock())
        : sources_(std::move(sources)), clock_(std::move(clock)) {}
    // At most `count` processes whose share since the previous call is 0.01 or more, largest
    // first; empty on the first call.
    std::vector<ProcessCPU> top(int count);

private:
    SystemSources sources_;
    MonotonicClock clock_;
    std::mutex lock_;
    std::unordered_map<std::int32_t, std::uint64_t> last_;
    std::uint64_t lastTime_ = 0;
};

}  // namespace kiv
