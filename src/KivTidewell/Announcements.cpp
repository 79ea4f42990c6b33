/*
 * Picks the first announcement shown for the build and day that was not dismissed, and vets its
 * link by plain string checks, without a URL parser.
 */
#include "KivTidewell/Announcements.h"

#include <cctype>
#include <set>

namespace kiv {

std::optional<Announcement> chooseAnnouncement(const std::vector<Announcement>& announcements,
                                               const std::vector<std::string>& dismissed, std::int64_t appBuild,
                                               Date today, const platform::TimeZone& timeZone) {
    const std::set<std::string> closed(dismissed.begin(), dismissed.end());
    for (const auto& a : announcements)
        if (a.isShown(appBuild, today, timeZone) && !closed.contains(a.id)) return a;
    return std::nullopt;
}

std::optional<std::string> announcementLink(const Announcement& announcement) {
    if (!announcement.link) return std::nullopt;
    const std::string& link = *announcement.link;
    // The scheme is compared as written: "HTTPS" and "http" get no button.
    constexpr std::string_view prefix = "https://";
    if (link.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string rest = link.substr(prefix.size());
    const auto hostEnd = rest.find_first_of("/?#");
    if (rest.substr(0, hostEnd).empty()) return std::nullopt;
    // The unsigned type matters: iscntrl and isspace are undefined for the negative values a plain
    // char can hold.
    for (unsigned char c : link)
        if (std::iscntrl(c) || std::isspace(c)) return std::nullopt;
    return link;
}

}  // namespace kiv
