/*
 * Puts the distance between two dates into a locale's words in two ICU steps: a calendar in the
 * formatter's zone finds the largest unit in which the dates differ, then a relative formatter
 * words that unit with its signed count. The formatter object keeps just the locale, the zone name
 * in UTF-16 and the style, and phrase changes none of them. An ICU failure in either step ends in
 * an empty string. The free functions below fill in the process's locale and the device's zone.
 */
#include "PlatformKit/RelativeDateFormatter.h"

#include <unicode/ucal.h>
#include <unicode/uloc.h>
#include <unicode/ureldatefmt.h>

#include <vector>

#include "PlatformKit/IcuText.h"

namespace kiv::platform {

namespace {

class IcuRelativeDateFormatter final : public RelativeDateFormatter {
public:
    // A null zone counts as UTC here, whereas relativeDateText swaps null for the device's zone
    // before constructing.
    IcuRelativeDateFormatter(std::string locale, std::shared_ptr<const TimeZone> zone, RelativeDateStyle style)
        : locale_(std::move(locale)), zone_(icuText::utf16(zone ? zone->identifier() : "UTC")), style_(style) {}

    std::string phrase(Date date, Date reference) const override {
        // Neither object may be shared between threads; both are cheap to open.
        UErrorCode status = U_ZERO_ERROR;
        UCalendar* cal = ucal_open(zone_.data(), static_cast<int32_t>(zone_.size()), locale_.c_str(),
                                   UCAL_GREGORIAN, &status);
        if (U_FAILURE(status)) return {};
        // ICU counts milliseconds since 1970, so both dates are scaled from seconds. The calendar
        // starts at the reference, which makes an earlier date give negative differences.
        ucal_setMillis(cal, secondsSince1970(reference) * 1000.0, &status);
        const UDate target = secondsSince1970(date) * 1000.0;
        // The differences from the reference, largest unit first; each one moves the calendar on,
        // so the next counts only what is left.
        static constexpr struct {
            UCalendarDateFields field;
            URelativeDateTimeUnit unit;
        } units[] = {{UCAL_YEAR, UDAT_REL_UNIT_YEAR},          {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
                     {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},  {UCAL_DATE, UDAT_REL_UNIT_DAY},
                     {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},   {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
                     {UCAL_SECOND, UDAT_REL_UNIT_SECOND}};
        int32_t offset = 0;
        // These values stand when no unit differs, so dates less than a second apart are worded as
        // zero seconds.
        URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
        for (const auto& u : units) {
            // From 10 March 12:00 to 8 March 09:00 the year, month and week differences are 0 and
            // the day difference is -2; the loop stops there and the remaining three hours go
            // unsaid.
            int32_t difference = ucal_getFieldDifference(cal, target, u.field, &status);
            if (U_FAILURE(status)) break;
            if (difference != 0) {
                offset = difference;
                unit = u.unit;
                break;
            }
        }
        // Closed before the status is looked at, so a failed difference releases the calendar too.
        ucal_close(cal);
        if (U_FAILURE(status)) return {};

        URelativeDateTimeFormatter* f =
            ureldatefmt_open(locale_.c_str(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, &status);
        if (U_FAILURE(status)) return {};
        UChar buffer[128];
        int32_t length = style_ == RelativeDateStyle::numeric
                             ? ureldatefmt_formatNumeric(f, offset, unit, buffer, 128, &status)
                             : ureldatefmt_format(f, offset, unit, buffer, 128, &status);
        ureldatefmt_close(f);
        // A text of exactly 128 units fills the buffer without a terminator, which ICU reports as
        // a warning and not a failure, so the length is tested as well.
        if (U_FAILURE(status) || length <= 0 || length >= 128) return {};
        return icuText::utf8(buffer, length);
    }

private:
    std::string locale_;
    std::vector<UChar> zone_;
    RelativeDateStyle style_;
};

}  // namespace

std::shared_ptr<RelativeDateFormatter> makeRelativeDateFormatter(std::string_view locale,
                                                                 std::shared_ptr<const TimeZone> zone,
                                                                 RelativeDateStyle style) {
    return std::make_shared<IcuRelativeDateFormatter>(std::string(locale), std::move(zone), style);
}

std::shared_ptr<RelativeDateFormatter> makeCurrentRelativeDateFormatter() {
    return makeRelativeDateFormatter(uloc_getDefault(), makeCurrentTimeZone());
}

std::string relativeDateText(Date date, Date now, std::string_view locale, std::shared_ptr<const TimeZone> zone) {
    if (!zone) zone = makeCurrentTimeZone();
    return IcuRelativeDateFormatter(std::string(locale), std::move(zone), RelativeDateStyle::numeric).phrase(date, now);
}

std::string currentLocaleIdentifier() { return uloc_getDefault(); }

}  // namespace kiv::platform
