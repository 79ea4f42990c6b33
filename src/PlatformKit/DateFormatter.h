// Dates written for people: the user's locale and time zone decide the words and the order. Both
// are handed in, so that a test reads the same text on every machine.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "CleanerCore/Date.h"
#include "PlatformKit/TimeZone.h"

namespace kiv::platform {

class DateFormatter {
public:
    virtual ~DateFormatter() = default;
    // The day alone, in the locale's abbreviated style ("Mar 5, 2025" in en_US).
    virtual std::string abbreviatedDate(Date date) const = 0;
    // The day in the abbreviated style and the time in the short one ("Mar 5, 2025, 9:41 PM").
    virtual std::string abbreviatedDateAndTime(Date date) const = 0;
};

// ICU's medium date style (and short time style) for `locale` (an ICU or POSIX locale name such as "de_DE") in `zone`.
std::shared_ptr<DateFormatter> makeDateFormatter(std::string_view locale, std::shared_ptr<const TimeZone> zone);
// The process's locale (from LANG and LC_*) in the device's current zone.
std::shared_ptr<DateFormatter> makeCurrentDateFormatter();

}  // namespace kiv::platform
