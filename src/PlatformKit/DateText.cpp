/*
 * Formats a date with ICU's C++ API, making a new formatter on each call; an empty locale or zone
 * name leaves ICU's default in place.
 */
#include "PlatformKit/DateText.h"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace kiv::platform {

std::string abbreviatedDateShortTime(Date date, const std::string& locale, const std::string& timeZone) {
    icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    if (!format) return {};
    // The formatter takes ownership of the zone, so it is not deleted here. ICU answers an unknown
    // zone name with a zone that behaves like GMT.
    if (!timeZone.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    icu::UnicodeString text;
    format->format(static_cast<UDate>(secondsSince1970(date) * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace kiv::platform
