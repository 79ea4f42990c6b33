// A moment said relative to another: the largest calendar unit in which they differ, counted in
// the zone handed in, with the locale's names for the near ones.
#include <gtest/gtest.h>

#include "PlatformKit/RelativeDateFormatter.h"

namespace kiv::platform {
namespace {

TEST(RelativeDateFormatter, LargestCalendarUnitThatDiffersNamedWhereItCanBe) {
    const Date reference = dateFromSeconds(1741215600);  // 2025-03-05 23:00 UTC
    const auto ago = [&](double seconds) { return reference - Seconds(seconds); };
    struct Case {
        const char* locale;
        const char* zone;
        Date date;
        const char* phrase;
    } cases[] = {
        {"en_US", "UTC", reference, "now"},
        {"en_US", "UTC", ago(30), "30 seconds ago"},
        {"en_US", "UTC", ago(3 * 3600 + 59), "3 hours ago"},
        {"en_US", "UTC", ago(86400), "yesterday"},
        {"en_US", "UTC", ago(86400 + 3600), "yesterday"},
        {"en_US", "UTC", ago(2 * 86400), "2 days ago"},
        {"en_US", "UTC", ago(7 * 86400), "last week"},
        {"en_US", "UTC", ago(15 * 86400), "2 weeks ago"},
        {"en_US", "UTC", ago(40 * 86400), "last month"},
        {"en_US", "UTC", ago(800 * 86400), "2 years ago"},
        {"en_US", "UTC", reference + Seconds(86400), "tomorrow"},
        {"en_US", "UTC", reference + Seconds(5 * 60), "in 5 minutes"},
        {"de_DE", "UTC", ago(86400), "gestern"},
        {"de_DE", "UTC", ago(2 * 86400), "vorgestern"},
        {"de_DE", "UTC", ago(3 * 86400), "vor 3 Tagen"},
    };
    for (const auto& c : cases) {
        auto formatter = makeRelativeDateFormatter(c.locale, makeTimeZone(c.zone));
        EXPECT_EQ(formatter->phrase(c.date, reference), c.phrase) << c.locale << " " << secondsSince1970(c.date);
    }
    // Noon to noon across the spring clock change is 23 hours, yet one calendar day in New York.
    const Date noonAfter = dateFromSeconds(1741536000), noonBefore = dateFromSeconds(1741453200);
    EXPECT_EQ(makeRelativeDateFormatter("en_US", makeTimeZone("America/New_York"))->phrase(noonBefore, noonAfter),
              "yesterday");
    EXPECT_EQ(makeRelativeDateFormatter("en_US", makeTimeZone("UTC"))->phrase(noonBefore, noonAfter), "23 hours ago");
    EXPECT_FALSE(makeCurrentRelativeDateFormatter()->phrase(ago(86400), reference).empty());
}

TEST(RelativeDateFormatter, TheNumericStyleCountsWhereTheNamedOneNames) {
    const Date reference = dateFromSeconds(1741215600);  // 2025-03-05 23:00 UTC
    const auto ago = [&](double seconds) { return reference - Seconds(seconds); };
    struct Case {
        const char* locale;
        Date date;
        const char* phrase;
    } cases[] = {
        {"en_US", ago(86400), "1 day ago"},
        {"en_US", ago(7 * 86400), "1 week ago"},
        {"en_US", ago(40 * 86400), "1 month ago"},
        {"en_US", reference + Seconds(86400), "in 1 day"},
        {"en_US", ago(3 * 3600), "3 hours ago"},
        {"de_DE", ago(2 * 86400), "vor 2 Tagen"},
        {"de_DE", ago(86400), "vor 1 Tag"},
    };
    const auto utc = makeTimeZone("UTC");
    for (const auto& c : cases) {
        EXPECT_EQ(makeRelativeDateFormatter(c.locale, utc, RelativeDateStyle::numeric)->phrase(c.date, reference), c.phrase)
            << c.locale << " " << secondsSince1970(c.date);
        EXPECT_EQ(relativeDateText(c.date, reference, c.locale, utc), c.phrase);
    }
    // The device's zone when none is given.
    EXPECT_EQ(relativeDateText(ago(3 * 3600), reference, "en_US"), "3 hours ago");
}

}  // namespace
}  // namespace kiv::platform
