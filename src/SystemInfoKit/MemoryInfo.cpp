/*
 * Divides physical memory into app, wired, compressed and cached parts from meminfo and zram
 * figures, and ranks applications by the memory their processes hold. snapshot fills the byte
 * counts first and then takes the pressure level from the kernel's stall text. topApps walks the
 * numbered folders of proc, names each process by its executable and merges those with the same
 * key. Unreadable sources leave defaults or are skipped, and sums that would overflow become 0,
 * absent or INT64_MAX, depending on the caller.
 */
#include "SystemInfoKit/MemoryInfo.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "SystemInfoKit/KernelText.h"

namespace kiv {

// The levels are 1, 2 and 4, so 3 is not a level and gives none like other unknown values.
std::optional<MemoryPressure> memoryPressureFromRawValue(int raw) {
    switch (raw) {
        case 1: return MemoryPressure::normal;
        case 2: return MemoryPressure::warning;
        case 4: return MemoryPressure::critical;
        default: return std::nullopt;
    }
}

const char* title(MemoryPressure pressure) {
    switch (pressure) {
        case MemoryPressure::normal: return "Normal";
        case MemoryPressure::warning: return "Elevated";
        case MemoryPressure::critical: return "High";
    }
    // Reached only by a value outside the enumerators, which a cast can produce.
    return "Normal";
}

std::int64_t MemorySnapshot::used() const {
    auto sum = kerneltext::add(kerneltext::add(appMemory, wired), compressed);
    // An overflowing sum saturates at INT64_MAX, which makes available() 0 instead of a wrapped
    // figure.
    return sum ? *sum : INT64_MAX;
}

std::int64_t MemorySnapshot::available() const {
    auto u = used();
    return total > u ? total - u : 0;
}

double MemorySnapshot::usedFraction() const {
    // The guard avoids dividing by an unknown total of 0. The result is not capped, so it exceeds
    // 1 if used() exceeds total.
    return total > 0 ? static_cast<double>(used()) / static_cast<double>(total) : 0;
}

ExecutableName nameForExecutable(const std::string& path) {
    auto lastComponent = [](std::string_view p) {
        auto slash = p.rfind('/');
        return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
    };
    auto withoutExtension = [](std::string name) {
        auto dot = name.rfind('.');
        // A dot in first place is part of the name: "Foo.app" becomes "Foo", while ".app" stays
        // whole.
        if (dot != std::string::npos && dot > 0) name.resize(dot);
        return name;
    };
    // Searching from the left finds the outermost bundle:
    // "/Applications/A.app/Contents/B.app/Contents/MacOS/b" gives the name "A" and the key
    // "/Applications/A.app".
    auto at = path.find(".app/");
    if (at != std::string::npos) {
        std::string bundle = path.substr(0, at) + ".app";
        return {withoutExtension(lastComponent(bundle)), bundle, bundle};
    }
    // A path that is the bundle itself has no slash after ".app", so the search above misses it.
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".app") == 0)
        return {withoutExtension(lastComponent(path)), path, path};
    return {lastComponent(path), std::nullopt, path};
}

