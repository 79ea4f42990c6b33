// The JSON forms of counts, batches and the queue file, the timestamp, megabytes, and the facts
// of the app and the machine.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"
#include "UsageKit/UsageEvent.h"

namespace kiv {
namespace {

// 2025-06-15T14:06:40Z
const Date sample = dateFromSeconds(1'749'996'400);

// Gathers only the names, as a set, so a comparison fails on an extra key as well as on a missing
// one, whatever their order.
std::set<std::string> keysOf(const Json& j) {
    std::set<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.insert(k);
    return keys;
}

TEST(UsageEventJSON, OnlySetFieldsAreWritten) {
    const UsageEvent bare(UsageEvent::Name::appHeartbeat, sample);
    EXPECT_EQ(toJSON(bare), Json::parse(R"({"name":"app_heartbeat","at":"2025-06-15T14:06:40Z"})"));

    // The false and the 0 are deliberate inputs: a field is written when it is set, not when its
    // value is truthy.
    const UsageEvent full(UsageEvent::Name::appOpened, sample,
                          {.area = "cleanup", .feature = "f", .source = "update", .from = "1.2", .first = false,
                           .mb = 12, .items = 0});
    const Json j = toJSON(full);
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"name", "at", "area", "feature", "source", "from", "first", "mb", "items"}));
    // The type matters beyond the value, since reading refuses a number in place of a boolean.
    EXPECT_TRUE(j["first"].is_boolean());
    EXPECT_TRUE(j["mb"].is_number_integer());
    EXPECT_EQ(usageEventFromJSON(j), full);
    EXPECT_EQ(usageEventFromJSON(toJSON(bare)), bare);
}

TEST(UsageEventJSON, EveryNameRoundTripsAndNoOtherIsRead) {
    for (const auto* raw : {"app_opened", "app_heartbeat", "onboarding_completed", "area_opened", "scan_completed",
                            "clean_completed"}) {
        const auto name = usageEventNameFromRawValue(raw);
        // Must stop the test here, because the next line dereferences the optional.
        ASSERT_TRUE(name) << raw;
        EXPECT_EQ(rawValue(*name), raw);
    }
    // Matching is exact, including case. The lookup answers an unknown name with an empty
    // optional, while reading a whole count with such a name throws.
    for (const auto* raw : {"App_Opened", "app_closed", ""}) EXPECT_FALSE(usageEventNameFromRawValue(raw)) << raw;
    EXPECT_THROW(usageEventFromJSON(Json::parse(R"({"name":"app_closed","at":"2025-06-15T14:06:40Z"})")), DecodingError);
}

TEST(UsageEventJSON, FieldsOfAWrongTypeMakeTheCountUnreadable) {
    // Each text has a single defect: a value of the wrong type, a fraction where a whole number
    // belongs, a required key left out, or an array in place of the object. Nothing is converted,
    // so "12" is not taken as 12.
    for (const auto* text : {R"({"name":"area_opened","at":"2025-06-15T14:06:40Z","area":5})",
                             R"({"name":"scan_completed","at":"2025-06-15T14:06:40Z","mb":"12"})",
                             R"({"name":"scan_completed","at":"2025-06-15T14:06:40Z","items":1.5})",
                             R"({"name":"app_opened","at":"2025-06-15T14:06:40Z","first":1})",
                             R"({"at":"2025-06-15T14:06:40Z"})", R"({"name":"app_opened"})", R"(["app_opened"])"})
        EXPECT_THROW(usageEventFromJSON(Json::parse(text)), DecodingError) << text;
    // A null field is an absent one.
    EXPECT_EQ(usageEventFromJSON(Json::parse(R"({"name":"app_opened","at":"2025-06-15T14:06:40Z","area":null})")),
              UsageEvent(UsageEvent::Name::appOpened, sample));
}

