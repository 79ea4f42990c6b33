#include "PlatformKit/TimeZone.h"

#include <unicode/ucal.h>

#include <mutex>
#include <vector>

#include "PlatformKit/IcuText.h"

namespace kiv::platform {

namespace {

using icuText::utf16;
using icuText::utf8;

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// ICU's calendar does the zone arithmetic with its own copy of the tz database; one calendar
// object is not safe for concurrent use, so each call opens its own.
class IcuTimeZone final : public TimeZone {
public:
    explicit IcuTimeZone(std::vector<UChar> id) : id_(std::move(id)) {}

    std::string identifier() const override { return utf8(id_.data(), static_cast<int32_t>(id_.size())); }

    std::optional<Date> startOfDay(int year, int month, int day) const override {
        if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        UCalendar* cal = ucal_open(id_.data(), static_cast<int32_t>(id_.size()), "en_US_POSIX", UCAL_GREGORIAN, &status);
        if (U_FAILURE(status)) return std::nullopt;
        ucal_clear(cal);
        // A midnight skipped by a clock change means the first moment that does exist.
        ucal_setAttribute(cal, UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_NEXT_VALID);
        ucal_setDateTime(cal, year, month - 1, day, 0, 0, 0, &status);
        UDate millis = ucal_getMillis(cal, &status);
        ucal_close(cal);
        if (U_FAILURE(status)) return std::nullopt;
        return dateFromSeconds(millis / 1000.0);
    }

    std::optional<Date> moment(int year, int month, int day, int hour, int minute, int second) const override {
        if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return std::nullopt;
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        UCalendar* cal = ucal_open(id_.data(), static_cast<int32_t>(id_.size()), "en_US_POSIX", UCAL_GREGORIAN, &status);
        if (U_FAILURE(status)) return std::nullopt;
        ucal_clear(cal);
        // Strict: a wall time skipped by a clock change is an error rather than moved along.
        ucal_setAttribute(cal, UCAL_LENIENT, 0);
        ucal_setDateTime(cal, year, month - 1, day, hour, minute, second, &status);
        UDate millis = ucal_getMillis(cal, &status);
        ucal_close(cal);
        if (U_FAILURE(status)) return std::nullopt;
        return dateFromSeconds(millis / 1000.0);
    }

private:
    std::vector<UChar> id_;
};

}  // namespace

std::shared_ptr<TimeZone> makeCurrentTimeZone() {
    // Asked of the host each time, so a zone changed in System Settings is seen; the call itself
    // is not thread-safe, hence the lock.
    static std::mutex lock;
    std::lock_guard guard(lock);
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[128];
    int32_t length = ucal_getHostTimeZone(buffer, 128, &status);
    if (U_FAILURE(status) || length <= 0 || length >= 128) return makeTimeZone("UTC");
    return std::make_shared<IcuTimeZone>(std::vector<UChar>(buffer, buffer + length));
}

std::shared_ptr<TimeZone> makeTimeZone(std::string_view identifier) {
    auto id = utf16(identifier);
    if (id.empty()) return nullptr;
    UChar canonical[128];
    UBool isSystem = false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucal_getCanonicalTimeZoneID(id.data(), static_cast<int32_t>(id.size()), canonical, 128, &isSystem,
                                                 &status);
    if (U_FAILURE(status) || length <= 0 || !isSystem) return nullptr;
    return std::make_shared<IcuTimeZone>(std::move(id));
}

}  // namespace kiv::platform
