// How long the machine has run, whether the startup disk's self-test passes, and which macOS
// updates the system recommends. Read afresh on every call; never fails, never logs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/Shell.h"
#include "SystemInfoKit/SystemSources.h"

namespace kiv {

namespace Uptime {
// The moment the system started ("btime" of /proc/stat); none when unreadable.
std::optional<Date> bootDate(const SystemSources& sources = {});
// Whole days from the boot to `now`, 0 or more.
int days(Date now, const SystemSources& sources = {});
int daysBetween(std::optional<Date> boot, Date now);
}  // namespace Uptime

namespace DiskHealth {
enum class Status { verified, failing, unknown };
const char* rawValue(Status status);
std::optional<Status> statusFromRawValue(const std::string& raw);

// Asks the disk tool about "/"; the tool's text is read whatever its exit status.
Status startupDisk(const Shell::Runner& shell);
// The disk tool's property-list text.
Status parse(const std::string& text);
}  // namespace DiskHealth

struct MacUpdate {
    std::string name;
    std::optional<std::string> version;

    std::string id() const { return name + version.value_or(""); }
    std::string title() const;
    bool operator==(const MacUpdate&) const = default;
};

namespace MacUpdates {
// The system's software-update preferences, below the system root.
inline constexpr const char* preferencesFile = "/Library/Preferences/com.apple.SoftwareUpdate.plist";
std::vector<MacUpdate> recommended(const std::string& file);
}  // namespace MacUpdates

}  // namespace kiv