TEST(UsageTimestamp, WholeSecondsInUTCWithZ) {
    EXPECT_EQ(usageTimestamp(sample), "2025-06-15T14:06:40Z");
    // The fraction is cut off, not rounded: .999 stays within second 40.
    EXPECT_EQ(usageTimestamp(dateFromSeconds(1'749'996'400.999)), "2025-06-15T14:06:40Z");
    EXPECT_EQ(usageTimestamp(dateFromSeconds(0)), "1970-01-01T00:00:00Z");
    // Rounding goes down, not towards zero. Half a second before the epoch belongs to the last
    // second of 1969; cutting towards zero would give 1970-01-01T00:00:00Z.
    EXPECT_EQ(usageTimestamp(dateFromSeconds(-0.5)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(usageTimestamp(dateFromSeconds(951'825'600)), "2000-02-29T12:00:00Z");
    EXPECT_EQ(usageTimestamp(dateFromSeconds(253'402'300'799)), "9999-12-31T23:59:59Z");
    // One second later the year would need five digits, which the fixed-width form cannot hold, so
    // it throws instead of writing a longer text. Infinity is refused in the same way.
    EXPECT_THROW(usageTimestamp(dateFromSeconds(253'402'300'800)), std::out_of_range);
    EXPECT_THROW(usageTimestamp(dateFromSeconds(std::numeric_limits<double>::infinity())), std::out_of_range);
}

TEST(UsageTimestamp, OnlyTheExactFormReadsBack) {
    EXPECT_EQ(usageDateFromTimestamp("2025-06-15T14:06:40Z"), sample);
    EXPECT_EQ(usageDateFromTimestamp("2024-02-29T00:00:00Z"), dateFromSeconds(1'709'164'800));
    // Near misses: fractions, a missing or numeric zone, wrong separators, short fields, and dates
    // or times that do not exist, such as 29 February 2025 or hour 24. "+025" has the right length
    // but a sign where a digit belongs. Failure is an empty optional, not an exception.
    for (const auto* text : {"2025-06-15T14:06:40.000Z", "2025-06-15T14:06:40", "2025-06-15T14:06:40+00:00",
                             "2025-06-15t14:06:40Z", "2025-06-15 14:06:40Z", "2025-6-15T14:06:40Z",
                             "2025-13-15T14:06:40Z", "2025-02-29T14:06:40Z", "2025-06-15T24:00:00Z",
                             "2025-06-15T14:60:00Z", "2025-06-15T14:06:60Z", "+025-06-15T14:06:40Z", ""})
        EXPECT_EQ(usageDateFromTimestamp(text), std::nullopt) << text;
}

TEST(UsageEventMegabytes, WholeDecimalMegabytesRoundedDown) {
    // A megabyte is 1,000,000 bytes here, so 2,999,999 bytes give 2. Negative sizes become 0, and
    // the largest 64-bit value must pass without overflow.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {-5, 0}, {0, 0}, {999'999, 0}, {1'000'000, 1}, {2'999'999, 2}, {INT64_MAX, INT64_MAX / 1'000'000}};
    for (const auto& [bytes, mb] : cases) EXPECT_EQ(UsageEvent::megabytes(bytes), mb) << bytes;
}

TEST(UsageEventAppOpened, SaysHowTheAppCameToBeOpened) {
    struct Case {
        bool newFile, onboarded;
        std::optional<std::string> lastSeen;
        std::optional<std::string> source, from;
        std::optional<bool> first;
    };
    // A new queue file without onboarding is a new install, whatever version was last seen. A new
    // file with onboarding done is an update even when the version is unknown or unchanged. With
    // an existing file, only a last seen version other than the current one makes an update.
    // "from" is filled only in an update whose last seen version differs.
    const std::vector<Case> cases = {
        {true, false, std::nullopt, "new", std::nullopt, true},
        {true, false, "1.0", "new", std::nullopt, true},
        {false, false, "1.0", "update", "1.0", std::nullopt},
        {true, true, "1.0", "update", "1.0", std::nullopt},
        {true, true, "2.0", "update", std::nullopt, std::nullopt},
        {true, true, std::nullopt, "update", std::nullopt, std::nullopt},
        {false, true, "2.0", std::nullopt, std::nullopt, std::nullopt},
        {false, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The last argument is the running version, so a last seen "2.0" means unchanged.
        const auto f = UsageEvent::appOpenedFields(c.newFile, c.onboarded, c.lastSeen, "2.0");
        EXPECT_EQ(f.source, c.source) << c.newFile << c.onboarded << c.lastSeen.value_or("-");
        EXPECT_EQ(f.from, c.from) << c.newFile << c.onboarded << c.lastSeen.value_or("-");
        EXPECT_EQ(f.first, c.first) << c.newFile << c.onboarded << c.lastSeen.value_or("-");
        // Tests presence, not value: a megabyte or item count of 0 would fail here too.
        EXPECT_FALSE(f.area || f.mb || f.items);
    }
}

TEST(UsageBatchJSON, AllNineKeysWithTheEventsInOrder) {
    // The device is a nested struct in memory, but its five values are written beside the ids at
    // the top level, giving nine keys.
    UsageBatch batch{"KIVCLEAN", "B-1", "I-1", {"1.2", "34", "12.0", "x86_64", "de-DE"},
                     {UsageEvent(UsageEvent::Name::appOpened, sample), UsageEvent(UsageEvent::Name::areaOpened, sample, {.area = "files"})}};
    const Json j = toJSON(batch);
    EXPECT_EQ(j, Json::parse(R"({"app":"KIVCLEAN","batchId":"B-1","installId":"I-1","version":"1.2","build":"34",
        "os":"12.0","arch":"x86_64","locale":"de-DE","events":[
        {"name":"app_opened","at":"2025-06-15T14:06:40Z"},
        {"name":"area_opened","at":"2025-06-15T14:06:40Z","area":"files"}]})"));
    // This moment lies far beyond the year 9999. One count that cannot be written makes the whole
    // batch throw; it is not left out silently.
    batch.events.push_back(UsageEvent(UsageEvent::Name::appOpened, dateFromSeconds(1e13)));
    EXPECT_THROW(toJSON(batch), std::out_of_range);
}

TEST(UsageQueueFile, IsReadTolerantly) {
    const std::string good = R"({"name":"app_opened","at":"2025-06-15T14:06:40Z"})";
    struct Case {
        std::string text;
        bool isNew;
        std::size_t queued;
        std::optional<std::int64_t> day;
    };
    // Without a string id nothing is kept and the file counts as new. With one, the other fields
    // fail separately: a missing or malformed queue reads as empty while the day survives, and a
    // day that is not a whole number is dropped while the queue survives. The queue itself is all
    // or nothing, so one unreadable count discards the good one before it.
    const std::vector<Case> cases = {
        {"", true, 0, {}},
        {"not json", true, 0, {}},
        {"{}", true, 0, {}},
        {"[]", true, 0, {}},
        {R"({"installId":7,"queue":[]})", true, 0, {}},
        {R"({"installId":"ID","queue":[)" + good + "," + good + R"(],"lastActiveDay":20254})", false, 2, 20254},
        {R"({"installId":"ID","lastActiveDay":20254})", false, 0, 20254},
        {R"({"installId":"ID","queue":{},"lastActiveDay":20254})", false, 0, 20254},
        {R"({"installId":"ID","queue":[)" + good + R"(,{"name":"app_closed","at":"2025-06-15T14:06:40Z"}],"lastActiveDay":20254})",
         false, 0, 20254},
        {R"({"installId":"ID","queue":[{"name":"app_opened","at":"2025-06-15T14:06:40.5Z"}],"lastActiveDay":20254})", false, 0, 20254},
        {R"({"installId":"ID","queue":[)" + good + R"(],"lastActiveDay":"20254"})", false, 1, {}},
        {R"({"installId":"ID","queue":[)" + good + R"(],"lastActiveDay":20254.5})", false, 1, {}},
    };
    for (const auto& c : cases) {
        const auto stored = UsageStored::read(c.text);
        EXPECT_EQ(!stored, c.isNew) << c.text;
        // An empty result has no fields to check, so the queue size and day in those rows are not
        // compared.
        if (!stored) continue;
        EXPECT_EQ(stored->installId, "ID") << c.text;
        EXPECT_EQ(stored->queue.size(), c.queued) << c.text;
        EXPECT_EQ(stored->lastActiveDay, c.day) << c.text;
    }
}

TEST(UsageQueueFile, WritesIdAndQueueAlwaysAndTheDayWhenKnown) {
    UsageStored stored{"ID", {}, std::nullopt};
    // An empty queue is still written as an array, whereas an unknown day leaves its key out
    // altogether.
    EXPECT_EQ(toJSON(stored), Json::parse(R"({"installId":"ID","queue":[]})"));
    stored.queue.push_back(UsageEvent(UsageEvent::Name::appOpened, sample, {.source = "new", .first = true}));
    stored.lastActiveDay = utcDayNumber(sample);
    // 20254 days are 1,749,945,600 seconds; the remaining 50,800 are the 14:06:40 of the sample
    // and are dropped.
    EXPECT_EQ(stored.lastActiveDay, 20254);
    EXPECT_EQ(UsageStored::read(toJSON(stored).dump()), stored);
}

TEST(UsageDayNumber, WholeUTCDaysRoundedDown) {
    EXPECT_EQ(utcDayNumber(dateFromSeconds(0)), 0);
    EXPECT_EQ(utcDayNumber(dateFromSeconds(86'399.9)), 0);
    EXPECT_EQ(utcDayNumber(dateFromSeconds(86'400)), 1);
    // Rounded down, a second before the epoch is day -1. Cutting towards zero would merge it with
    // day 0.
    EXPECT_EQ(utcDayNumber(dateFromSeconds(-1)), -1);
}

TEST(UsageDeviceFacts, ComeFromTheBundleAndFallBackWhenAKeyIsMissing) {
    test::TempDir dir("kiv-bundle");
    // One bundle has both keys, one has neither, and one has them with values that are not
    // strings.
    const std::string withKeys = dir / "With.app", without = dir / "Without.app", wrongKinds = dir / "Wrong.app";
    test::makeDirs(withKeys + "/Contents");
    test::makeDirs(without + "/Contents");
    test::makeDirs(wrongKinds + "/Contents");
    platform::writePropertyListAtomically(
        withKeys + "/Contents/Info.plist",
        platform::PropertyList::Dictionary{{"CFBundleShortVersionString", "2.4"}, {"CFBundleVersion", "240"}},
        platform::PropertyList::Format::xml);
    platform::writePropertyListAtomically(without + "/Contents/Info.plist",
                                          platform::PropertyList::Dictionary{{"CFBundleIdentifier", "x"}});
    // The number 2 must not be turned into the version "2"; a value of the wrong kind is treated
    // like a missing key.
    platform::writePropertyListAtomically(
        wrongKinds + "/Contents/Info.plist",
        platform::PropertyList::Dictionary{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", true}});

    // The first language in the list is the one reported, and an empty list leads to "und".
    const platform::FakePreferredLanguages german({"de-DE", "en"}), none({});
    const auto d = UsageDevice::current(withKeys, german);
    EXPECT_EQ(d.version, "2.4");
    EXPECT_EQ(d.build, "240");
    EXPECT_EQ(d.locale, "de-DE");
    // Architecture and system version come from the machine running the test, so only their form
    // can be checked.
    EXPECT_TRUE(d.arch == "x86_64" || d.arch == "arm64") << d.arch;
    EXPECT_TRUE(std::regex_match(d.os, std::regex("[0-9]+\\.[0-9]+"))) << d.os;

    // The last path is never created, so a bundle that does not exist must give the same fallbacks
    // as one without the keys, and must not throw.
    for (const auto& bundle : {without, wrongKinds, dir / "Missing.app"}) {
        const auto f = UsageDevice::current(bundle, none);
        EXPECT_EQ(f.version, "0") << bundle;
        EXPECT_EQ(f.build, "0") << bundle;
        EXPECT_EQ(f.locale, "und");
    }
}

TEST(UsageDeviceFacts, SystemVersionIsMajorAndMinor) {
    // Only VERSION_ID counts, not the 12 in the pretty name. A missing minor becomes 0 and a third
    // component is dropped, so 3.18.4 gives 3.18. Either kind of quote or none is accepted, a
    // carriage return at the line's end is ignored, and the last of several assignments wins.
    // Anything without a usable number gives 0.0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nID=debian\n", "12.0"},
        {"VERSION_ID=22.04\n", "22.04"},
        {"VERSION_ID='3.18.4'\n", "3.18"},
        {"VERSION_ID=\"13.2\"\r\n", "13.2"},
        {"VERSION_ID=\"2023.1\"\nVERSION_ID=\"39\"\n", "39.0"},
        {"VERSION_ID=rolling\n", "0.0"},
        {"ID=arch\n", "0.0"},
        {"", "0.0"},
    };
    for (const auto& [text, os] : cases) EXPECT_EQ(osVersionFromOSRelease(text), os) << text;
    test::TempDir dir("kiv-os");
    EXPECT_EQ(currentOSVersion(test::writeFile(dir / "os-release", "VERSION_ID=\"13\"\n")), "13.0");
    // A file that cannot be found gives the same answer as one without a version, so callers get
    // no separate error.
    EXPECT_EQ(currentOSVersion(dir / "missing"), "0.0");
}

TEST(UsageSendErrorValue, NamesTheRefusalAndItsStatus) {
    const auto e = UsageSendError::rejected(422);
    EXPECT_EQ(e.status(), 422);
    // Two refusals are equal only when their statuses match, so 422 and 400 differ.
    EXPECT_EQ(e, UsageSendError::rejected(422));
    EXPECT_NE(e, UsageSendError::rejected(400));
    // The recorder's log line for a refused batch names the status, so the text has to carry it.
    EXPECT_NE(std::string(e.what()).find("422"), std::string::npos);
}

}  // namespace
}  // namespace kiv