namespace MemoryInfo {

namespace {

std::int64_t orZero(std::optional<std::int64_t> v) { return v ? *v : 0; }

// Memory the zram devices (the kernel's compressed swap in memory) occupy: the third figure of
// each device's mm_stat.
std::optional<std::int64_t> zramUsed(const SystemSources& sources) {
    // Starts at 0 rather than none, so a machine without zram reports 0. Once a sum overflows,
    // total stays none through the later additions.
    std::optional<std::int64_t> total = 0;
    for (int i = 0; i < 64; ++i) {
        auto stat = kerneltext::read(sources.sys + "/block/zram" + std::to_string(i) + "/mm_stat");
        if (!stat) {
            // Gaps are skipped up to index 7; from 8 on the first missing device ends the scan.
            // Without zram this costs nine failed reads.
            if (i >= 8) break;  // devices are numbered from 0 but may have gaps after removal
            continue;
        }
        auto f = kerneltext::fields(*stat);
        if (f.size() < 3) continue;
        auto used = kerneltext::signedNumber(f[2]);
        if (!used || *used < 0) continue;
        total = kerneltext::add(total, used);
    }
    return total;
}

}  // namespace

MemoryPressure pressureFromStallText(const std::string& text) {
    auto avg10 = [&](std::string_view kind) -> std::optional<double> {
        for (auto line : kerneltext::lines(text)) {
            auto f = kerneltext::fields(line);
            if (f.empty() || f[0] != kind) continue;
            for (auto field : f)
                if (field.substr(0, 6) == "avg10=") return kerneltext::decimal(field.substr(6));
        }
        return std::nullopt;
    };
    // "full" is tested first because critical outranks warning. With "some avg10=12.50" and "full
    // avg10=5.00" the result is critical; with full at 4.99 it is warning. A missing line or
    // unreadable figure raises nothing.
    auto full = avg10("full");
    if (full && *full >= 5) return MemoryPressure::critical;
    auto some = avg10("some");
    if (some && *some >= 10) return MemoryPressure::warning;
    return MemoryPressure::normal;
}

MemorySnapshot snapshot(const SystemSources& sources) {
    MemorySnapshot s;
    auto meminfo = kerneltext::read(sources.proc + "/meminfo");
    std::string text = meminfo ? *meminfo : std::string();
    auto key = [&](const char* k) { return kerneltext::keyedValue(text, k); };

    if (auto total = key("MemTotal")) {
        s.total = *total;
    } else {
        long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && page > 0) s.total = orZero(kerneltext::multiply(pages, page));
    }
    if (meminfo) {
        // A key the kernel does not write counts as 0; a sum that leaves 64 bits gives nothing.
        auto part = [&](const char* k) { return std::optional<std::int64_t>(orZero(key(k))); };
        using kerneltext::add;
        s.appMemory = orZero(key("AnonPages"));
        s.wired = orZero(add(add(part("Unevictable"), part("SUnreclaim")), add(part("KernelStack"), part("PageTables"))));
        s.compressed = orZero(add(part("Zswap"), zramUsed(sources)));
        // The kernel counts Shmem inside Cached, though shared memory can't simply be dropped like
        // file cache, so it is taken out. Buffers 100, Cached 900, SReclaimable 200 and Shmem 300
        // give 900.
        s.cachedFiles = std::max<std::int64_t>(
            0, orZero(add(add(part("Buffers"), part("Cached")), part("SReclaimable"))) - orZero(key("Shmem")));
        auto swapTotal = key("SwapTotal"), swapFree = key("SwapFree");
        // Both figures are needed; with one missing, the swap fields stay 0 rather than showing
        // all swap as used.
        if (swapTotal && swapFree) {
            s.swapTotal = *swapTotal;
            s.swapUsed = std::max<std::int64_t>(0, *swapTotal - *swapFree);
        }
    }
    // A kernel without pressure-stall information has no such file, and the level stays normal.
    if (auto stall = kerneltext::read(sources.proc + "/pressure/memory")) s.pressure = pressureFromStallText(*stall);
    return s;
}

}  // namespace MemoryInfo

std::optional<std::string> processExecutable(const SystemSources& sources, std::int32_t pid) {
    auto target = kerneltext::readLink(sources.proc + "/" + std::to_string(pid) + "/exe");
    if (!target) return std::nullopt;
    constexpr std::string_view deleted = " (deleted)";
    // The target must be longer than the suffix, so the trimmed path is never empty.
    if (target->size() > deleted.size() && target->compare(target->size() - deleted.size(), deleted.size(), deleted) == 0)
        target->resize(target->size() - deleted.size());
    return target;
}

namespace ProcessMemory {

std::vector<AppMemoryUse> topApps(int limit, const SystemSources& sources) {
    std::vector<AppMemoryUse> entries;
    if (limit <= 0) return entries;
    std::unordered_map<std::string, std::size_t> byKey;
    for (auto pid : kerneltext::numericEntries(sources.proc)) {
        auto status = kerneltext::read(sources.proc + "/" + std::to_string(pid) + "/status");
        // A process can end between the listing and this read; it is then left out.
        if (!status) continue;
        // Resident anonymous memory plus what is swapped out: the part the process alone holds.
        auto footprint = kerneltext::add(kerneltext::keyedValue(*status, "RssAnon"),
                                         kerneltext::keyedValue(*status, "VmSwap"));
        // Kernel threads have neither line in their status, so their sum is absent and they drop
        // out here.
        if (!footprint || *footprint <= 0) continue;
        auto path = processExecutable(sources, pid);
        if (!path) continue;
        auto named = nameForExecutable(*path);
        // The map holds positions, not pointers, because entries moves its elements as it grows.
        // For a new key, entries.size() is the position the push below fills.
        auto [it, added] = byKey.try_emplace(named.key, entries.size());
        if (added) {
            entries.push_back({std::move(named.name), std::move(named.bundlePath), *path, *footprint, 1});
        } else {
            auto& e = entries[it->second];
            auto sum = kerneltext::add(e.bytes, *footprint);
            e.bytes = sum ? *sum : INT64_MAX;
            e.processCount += 1;
        }
    }
    // Equal sizes are ordered by id, which is unique since it equals the merging key, so the order
    // is the same for the same data.
    std::sort(entries.begin(), entries.end(), [](const AppMemoryUse& a, const AppMemoryUse& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return a.id() < b.id();
    });
    if (entries.size() > static_cast<std::size_t>(limit)) entries.resize(static_cast<std::size_t>(limit));
    return entries;
}

}  // namespace ProcessMemory

}  // namespace kiv
