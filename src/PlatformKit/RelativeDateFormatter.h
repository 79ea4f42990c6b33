// A moment said relative to another in words ("yesterday", "3 hours ago", "in 2 weeks"): the
// largest calendar unit in which the two differ, named where the locale has a name for it. The
// locale and the time zone are handed in, so tests read the same text on every machine.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "CleanerCore/Date.h"
#include "PlatformKit/TimeZone.h"

namespace kiv::platform {

class RelativeDateFormatter {
public:
    virtual ~RelativeDateFormatter() = default;
    // `date` as seen from `reference`; empty when the locale cannot say it.
    virtual std::string phrase(Date date, Date reference) const = 0;
};

// Near moments named ("yesterday", "next week") where the locale has a name, or always counted
// ("1 day ago", "in 1 week").
enum class RelativeDateStyle { named, numeric };

// ICU's relative formatter in its long style for `locale`, the calendar units counted in `zone`.
std::shared_ptr<RelativeDateFormatter> makeRelativeDateFormatter(std::string_view locale,
                                                                 std::shared_ptr<const TimeZone> zone,
                                                                 RelativeDateStyle style = RelativeDateStyle::named);
// The process's locale in the device's current zone.
std::shared_ptr<RelativeDateFormatter> makeCurrentRelativeDateFormatter();

// `date` from `now` always counted, as the workspace's relative date-time formatter says it by
// default: "2 hours ago", "vor 3 Tagen". A new formatter each call; the zone is the device's
// unless told.
std::string relativeDateText(Date date, Date now, std::string_view locale,
                             std::shared_ptr<const TimeZone> zone = nullptr);
// ICU's default locale, which follows the locale environment ("en_US" for en_US.UTF-8).
std::string currentLocaleIdentifier();

}  // namespace kiv::platform
