// The history's totals and the tip of the day, in fixed time zones: months and days are the
// zone's, not UTC's.
#include <gtest/gtest.h>

#include <limits>

#include "HealthEngine/ActivitySummary.h"
#include "HealthEngine/Tips.h"

namespace kiv {

// Checks how clean records are summed into an ActivitySummary and how a calendar day picks a tip.
// The helpers turn a zone name and a local date into a calendar, a moment and a record; the tests
// pass these with an explicit "now", so results do not depend on the day of the run. The tip tests
// walk through known dates and then replace the calendar with one that cannot count days. PrintTo
// makes failed summary comparisons readable; GoogleTest finds it by argument-dependent lookup, so
// it has to stay in kiv, outside the unnamed namespace.
void PrintTo(const ActivitySummary& s, std::ostream* os) {
    *os << "{freed " << s.totalFreed << ", cleans " << s.cleans << ", items " << s.itemsRemoved << ", month "
        << s.freedThisMonth << ", last " << (s.lastClean ? std::to_string(secondsSince1970(*s.lastClean)) : "-") << ",";
    for (const auto& a : s.byArea) *os << " " << area::rawValue(a.area) << "=" << a.bytes;
    *os << "}";
}

namespace {

std::shared_ptr<platform::Calendar> calendarIn(const char* zone) {
    return platform::makeGregorianCalendar(platform::makeTimeZone(zone));
}

// The offset is elapsed time from the zone's midnight, not a wall-clock reading, so the two differ
// after a clock change on that day. The result of startOfDay is dereferenced unchecked: pass only
// dates that exist in the zone.
Date local(const char* zone, int year, int month, int day, double secondsIntoDay = 0) {
    return *platform::makeTimeZone(zone)->startOfDay(year, month, day) + Seconds(secondsIntoDay);
}

// The defaults describe one item removed without failure, so a record adds 1 to itemsRemoved
// unless a case says otherwise.
HistoryRecord record(Date date, Area area, std::int64_t bytes, std::int64_t items = 1, std::int64_t failed = 0) {
    HistoryRecord r;
    r.date = date;
    r.area = area;
    r.title = "Clean";
    r.itemCount = items;
    r.bytes = bytes;
    r.failedCount = failed;
    return r;
}

constexpr const char* berlin = "Europe/Berlin";

TEST(ActivitySummary, TotalsOfTheHistory) {
    const auto calendar = calendarIn(berlin);
    const Date now = local(berlin, 2025, 3, 15, 12 * 3600);
    using AB = ActivitySummary::AreaBytes;
    const auto summary = [&](std::vector<HistoryRecord> records) {
        return ActivitySummary::from(records, now, *calendar);
    };
    EXPECT_EQ(summary({}), ActivitySummary{});
    EXPECT_EQ(summary({}).lastClean, std::nullopt);

    const Date march2 = local(berlin, 2025, 3, 2), march30 = local(berlin, 2025, 3, 30);
    // 86399 seconds is the last second of 28 February, one second before the month that counts.
    const Date lastYear = local(berlin, 2024, 3, 20), february = local(berlin, 2025, 2, 28, 86399);
    ActivitySummary expected;
    expected.totalFreed = 80;
    expected.cleans = 3;
    expected.itemsRemoved = 3;
    // 10 + 20 from the two March 2025 records; the 50 of March 2024 enters only totalFreed, 80.
    expected.freedThisMonth = 30;
    // Later than "now", 15 March: the latest record is taken without a cut at the present.
    expected.lastClean = march30;
    // Largest sum first, so files with 50 precedes cleanup with 10 + 20 = 30.
    expected.byArea = {AB{Area::files, 50}, AB{Area::cleanup, 30}};
    EXPECT_EQ(summary({record(march2, Area::cleanup, 10), record(lastYear, Area::files, 50),
                       record(march30, Area::cleanup, 20)}),
              expected)
        << "the same month of last year does not count, a later day of this month does";

    // Items removed are items minus failures, floored at zero per record: in the first case 3 - 1
    // = 2, 2 - 7 gives 0 and 4 - 4 gives 0, together 2. In the last case a failed count of -1
    // would push the largest count past its range, and the second record would do so again for
    // items and bytes; each sum has to stay at the maximum.
    const struct {
        const char* what;
        std::vector<HistoryRecord> records;
        std::int64_t itemsRemoved;
        std::int64_t freedThisMonth;
        std::vector<AB> byArea;
    } cases[] = {
        {"failures beyond the items neither add nor subtract",
         {record(march2, Area::cleanup, 5, 3, 1), record(march2, Area::cleanup, 5, 2, 7), record(march2, Area::files, 0, 4, 4)},
         2, 10, {{Area::cleanup, 10}, {Area::files, 0}}},
        {"an area of 0 bytes comes after every area with more",
         {record(february, Area::speed, 0), record(march2, Area::protection, 1), record(march2, Area::speed, 0)},
         3, 1, {{Area::protection, 1}, {Area::speed, 0}}},
        {"equal bytes in the areas' order",
         {record(march2, Area::storageMap, 7), record(march2, Area::smartScan, 7), record(march2, Area::files, 7)},
         3, 21, {{Area::smartScan, 7}, {Area::files, 7}, {Area::storageMap, 7}}},
        {"sums stop at the largest count",
         {record(march2, Area::cleanup, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), -1),
          record(march2, Area::cleanup, 1, 5)},
         std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
         {{Area::cleanup, std::numeric_limits<std::int64_t>::max()}}},
    };
    for (const auto& c : cases) {
        const auto s = summary(c.records);
        EXPECT_EQ(s.itemsRemoved, c.itemsRemoved) << c.what;
        EXPECT_EQ(s.freedThisMonth, c.freedThisMonth) << c.what;
        EXPECT_EQ(s.byArea, c.byArea) << c.what;
        // Each record counts as one clean, even when it freed 0 bytes or all its items failed.
        EXPECT_EQ(s.cleans, static_cast<std::int64_t>(c.records.size())) << c.what;
    }

