// The rule pack's announcement for the banner: the first in pack order that is due for this build
// and day and that the user has not closed (ids compared exactly). Its link gets a button only
// when it is a well-formed address whose scheme is exactly "https".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PlatformKit/TimeZone.h"
#include "RulesKit/ThreatIndicator.h"

namespace kiv {

std::optional<Announcement> chooseAnnouncement(const std::vector<Announcement>& announcements,
                                               const std::vector<std::string>& dismissed, std::int64_t appBuild,
                                               Date today, const platform::TimeZone& timeZone);

// The address the banner's button opens, or none for no button.
std::optional<std::string> announcementLink(const Announcement& announcement);

}  // namespace kiv
