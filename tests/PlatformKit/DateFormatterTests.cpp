// Dates for people in a given locale and zone: the words, the order and the day itself change
// with them, and nothing depends on the machine's own settings.
#include <gtest/gtest.h>

#include "PlatformKit/DateFormatter.h"

namespace kiv::platform {
namespace {

TEST(DateFormatter, AbbreviatedDateAndTimeFollowLocaleAndZone) {
    const Date lateEvening = dateFromSeconds(1741215600);  // 2025-03-05 23:00 UTC
    struct Case {
        const char* locale;
        const char* zone;
        const char* date;
        const char* dateAndTime;
    } cases[] = {
        {"en_US", "UTC", "Mar 5, 2025", "Mar 5, 2025, 11:00\u202fPM"},
        {"en_US", "Asia/Tokyo", "Mar 6, 2025", "Mar 6, 2025, 8:00\u202fAM"},  // already the next day there
        {"de_DE", "UTC", "05.03.2025", "05.03.2025, 23:00"},
        {"en_GB", "America/New_York", "5 Mar 2025", "5 Mar 2025, 18:00"},
    };
    for (const auto& c : cases) {
        auto zone = makeTimeZone(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        auto formatter = makeDateFormatter(c.locale, zone);
        EXPECT_EQ(formatter->abbreviatedDate(lateEvening), c.date) << c.locale << " " << c.zone;
        EXPECT_EQ(formatter->abbreviatedDateAndTime(lateEvening), c.dateAndTime) << c.locale << " " << c.zone;
    }
    EXPECT_FALSE(makeCurrentDateFormatter()->abbreviatedDate(lateEvening).empty());
}

}  // namespace
}  // namespace kiv::platform
