/*
 * Answers month and day questions by setting an ICU Gregorian calendar to a moment in a fixed zone
 * and reading its fields. Each question goes through at(), which yields a null handle when the
 * moment is not finite or ICU reports an error; callers turn that into false or no value. The
 * object itself keeps just the zone identifier, as UTF-16 for ICU.
 */
#include "PlatformKit/Calendar.h"

#include <unicode/ucal.h>

#include <cmath>
#include <vector>

#include "PlatformKit/IcuText.h"

namespace kiv::platform {

namespace {

// Julian day 1,721,424 is 1 January of year 1 in the Julian calendar, the era's first day.
constexpr std::int64_t julianDayBeforeEra = 1721423;

struct CalendarClose {
    void operator()(UCalendar* c) const { ucal_close(c); }
};
using CalendarHandle = std::unique_ptr<UCalendar, CalendarClose>;

class IcuGregorianCalendar final : public Calendar {
public:
    // A null zone means UTC.
    explicit IcuGregorianCalendar(std::shared_ptr<const TimeZone> zone)
        : zoneID_(icuText::utf16(zone ? zone->identifier() : "UTC")) {}

    bool isInSameMonth(Date a, Date b) const override {
        const auto x = fields(a), y = fields(b);
        // A moment that cannot be placed matches nothing, not even itself.
        return x && y && *x == *y;
    }

    std::optional<std::int64_t> dayOfEra(Date d) const override {
        auto cal = at(d);
        if (!cal) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t julianDay = ucal_get(cal.get(), UCAL_JULIAN_DAY, &status);
        if (U_FAILURE(status)) return std::nullopt;
        // ICU counts this Julian day from local midnight, so the zone decides the day. 1 January
        // 1970 is Julian day 2440588, which gives 719165.
        return std::int64_t{julianDay} - julianDayBeforeEra;
    }

private:
    // The era is needed because year numbers repeat across it: 1 BC and AD 1 are both year 1.
    struct Month {
        int32_t era, year, month;
        bool operator==(const Month&) const = default;
    };

    // One calendar object is not safe for concurrent use, so each question opens its own.
    CalendarHandle at(Date d) const {
        const double millis = secondsSince1970(d) * 1000.0;
        if (!std::isfinite(millis)) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        CalendarHandle cal(ucal_open(zoneID_.data(), static_cast<int32_t>(zoneID_.size()), "en_US_POSIX",
                                     UCAL_GREGORIAN, &status));
        if (U_FAILURE(status)) return nullptr;
        ucal_setMillis(cal.get(), millis, &status);
        if (U_FAILURE(status)) return nullptr;
        return cal;
    }

    std::optional<Month> fields(Date d) const {
        auto cal = at(d);
        if (!cal) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        Month m{ucal_get(cal.get(), UCAL_ERA, &status), ucal_get(cal.get(), UCAL_YEAR, &status),
                ucal_get(cal.get(), UCAL_MONTH, &status)};
        // One check covers the three reads, because ICU calls do nothing once the status holds a
        // failure.
        if (U_FAILURE(status)) return std::nullopt;
        return m;
    }

    std::vector<UChar> zoneID_;
};

}  // namespace

std::shared_ptr<Calendar> makeGregorianCalendar(std::shared_ptr<const TimeZone> zone) {
    return std::make_shared<IcuGregorianCalendar>(std::move(zone));
}

std::shared_ptr<Calendar> makeCurrentCalendar() { return makeGregorianCalendar(makeCurrentTimeZone()); }

}  // namespace kiv::platform
