// Local calendar days as points in time. Callers that reason about "today" or "the last day" get
// a time zone handed to them, so nothing reads or changes the process's TZ behind their back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CleanerCore/Date.h"

namespace kiv::platform {

class TimeZone {
public:
    virtual ~TimeZone() = default;
    virtual std::string identifier() const = 0;
    // The first moment of the given local day (month 1-12), or nothing for a day that does not exist.
    virtual std::optional<Date> startOfDay(int year, int month, int day) const = 0;
    // The moment a clock of this zone shows that local date and time, read strictly: nothing for a
    // field out of its range, a day the month lacks, or a time the clock skips at a change.
    virtual std::optional<Date> moment(int year, int month, int day, int hour, int minute, int second) const = 0;
};

// The device's current zone as the system reports it ($TZ, else /etc/localtime).
std::shared_ptr<TimeZone> makeCurrentTimeZone();
// A zone by its tz database name ("Europe/Berlin"); nothing when the name is unknown.
std::shared_ptr<TimeZone> makeTimeZone(std::string_view identifier);

}  // namespace kiv::platform
