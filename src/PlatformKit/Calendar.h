// The user's calendar for questions about calendar days and months: the Gregorian calendar as the
// system keeps it (Julian before its 1582 change-over) in a time zone handed in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "CleanerCore/Date.h"
#include "PlatformKit/TimeZone.h"

namespace kiv::platform {

class Calendar {
public:
    virtual ~Calendar() = default;
    // Whether both moments fall in the same month of the same year in the calendar's zone.
    virtual bool isInSameMonth(Date a, Date b) const = 0;
    // The local day of the moment counted from the first day of the Christian era, which is day 1;
    // none when the calendar cannot place the moment.
    virtual std::optional<std::int64_t> dayOfEra(Date d) const = 0;
};

std::shared_ptr<Calendar> makeGregorianCalendar(std::shared_ptr<const TimeZone> zone);
// The Gregorian calendar in the device's current zone.
std::shared_ptr<Calendar> makeCurrentCalendar();

}  // namespace kiv::platform
