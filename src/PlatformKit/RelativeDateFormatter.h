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

// ICU's relative formatter in its long style for `locale`, the calendar units counted in `zone`.
std::shared_ptr<RelativeDateFormatter> makeRelativeDateFormatter(std::string_view locale,
                                                                 std::shared_ptr<const TimeZone> zone);
// The process's locale in the device's current zone.
std::shared_ptr<RelativeDateFormatter> makeCurrentRelativeDateFormatter();

}  // namespace kiv::platform
