/*
 * Answers how many days the machine has been up, what the disk tool says of the startup disk, and
 * how an update is shown. Each answer is worked out afresh from its source with no shared state,
 * and trouble on the way becomes an empty value, 0 or unknown.
 */
#include "SystemInfoKit/Uptime.h"

#include <cmath>

#include "SystemInfoKit/KernelText.h"

namespace kiv {

namespace Uptime {

std::optional<Date> bootDate(const SystemSources& sources) {
    auto text = kerneltext::read(sources.proc + "/stat");
    if (!text) return std::nullopt;
    for (auto line : kerneltext::lines(*text)) {
        auto f = kerneltext::fields(line);
        if (f.size() != 2 || f[0] != "btime") continue;
        auto seconds = kerneltext::signedNumber(f[1]);
        // A boot time that is unreadable, zero or negative ends the search; later lines are not
        // tried.
        if (!seconds || *seconds <= 0) return std::nullopt;
        return dateFromSeconds(static_cast<double>(*seconds));
    }
    return std::nullopt;
}

int daysBetween(std::optional<Date> boot, Date now) {
    if (!boot) return 0;
    double days = std::trunc((now - *boot).count() / 86400.0);
    // Written as a negation so that a NaN gives 0 as well, along with a boot later than now and a
    // first day not yet full. 2.9 days were cut to 2 above.
    if (!(days >= 1)) return 0;
    // Capped before the cast, since converting a double beyond the range of int is undefined.
    return days > 1e9 ? 1000000000 : static_cast<int>(days);
}

int days(Date now, const SystemSources& sources) { return daysBetween(bootDate(sources), now); }

}  // namespace Uptime

namespace DiskHealth {

const char* rawValue(Status status) {
    switch (status) {
        case Status::verified: return "verified";
        case Status::failing: return "failing";
        case Status::unknown: return "unknown";
    }
    return "unknown";
}

std::optional<Status> statusFromRawValue(const std::string& raw) {
    if (raw == "verified") return Status::verified;
    if (raw == "failing") return Status::failing;
    if (raw == "unknown") return Status::unknown;
    return std::nullopt;
}

Status startupDisk(const Shell::Runner& shell) { return parse(shell("/usr/sbin/diskutil", {"info", "-plist", "/"}).text); }

}  // namespace DiskHealth

std::string MacUpdate::title() const {
    // The version is added only when the name lacks it: "Safari" with "17.1" becomes "Safari
    // 17.1", while "Safari 17.1" stays as it is.
    if (version && !version->empty() && name.find(*version) == std::string::npos) return name + " " + *version;
    return name;
}

}  // namespace kiv