    // The latest date wins whatever the order; the hash follows the totals.
    const auto forwards = summary({record(march2, Area::cleanup, 1), record(march30, Area::files, 2)});
    const auto backwards = summary({record(march30, Area::files, 2), record(march2, Area::cleanup, 1)});
    EXPECT_EQ(forwards, backwards);
    EXPECT_EQ(forwards.lastClean, march30);
    EXPECT_EQ(std::hash<ActivitySummary>()(forwards), std::hash<ActivitySummary>()(backwards));
}

// 23:30 on the last day of a month in New York is already the next month in UTC.
TEST(ActivitySummary, TheMonthIsTheCalendarZones) {
    // 23:30 in New York's winter time, UTC-5, is 04:30 UTC on 1 February, so the same record
    // belongs to January in one calendar and to February in the other.
    const Date lateOnJanuary31 = local("America/New_York", 2025, 1, 31, 23.5 * 3600);
    const Date midJanuary = local("America/New_York", 2025, 1, 15, 12 * 3600);
    const Date midFebruary = local("America/New_York", 2025, 2, 15, 12 * 3600);
    const std::vector<HistoryRecord> records = {record(lateOnJanuary31, Area::cleanup, 100)};
    const auto newYork = calendarIn("America/New_York");
    const auto utc = calendarIn("UTC");
    EXPECT_EQ(ActivitySummary::from(records, midJanuary, *newYork).freedThisMonth, 100);
    EXPECT_EQ(ActivitySummary::from(records, midFebruary, *newYork).freedThisMonth, 0);
    EXPECT_EQ(ActivitySummary::from(records, midJanuary, *utc).freedThisMonth, 0);
    EXPECT_EQ(ActivitySummary::from(records, midFebruary, *utc).freedThisMonth, 100);
    // Same month number, another year; and a moment the calendar cannot place.
    EXPECT_FALSE(newYork->isInSameMonth(local("America/New_York", 2024, 1, 20), midJanuary));
    EXPECT_FALSE(newYork->isInSameMonth(dateFromSeconds(std::numeric_limits<double>::infinity()), midJanuary));
}

TEST(Tips, OneTipADayInTurn) {
    const auto& all = Tips::all();
    // Ids equal positions, which lets the tests below compare ids alone.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].id, static_cast<int>(i));
    EXPECT_EQ(all[1].title, "Keep 15–20% free");

    const auto berlinCalendar = calendarIn(berlin);
    // The day's number in the era, 1 January of year 1 being day 1, modulo ten.
    const struct {
        const char* zone;
        int year, month, day;
        int tip;
    } days[] = {
        {"UTC", 1970, 1, 1, 5},      // Julian day 2,440,588
        {"UTC", 2025, 3, 5, 7},      // Julian day 2,460,740
        {"UTC", 1582, 10, 15, 8},    // the first Gregorian day follows 4 October
        {berlin, 1582, 10, 4, 7},
        {berlin, 2000, 2, 29, 1},
    };
    // The expected tip is the Julian day minus 1,721,423, modulo ten: 2,440,588 gives 719,165 and
    // so tip 5. The days dropped in October 1582 are not counted, so the 4th is day 577,737 with
    // tip 7 and the 15th is day 577,738 with tip 8.
    for (const auto& d : days) {
        const auto calendar = calendarIn(d.zone);
        EXPECT_EQ(Tips::ofTheDay(local(d.zone, d.year, d.month, d.day, 3600), *calendar).id, d.tip)
            << d.year << "-" << d.month << "-" << d.day;
    }

    // Consecutive local days, across a month's end and the spring clock change, one tip apart; the
    // last second of a day still gives that day's tip.
    const struct {
        int month, day;
    } consecutive[] = {{3, 26}, {3, 27}, {3, 28}, {3, 29}, {3, 30}, {3, 31}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};
    // 25 March 2025 is day 739,337, tip 7; the eleven steps from there pass through every id and
    // wrap from 9 to 0 on 28 March.
    int previous = Tips::ofTheDay(local(berlin, 2025, 3, 25), *berlinCalendar).id;
    for (const auto& d : consecutive) {
        const Date start = local(berlin, 2025, d.month, d.day);
        const int tip = Tips::ofTheDay(start, *berlinCalendar).id;
        EXPECT_EQ(tip, (previous + 1) % 10) << d.month << "-" << d.day;
        // Berlin's 30 March has only 23 hours, so counting days as blocks of 86,400 seconds from a
        // local midnight would slip at this boundary.
        EXPECT_EQ(Tips::ofTheDay(start - Seconds(1), *berlinCalendar).id, previous) << d.month << "-" << d.day;
        previous = tip;
    }
}

// Stands in for a calendar that can place no date, which forces the fallback whatever moment is
// passed.
class CalendarWithoutDays final : public platform::Calendar {
public:
    bool isInSameMonth(Date, Date) const override { return false; }
    std::optional<std::int64_t> dayOfEra(Date) const override { return std::nullopt; }
};

TEST(Tips, ACalendarThatCannotCountDaysGivesTheFirstTip) {
    // The moment is 23:00 UTC on 5 March 2025, which a working UTC calendar maps to tip 7, so
    // getting the first tip proves the fallback.
    EXPECT_EQ(Tips::ofTheDay(dateFromSeconds(1741215600), CalendarWithoutDays()), Tips::all()[0]);
    // Here the calendar is real and the date is not a number; the outcome must be the same.
    EXPECT_EQ(Tips::ofTheDay(dateFromSeconds(std::numeric_limits<double>::quiet_NaN()), *calendarIn("UTC")), Tips::all()[0]);
    // Hashing a copy shows that the hash depends on the tip's contents, not on its address.
    EXPECT_EQ(std::hash<Tips::Tip>()(Tips::all()[3]), std::hash<Tips::Tip>()(Tips::Tip(Tips::all()[3])));
}

}  // namespace
}  // namespace kiv
