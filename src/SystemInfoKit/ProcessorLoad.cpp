/*
 * Turns the kernel's running counters into shares by subtracting the previous reading from the
 * present one. Both samplers keep their last reading under a lock and replace it on each
 * successful read, so the first call only sets a base and two callers of one sampler shorten each
 * other's interval. The machine's load is measured in ticks against ticks, while a process's time
 * is in nanoseconds and is divided by the time of a monotonic clock.
 */
#include "SystemInfoKit/ProcessorLoad.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "SystemInfoKit/KernelText.h"
#include "SystemInfoKit/MemoryInfo.h"

namespace kiv {

std::optional<ProcessorTicks> readProcessorTicks(const SystemSources& sources) {
    auto text = kerneltext::read(sources.proc + "/stat");
    if (!text) return std::nullopt;
    auto end = text->find('\n');
    auto f = kerneltext::fields(std::string_view(*text).substr(0, end));
    // The label and seven counters are required; further columns are ignored. The exact match on
    // "cpu" keeps a single processor's line, such as "cpu0", from being taken for the total.
    if (f.size() < 8 || f[0] != "cpu") return std::nullopt;
    std::uint64_t v[7];
    for (int i = 0; i < 7; ++i) {
        auto n = kerneltext::unsignedNumber(f[static_cast<std::size_t>(i) + 1]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    // user nice system idle iowait irq softirq
    auto cut = [](std::uint64_t x) { return static_cast<std::uint32_t>(x); };
    return ProcessorTicks{cut(v[0]), cut(v[2] + v[5] + v[6]), cut(v[3] + v[4]), cut(v[1])};
}

std::optional<ProcessorLoad> ProcessorSampler::sample() {
    auto now = readProcessorTicks(sources_);
    if (!now) return std::nullopt;
    std::optional<ProcessorTicks> previous;
    {
        // Reading the old base and storing the new one is one step, so two concurrent calls cannot
        // both measure from the same base.
        std::lock_guard guard(lock_);
        previous = last_;
        last_ = now;
    }
    if (!previous) return std::nullopt;
    // Unsigned 32-bit differences wrap, so a counter that passed 2^32 still gives its growth.
    std::uint32_t dUser = (now->user + now->nice) - (previous->user + previous->nice);
    std::uint32_t dSystem = now->system - previous->system;
    // With 4294967290 before and 4 now, the difference is 10.
    std::uint32_t dIdle = now->idle - previous->idle;
    double total = static_cast<double>(dUser) + static_cast<double>(dSystem) + static_cast<double>(dIdle);
    if (total <= 0) return std::nullopt;
    // Growth of 30 user, 10 system and 60 idle ticks gives 0.3 and 0.1. Nice time is already
    // inside the user part.
    return ProcessorLoad{dUser / total, dSystem / total};
}

MonotonicClock monotonicClock() {
    return [] {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
    };
}

// Prefers schedstat, whose first field is already in nanoseconds, and falls back to the coarser
// ticks of stat when that file or its number cannot be read.
std::optional<std::uint64_t> processorTime(const SystemSources& sources, std::int32_t pid) {
    const std::string folder = sources.proc + "/" + std::to_string(pid);
    if (auto sched = kerneltext::read(folder + "/schedstat")) {
        auto f = kerneltext::fields(*sched);
        if (!f.empty())
            if (auto ns = kerneltext::unsignedNumber(f[0])) return ns;
    }
    auto stat = kerneltext::read(folder + "/stat");
    if (!stat) return std::nullopt;
    // The command name in parentheses may hold spaces and parentheses of its own.
    auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    auto f = kerneltext::fields(std::string_view(*stat).substr(close + 1));
    // After the parenthesis the first field is the state, the third of the whole line, so user and
    // system time, fields 14 and 15, stand at 11 and 12.
    if (f.size() < 13) return std::nullopt;
    auto user = kerneltext::unsignedNumber(f[11]), system = kerneltext::unsignedNumber(f[12]);
    long hz = ::sysconf(_SC_CLK_TCK);
    if (!user || !system || hz <= 0) return std::nullopt;
    // At 100 ticks a second a tick is 10,000,000 ns, so 7 user and 3 system ticks give 100,000,000
    // ns.
    return (*user + *system) * (1000000000u / static_cast<std::uint64_t>(hz));
}

std::vector<ProcessCPU> ProcessCPUSampler::top(int count) {
    auto pids = kerneltext::numericEntries(sources_.proc);
    if (pids.empty()) return {};
    std::unordered_map<std::int32_t, std::uint64_t> times;
    times.reserve(pids.size());
    for (auto pid : pids)
        if (auto t = processorTime(sources_, pid)) times[pid] = *t;
    // Read once, after all processes, so every share of this call is divided by the same interval.
    std::uint64_t now = clock_();

    std::unordered_map<std::int32_t, std::uint64_t> previous;
    std::uint64_t previousTime;
    {
        std::lock_guard guard(lock_);
        previous.swap(last_);
        last_ = times;
        previousTime = lastTime_;
        lastTime_ = now;
    }
    std::vector<ProcessCPU> kept;
    // The new base is stored by now, so even a call with a count of 0 starts a new interval.
    if (count <= 0 || previousTime == 0 || now <= previousTime) return kept;
    double elapsed = static_cast<double>(now - previousTime);
    for (const auto& [pid, time] : times) {
        auto before = previous.find(pid);
        // A process without an earlier reading has no base. A time that did not grow is skipped
        // too, which also keeps the unsigned subtraction below from wrapping when a reused pid
        // starts lower.
        if (before == previous.end() || time <= before->second) continue;
        // The share is of one processor's time: 0.5 s used in an interval of 2 s gives 0.25,
        // however many processors there are.
        double share = static_cast<double>(time - before->second) / elapsed;
        if (share < 0.01) continue;
        kept.push_back({pid, {}, share});
    }
    std::sort(kept.begin(), kept.end(), [](const ProcessCPU& a, const ProcessCPU& b) {
        if (a.share != b.share) return a.share > b.share;
        // Equal shares are ordered by pid, because the map's own order is arbitrary.
        return a.pid < b.pid;
    });
    if (kept.size() > static_cast<std::size_t>(count)) kept.resize(static_cast<std::size_t>(count));
    // Only the processes that made the list are named.
    for (auto& p : kept) {
        auto path = processExecutable(sources_, p.pid);
        p.name = path ? nameForExecutable(*path).name : "Process " + std::to_string(p.pid);
    }
    return kept;
}

}  // namespace kiv
