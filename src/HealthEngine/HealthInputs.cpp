/*
 * Gathers the facts for one health report by asking each system source in turn, then copies in
 * what the caller already knows. The shorter overload runs the same code with default sources, so
 * both fill the value alike.
 */
#include "HealthEngine/HealthInputs.h"

#include "CleanerCore/Paths.h"

namespace kiv {

HealthInputs HealthInputs::read(bool hasFullDiskAccess, std::optional<std::int64_t> threatsFound,
                                std::optional<Date> lastThreatScan, std::optional<Date> lastSmartScan,
                                std::optional<std::int64_t> junkBytes) {
    return read(hasFullDiskAccess, threatsFound, lastThreatScan, lastSmartScan, junkBytes, HealthSources{});
}

HealthInputs HealthInputs::read(bool hasFullDiskAccess, std::optional<std::int64_t> threatsFound,
                                std::optional<Date> lastThreatScan, std::optional<Date> lastSmartScan,
                                std::optional<std::int64_t> junkBytes, const HealthSources& sources) {
    HealthInputs inputs;
    // Without a volume source handed in, the one-argument call is used, which also keeps a null
    // pointer from being dereferenced.
    inputs.disk = sources.volumes ? Volumes::space("/", *sources.volumes) : Volumes::space("/");
    inputs.memory = MemoryInfo::snapshot(sources.system);
    inputs.battery = Battery::read(sources.system);
    inputs.diskHealth = DiskHealth::startupDisk(sources.tool);
    inputs.uptimeDays = Uptime::days(sources.clock(), sources.system);
    // The + 1 drops the constant's first character, since the rest is joined below systemRoot
    // rather than used as a path of its own.
    inputs.macUpdates =
        MacUpdates::recommended(Paths::appending(sources.systemRoot, MacUpdates::preferencesFile + 1));
    inputs.hasFullDiskAccess = hasFullDiskAccess;
    inputs.threatsFound = threatsFound;
    inputs.lastThreatScan = lastThreatScan;
    inputs.lastSmartScan = lastSmartScan;
    inputs.junkBytes = junkBytes;
    return inputs;
}

}  // namespace kiv
