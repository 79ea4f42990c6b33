// The throttle and the request of the app's notifications, with an in-memory domain and a centre
// that records what it is handed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "CleanerCore/Log.h"
#include "KivTidewell/Notifier.h"
#include "TestSupport/ManualScheduler.h"

namespace kiv {
namespace {

using platform::PropertyList;

// Posts through a Notifier and checks two results: the last-post dates kept in the defaults under
// timesKey, and the requests the centre recorded. The fixture and the notifier hold the same
// scheduler, defaults and centre, so a test can plant a stored record or a failure before a post
// and read the outcome after it. The scheduler has to run its due work before the centre is looked
// at. Expected dates and identifiers derive from t0, the clock's time when the fixture was built.
class NotifierTest : public ::testing::Test {
protected:
    std::shared_ptr<test::ManualScheduler> main_ = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<platform::InMemoryUserDefaults> defaults_ = std::make_shared<platform::InMemoryUserDefaults>();
    std::shared_ptr<platform::FakeNotificationCenter> center_ = std::make_shared<platform::FakeNotificationCenter>();
    // Members are built in the order of their declaration, so the notifier must stay below the
    // scheduler, defaults and centre it is given.
    Notifier notifier_{main_, main_->clock(), defaults_, center_, "/Applications/Kiv Tidewell.app"};
    Date t0 = main_->now();
    std::string t0Text = std::to_string(static_cast<std::int64_t>(secondsSince1970(t0)));
    // A negative argument gives a future date: ago(-7200) lies two hours after t0.
    Date ago(double seconds) const { return t0 - Seconds(seconds); }
};

TEST_F(NotifierTest, ThrottlesEachKindByItsLastPostAndKeepsThirtyDays) {
    struct Case {
        const char* name;
        std::optional<PropertyList> stored;
        std::string kind;
        double every;
        bool granted;
        bool shown;
        PropertyList::Dictionary after;  // the stored record afterwards
    };
    // The interval's end is inclusive: after 3599 of 3600 seconds the kind is still quiet, after
    // 3600 it posts. Dates are trimmed at 2592000 seconds, which is 30 * 86400, while 29 days
    // stay. Trimming goes with a post that passes the throttle: the throttled row with a stray
    // value keeps that value in its record.
    const Case cases[] = {
        {"less than the interval", PropertyList::Dictionary{{"trash", ago(3599)}}, "trash", 3600, true, false,
         {{"trash", ago(3599)}}},
        {"exactly the interval", PropertyList::Dictionary{{"trash", ago(3600)}}, "trash", 3600, true, true, {{"trash", t0}}},
        {"30 days gone, 29 kept",
         PropertyList::Dictionary{{"old", ago(2592000)}, {"recent", ago(29 * 86400.0)}}, "lowDisk", 86400, true, true,
         {{"recent", ago(29 * 86400.0)}, {"lowDisk", t0}}},
        {"a stray value dropped, the dates kept",
         PropertyList::Dictionary{{"bad", "text"}, {"trash", ago(100)}}, "lowDisk", 86400, true, true,
         {{"trash", ago(100)}, {"lowDisk", t0}}},
        {"a stray value does not free a throttled kind",
         PropertyList::Dictionary{{"bad", 1}, {"trash", ago(100)}}, "trash", 3600, true, false,
         {{"bad", 1}, {"trash", ago(100)}}},
        {"a record that is not a map", PropertyList("x"), "trash", 3600, true, true, {{"trash", t0}}},
        {"no record", std::nullopt, "trash", 3600, true, true, {{"trash", t0}}},
        {"a future date keeps its kind quiet", PropertyList::Dictionary{{"trash", ago(-7200)}}, "trash", 3600, true, false,
         {{"trash", ago(-7200)}}},
        {"a future date is never trimmed", PropertyList::Dictionary{{"trash", ago(-7200)}}, "lowDisk", 3600, true, true,
         {{"trash", ago(-7200)}, {"lowDisk", t0}}},
        {"refused permission still counts", std::nullopt, "trash", 3600, false, false, {{"trash", t0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one notifier, so the record is cleared; otherwise a date left by one row
        // would throttle the same kind in the next.
        defaults_->remove(Notifier::timesKey);
        if (c.stored) defaults_->set(Notifier::timesKey, *c.stored);
        center_->added.clear();
        center_->grant = c.granted;
        notifier_.post(c.kind, "Title", "Body", {{"area", "storageMap"}}, Seconds(c.every));
        main_->runDue();
        EXPECT_EQ(defaults_->object(Notifier::timesKey), std::optional<PropertyList>(c.after));
        if (!c.shown) {
            EXPECT_TRUE(center_->added.empty());
            continue;
        }
        ASSERT_EQ(center_->added.size(), 1u);
        EXPECT_EQ(center_->added[0],
                  (platform::NotificationRequest{"kiv-cleaner-" + c.kind + "-" + t0Text, "Title", "Body", {{"area", "storageMap"}}}));
    }
}

TEST_F(NotifierTest, TwoKindsInOneSecondAreTwoNotificationsAndAFailedAddIsLoggedOnce) {
    ScopedLogCapture log;
    center_->addError = "The service refused it.";
    notifier_.post("trash", "A", "a", {}, Seconds(86400));
    // Half a second on, the whole second is expected to be the same, so both identifiers end in
    // t0Text and differ by the kind alone.
    main_->advance(Seconds(0.5));
    notifier_.post("lowDisk", "B", "b", {}, Seconds(86400));
    main_->runDue();
    ASSERT_EQ(center_->added.size(), 2u);
    EXPECT_EQ(center_->added[0].identifier, "kiv-cleaner-trash-" + t0Text);
    EXPECT_EQ(center_->added[1].identifier, "kiv-cleaner-lowDisk-" + t0Text);
    EXPECT_EQ(log.sink().lines(), (std::vector<std::string>{"[monitor] Alert not shown: The service refused it.",
                                                            "[monitor] Alert not shown: The service refused it."}));
    // The failure still counts for the throttle.
    notifier_.post("trash", "A", "a", {}, Seconds(86400));
    // Half a second of the 86400 has passed, so this post is throttled and the count stays at two.
    main_->runDue();
    EXPECT_EQ(center_->added.size(), 2u);
}

TEST_F(NotifierTest, OutsideAnAppBundleNothingIsAsked) {
    // This path names no .app bundle, unlike the fixture's, so the post must leave the centre's
    // request count at zero.
    Notifier loose(main_, main_->clock(), defaults_, center_, "/usr/bin/kiv");
    loose.post("trash", "A", "a", {}, Seconds(60));
    main_->runDue();
    EXPECT_EQ(center_->requests, 0);
    EXPECT_TRUE(center_->added.empty());
    EXPECT_TRUE(defaults_->object(Notifier::timesKey));
}

}  // namespace
}  // namespace kiv
