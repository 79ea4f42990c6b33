/*
 * Turns a Date into text through ICU's C API, for one locale and one time zone fixed when the
 * object is made. Both public methods go through the same private helper and differ only in the
 * time style they hand it. The factory without arguments fills in ICU's default locale and the
 * current zone, then calls the other one. When ICU fails, the caller gets an empty string.
 */
#include "PlatformKit/DateFormatter.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <vector>

#include "PlatformKit/IcuText.h"

namespace kiv::platform {

namespace {

class IcuDateFormatter final : public DateFormatter {
public:
    // A null zone means UTC. The identifier is kept as UTF-16 because udat_open takes it in that
    // form.
    IcuDateFormatter(std::string locale, std::shared_ptr<const TimeZone> zone)
        : locale_(std::move(locale)), zone_(zone ? icuText::utf16(zone->identifier()) : icuText::utf16("UTC")) {}

    std::string abbreviatedDate(Date date) const override { return format(date, UDAT_NONE); }
    std::string abbreviatedDateAndTime(Date date) const override { return format(date, UDAT_SHORT); }

private:
    std::string format(Date date, UDateFormatStyle timeStyle) const {
        // A formatter object is not safe to share between threads; opening one per call is cheap
        // next to the file calls around it.
        UErrorCode status = U_ZERO_ERROR;
        UDateFormat* f = udat_open(timeStyle, UDAT_MEDIUM, locale_.c_str(), zone_.data(),
                                   static_cast<int32_t>(zone_.size()), nullptr, 0, &status);
        if (U_FAILURE(status)) return {};
        UChar buffer[128];
        int32_t length = udat_format(f, secondsSince1970(date) * 1000.0, buffer, 128, nullptr, &status);
        udat_close(f);
        // A text of exactly 128 units fills the buffer without a terminator, which ICU reports as
        // a warning and not a failure, so the length is tested as well.
        if (U_FAILURE(status) || length <= 0 || length >= 128) return {};
        return icuText::utf8(buffer, length);
    }

    std::string locale_;
    std::vector<UChar> zone_;
};

}  // namespace

std::shared_ptr<DateFormatter> makeDateFormatter(std::string_view locale, std::shared_ptr<const TimeZone> zone) {
    return std::make_shared<IcuDateFormatter>(std::string(locale), std::move(zone));
}

std::shared_ptr<DateFormatter> makeCurrentDateFormatter() {
    return makeDateFormatter(uloc_getDefault(), makeCurrentTimeZone());
}

}  // namespace kiv::platform
