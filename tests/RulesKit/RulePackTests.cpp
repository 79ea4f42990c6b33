/*
 * Checks how rule packs are read from JSON and written back, and how the decoded values then
 * answer questions about switches, withdrawn rules, anchors, threat values and announcements. Most
 * decoding cases start from a document that is known to decode and change one thing, so a failure
 * points at that change. The announcement tests turn wall-clock times with a fixed offset into
 * instants and ask isShown about them in a named time zone, which keeps the expected answer
 * independent of the zone code under test. The tests share only constants and builder functions,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <unordered_set>

#include "PlatformKit/TimeZone.h"
#include "RulesKit/RulePack.h"

using namespace kiv;

namespace {

// Decodes as it stands, with no optional field given. The builders below parse it anew on each
// call, so one case's edit cannot leak into another.
const char* minimalRule = R"({"id": "junk.a", "category": "userCaches", "anchor": "userCaches",
                              "match": "children", "safety": "safe", "reason": "Because."})";

// A pack of one rule whose JSON is changed by the given edit.
std::string packWithRule(const std::function<void(Json&)>& edit) {
    Json rule = Json::parse(minimalRule);
    edit(rule);
    return Json{{"version", 3}, {"rules", Json::array({rule})}}.dump();
}

// Like packWithRule, but the edit sees the whole document, for cases that add top-level keys or
// further entries to the rules.
std::string packWith(const std::function<void(Json&)>& edit) {
    Json pack = {{"version", 3}, {"rules", Json::array({Json::parse(minimalRule)})}};
    edit(pack);
    return pack.dump();
}

// Seconds since 1970 of a wall-clock time at a fixed offset from UTC.
Date at(int y, int mo, int d, int h, int mi, int offsetMinutes) {
    // tm counts years from 1900 and months from 0. timegm reads the fields as UTC whatever the
    // machine's own zone is, and the offset is then taken off: 23:59 at +120 minutes becomes 21:59
    // UTC.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return dateFromSeconds(static_cast<double>(timegm(&tm)) - offsetMinutes * 60.0);
}

}  // namespace

TEST(RulePackDocument, SmallestDocumentAndDefaults) {
    auto pack = decodeRulePack(R"({"version": 1, "rules": []})");
    EXPECT_EQ(pack.version, 1);
    EXPECT_TRUE(pack.activeRules().empty());
    EXPECT_FALSE(pack.minimumAppBuild);
    // A switch the pack does not name gives back the caller's default, so both defaults are tried.
    EXPECT_TRUE(pack.isSwitchedOn("area.cleanup", true));
    EXPECT_FALSE(pack.isSwitchedOn("area.cleanup", false));

    auto emptySwitches = decodeRulePack(R"({"version": 1, "rules": [], "switches": {}, "withdrawn": []})");
    EXPECT_TRUE(emptySwitches.isSwitchedOn("area.files", true));
    EXPECT_FALSE(emptySwitches.isSwitchedOn("area.files", false));

    // A named switch overrides the default in both directions. Names are compared with case:
    // "area.Cloud" is not "area.cloud", so it falls back to the default true.
    auto switched = decodeRulePack(R"({"version": 1, "rules": [], "switches": {"area.cloud": false, "x": true}})");
    EXPECT_FALSE(switched.isSwitchedOn("area.cloud", true));
    EXPECT_TRUE(switched.isSwitchedOn("x", false));
    EXPECT_TRUE(switched.isSwitchedOn("area.Cloud", true));
}

TEST(RulePackDocument, RuleFieldsAbsentNullAndUnknown) {
    auto pack = decodeRulePack(packWithRule([](Json& r) {
        // Null in an optional field reads as if the field were absent. In a required field such as
        // reason it is an error, as the table of bad documents shows.
        r["pattern"] = nullptr;
        r["owner"] = nullptr;
        // Unknown keys are skipped, so a pack may carry fields that this build does not know.
        r["comment"] = "ignored";
        r["fileMethod"] = "trash";
    }));
    ASSERT_EQ(pack.rules.size(), 1u);
    const Rule& r = pack.rules[0];
    EXPECT_FALSE(r.pattern);
    EXPECT_FALSE(r.owner);
    EXPECT_FALSE(r.include);
    // The two methods are independent: setting fileMethod to trash leaves folders at their
    // default, delete.
    EXPECT_EQ(r.methodForFiles(), RemovalMethod::trash);
    EXPECT_EQ(r.methodForFolders(), RemovalMethod::delete_);

    // The safety level also reads from its number, as scan items write it elsewhere.
    EXPECT_EQ(decodeRulePack(packWithRule([](Json& j) { j["safety"] = 1; })).rules[0].safety, SafetyLevel::review);
    EXPECT_EQ(decodeRulePack(packWithRule([](Json& j) { j["safety"] = "risky"; })).rules[0].safety,
              SafetyLevel::risky);

    auto plain = decodeRulePack(packWithRule([](Json&) {}));
    EXPECT_EQ(plain.rules[0].methodForFiles(), RemovalMethod::delete_);
    EXPECT_EQ(plain.rules[0].methodForFolders(), RemovalMethod::delete_);
}

TEST(RulePackDocument, FullRuleRoundTripsThroughItsJSON) {
    Rule r;
    r.id = "junk.b";
    r.category = "xcodeJunk";
    r.anchor = AnchorID::lmStudio;
    r.match = MatchKind::glob;
    r.pattern = "server-logs/*";
    r.include = std::vector<std::string>{"*.log"};
    // An empty list is not the same as no list. It has to come back as an empty list, or the
    // comparison with the original fails.
    r.exclude = std::vector<std::string>{};
    r.review = std::vector<std::string>{"Backup*", "ü*"};
    r.safety = SafetyLevel::risky;
    r.folderMethod = RemovalMethod::deleteContents;
    r.fileMethod = RemovalMethod::trash;
    r.ownerFromName = false;
    r.minimumAgeDays = 30;
    r.owner = "ai.elementlabs.lmstudio";
    r.reason = "Old.";
    RulePack p;
    p.version = 9;
    p.minimumAppBuild = 12;
    p.rules = {r};
    p.switches = std::map<std::string, bool>{{"area.speed", false}};
    p.withdrawn = std::vector<std::string>{"junk.c"};
    p.threats = std::vector<ThreatIndicator>{{ThreatIndicator::Kind::teamID, "ABCDE12345", "Bad"}};
    // The first announcement fills the optional fields after the body and the second leaves them
    // out, so both forms go through the round trip.
    p.announcements = std::vector<Announcement>{
        {"a1", Announcement::Kind::survey, "T", "B", "https://x/", "Go", 7, "2026-01-02"},
        {"a2", Announcement::Kind::newsletter, "T", "B"}};
    auto back = decodeRulePack(encodeRulePack(p));
    EXPECT_EQ(back, p);
    // Equal packs must hash alike, or unordered containers would treat them as different.
    EXPECT_EQ(std::hash<RulePack>()(back), std::hash<RulePack>()(p));
    // An absent optional is left out of the JSON, not written as null.
    EXPECT_FALSE(toJSON(p.announcements->at(1)).contains("until"));

    // The repeated rule collapses into one entry. The copy that differs only in its reason counts
    // as a second, so equality has to take the reason into account.
    std::unordered_set<Rule> set{r, r};
    Rule other = r;
    other.reason = "Other.";
    set.insert(other);
    EXPECT_EQ(set.size(), 2u);
}

// One bad value anywhere rejects the whole pack; nothing is dropped to save the rest. The kind
// tells the causes apart: keyNotFound for a missing required key, valueNotFound for null in its
// place, typeMismatch for the wrong JSON type, and dataCorrupted for text that does not parse or a
// value of the right type that is not allowed.
TEST(RulePackDocument, BadDocumentsFailAsAWhole) {
    using K = DecodingError::Kind;
    struct Case {
        const char* what;
        std::string text;
        K kind;
    };
    // Puts a valid entry before the one under test, so a decoder that skipped bad entries and kept
    // the good one would be noticed.
    auto announcement = [](const char* kind) {
        return packWith([kind](Json& p) {
            p["announcements"] = Json::array(
                {{{"id", "ok"}, {"kind", "news"}, {"title", "t"}, {"body", "b"}},
                 {{"id", "bad"}, {"kind", kind}, {"title", "t"}, {"body", "b"}}});
        });
    };
    // Some neighbouring cases differ in kind. 2.5 is a number but not a whole one, so it is
    // dataCorrupted, while "2" is a string and so a typeMismatch. 9223372036854775808 is one more
    // than a signed 64-bit integer can hold. Numbers and booleans do not stand in for each other,
    // and null inside a list is a typeMismatch, not a valueNotFound.
    const Case cases[] = {
        {"not JSON", "{\"version\": 1, ", K::dataCorrupted},
        {"not an object", "[1]", K::typeMismatch},
        {"invalid UTF-8", "{\"version\": 1, \"rules\": [], \"x\": \"\xff\"}", K::dataCorrupted},
        {"version missing", R"({"rules": []})", K::keyNotFound},
        {"version null", R"({"version": null, "rules": []})", K::valueNotFound},
        {"version a string", R"({"version": "2", "rules": []})", K::typeMismatch},
        {"version not whole", R"({"version": 2.5, "rules": []})", K::dataCorrupted},
        {"version too large", R"({"version": 9223372036854775808, "rules": []})", K::dataCorrupted},
        {"rules missing", R"({"version": 2})", K::keyNotFound},
        {"rules an object", R"({"version": 2, "rules": {}})", K::typeMismatch},
        {"minimumAppBuild not whole", R"({"version": 2, "minimumAppBuild": 1.5, "rules": []})", K::dataCorrupted},
        {"switch a number", R"({"version": 2, "rules": [], "switches": {"area.files": 1}})", K::typeMismatch},
        {"switches an array", R"({"version": 2, "rules": [], "switches": []})", K::typeMismatch},
        {"withdrawn holds a number", R"({"version": 2, "rules": [], "withdrawn": ["a", 1]})", K::typeMismatch},
        {"rule id missing", packWithRule([](Json& r) { r.erase("id"); }), K::keyNotFound},
        {"rule reason null", packWithRule([](Json& r) { r["reason"] = nullptr; }), K::valueNotFound},
        {"rule category a number", packWithRule([](Json& r) { r["category"] = 3; }), K::typeMismatch},
        {"anchor in other case", packWithRule([](Json& r) { r["anchor"] = "UserCaches"; }), K::dataCorrupted},
        {"anchor of a later build", packWithRule([](Json& r) { r["anchor"] = "photosLibrary"; }), K::dataCorrupted},
        {"match unknown", packWithRule([](Json& r) { r["match"] = "regex"; }), K::dataCorrupted},
        {"safety unknown", packWithRule([](Json& r) { r["safety"] = "Safe"; }), K::dataCorrupted},
        {"safety out of range", packWithRule([](Json& r) { r["safety"] = 3; }), K::dataCorrupted},
        {"folderMethod unknown", packWithRule([](Json& r) { r["folderMethod"] = "shred"; }), K::dataCorrupted},
        {"fileMethod a bool", packWithRule([](Json& r) { r["fileMethod"] = true; }), K::typeMismatch},
        {"include a string", packWithRule([](Json& r) { r["include"] = "*.log"; }), K::typeMismatch},
        {"exclude holds null", packWithRule([](Json& r) { r["exclude"] = Json::array({"a", nullptr}); }),
         K::typeMismatch},
        {"ownerFromName a number", packWithRule([](Json& r) { r["ownerFromName"] = 1; }), K::typeMismatch},
        {"minimumAgeDays not whole", packWithRule([](Json& r) { r["minimumAgeDays"] = 0.5; }), K::dataCorrupted},
        {"minimumAgeDays a string", packWithRule([](Json& r) { r["minimumAgeDays"] = "7"; }), K::typeMismatch},
        {"rule not an object", packWith([](Json& p) { p["rules"].push_back("junk.b"); }), K::typeMismatch},
        {"threat kind unknown", packWith([](Json& p) {
             p["threats"] = Json::array({{{"kind", "md5"}, {"value", "00"}, {"name", "x"}}});
         }),
         K::dataCorrupted},
        {"threat kind in other case", packWith([](Json& p) {
             // Kinds are matched with case, so "SHA256" is as unknown as "md5".
             p["threats"] = Json::array({{{"kind", "SHA256"}, {"value", "00"}, {"name", "x"}}});
         }),
         K::dataCorrupted},
        {"threat name missing", packWith([](Json& p) {
             p["threats"] = Json::array({{{"kind", "sha256"}, {"value", "00"}}});
         }),
         K::keyNotFound},
        {"announcement kind unknown", announcement("promo"), K::dataCorrupted},
        {"announcement until a number", packWith([](Json& p) {
             // The last day has to be text. A number fails here while decoding, whereas a string
             // that is no date is judged later, by isShown.
             p["announcements"] =
                 Json::array({{{"id", "a"}, {"kind", "news"}, {"title", "t"}, {"body", "b"}, {"until", 20260331}}});
         }),
         K::typeMismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            decodeRulePack(c.text);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test as well.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
    }
}

TEST(RulePackDocument, WithdrawnRules) {
    // The id "a" appears twice with different categories, which decoding accepts; that lets the
    // cases below show what withdrawing a shared id does.
    auto text = R"({"version": 1, "rules": [
        {"id": "a", "category": "c", "anchor": "userLogs", "match": "files", "safety": "safe", "reason": "r"},
        {"id": "b", "category": "c", "anchor": "userLogs", "match": "files", "safety": "review", "reason": "r"},
        {"id": "a", "category": "d", "anchor": "userLogs", "match": "files", "safety": "safe", "reason": "r"},
        {"id": "c", "category": "c", "anchor": "userLogs", "match": "files", "safety": "safe", "reason": "r"}],
        "withdrawn": WITHDRAWN})";
    // Puts the given JSON in place of the nine-letter marker, then joins the ids of the active
    // rules in order. The search is by case, so it passes over the lower-case key and finds the
    // marker.
    auto ids = [&](const char* withdrawn) {
        std::string doc = text;
        doc.replace(doc.find("WITHDRAWN"), 9, withdrawn);
        auto pack = decodeRulePack(doc);
        // Withdrawing does not remove anything from rules; only activeRules() leaves the rule out.
        EXPECT_EQ(pack.rules.size(), 4u);
        std::string out;
        for (const auto& r : pack.activeRules()) out += r.id;
        return out;
    };
    EXPECT_EQ(ids("[]"), "abac");
    EXPECT_EQ(ids("null"), "abac");
    // Withdrawal goes by id, so both rules named "a" go and "abac" becomes "bc".
    EXPECT_EQ(ids(R"(["a"])"), "bc");
    // An id that no rule has is ignored, and the rest of the list still applies.
    EXPECT_EQ(ids(R"(["nothing", "c"])"), "aba");
    EXPECT_EQ(ids(R"(["a", "b", "c"])"), "");
}

TEST(RulePackDocument, Anchors) {
    Locations mac("/Users/a", "/", 501);
    // On macOS /var is a link to /private/var, and the anchor gives the resolved path.
    EXPECT_EQ(anchor::url(AnchorID::varLog, mac), "/private/var/log");
    EXPECT_EQ(anchor::url(AnchorID::userTrash, mac), "/Users/a/.Trash");
    EXPECT_EQ(anchor::url(AnchorID::mailDownloads, mac),
              "/Users/a/Library/Containers/com.apple.mail/Data/Library/Mail Downloads");
    // With both folders moved, system anchors follow the root and user anchors follow the home
    // folder, so a test can keep scans inside a fixture.
    Locations fixture("/tmp/h", "/tmp/root", 501);
    EXPECT_EQ(anchor::url(AnchorID::systemCaches, fixture), "/tmp/root/Library/Caches");
    EXPECT_EQ(anchor::url(AnchorID::userCaches, fixture), "/tmp/h/Library/Caches");

    // The names are collected in the order of allCases, so the expected strings fix both which
    // anchors need the privilege or the access and the order they are listed in. A new anchor of
    // either sort has to be added here.
    std::string admin, fullDisk;
    for (auto a : anchor::allCases) {
        EXPECT_EQ(anchor::fromRawValue(anchor::rawValue(a)), a);
        if (anchor::privilege(a) == Privilege::admin) admin += std::string(rawValue(a)) + " ";
        if (anchor::needsFullDiskAccess(a)) fullDisk += std::string(rawValue(a)) + " ";
    }
    EXPECT_EQ(admin, "systemCaches systemLogs varLog ");
    EXPECT_EQ(fullDisk, "userContainers groupContainers deviceBackups mailDownloads userTrash ");
    EXPECT_EQ(rawValue(anchor::allCases.front()), "userCaches");
    EXPECT_EQ(rawValue(anchor::allCases.back()), "lmStudio");
    EXPECT_FALSE(anchor::fromRawValue("usercaches"));
    EXPECT_EQ(matchKind::fromRawValue("glob"), MatchKind::glob);
    EXPECT_FALSE(matchKind::fromRawValue("Glob"));
}

// Each kind has its own form. sha256 takes 64 lower-case hex digits and cdhash takes 40; teamID
// takes ten characters, with a lower-case letter refused. For bundleID, three characters pass and
// two do not, 255 pass and 256 do not; letters, digits, dots and hyphens are accepted, while an
// underscore, a space or a non-ASCII letter is not. The run of 255 letters shows that no dot is
// required.
TEST(ThreatIndicators, Forms) {
    using K = ThreatIndicator::Kind;
    const std::string sha = "275a021bbfb6489e54d471899f7db9d1663fc695ec2fe2a2c4538aabf651fd0f";
    std::string upperSha = sha;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, and plain char may be signed.
    for (auto& c : upperSha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        K kind;
        std::string value;
        bool wellFormed;
    };
    const Case cases[] = {
        {K::sha256, sha, true},
        {K::sha256, upperSha, false},
        {K::sha256, sha.substr(0, 40), false},
        {K::sha256, sha.substr(0, 63) + "g", false},
        {K::sha256, "", false},
        {K::cdhash, sha.substr(0, 40), true},
        {K::cdhash, sha, false},
        {K::cdhash, upperSha.substr(0, 40), false},
        {K::teamID, "ABCDE12345", true},
        {K::teamID, "ABCDe12345", false},
        {K::teamID, "ABCDE1234", false},
        {K::teamID, "ABCDE123456", false},
        {K::teamID, "", false},
        {K::bundleID, "a.b", true},
        {K::bundleID, "com.Example-App.x2", true},
        {K::bundleID, "ab", false},
        {K::bundleID, std::string(255, 'a'), true},
        {K::bundleID, std::string(256, 'a'), false},
        {K::bundleID, "com.ex_ample", false},
        {K::bundleID, "com.ex ample", false},
        {K::bundleID, "com.exämple", false},
        {K::bundleID, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ThreatIndicator::rawValue(c.kind)) + " " + c.value);
        EXPECT_EQ(ThreatIndicator(c.kind, c.value, "n").isWellFormed(), c.wellFormed);
    }
    // Each kind must come back from its own raw text, so stored names and the enum cannot drift
    // apart.
    for (auto k : ThreatIndicator::allKinds) EXPECT_EQ(ThreatIndicator::kindFromRawValue(ThreatIndicator::rawValue(k)), k);
    EXPECT_FALSE(ThreatIndicator::kindFromRawValue("teamid"));
    EXPECT_EQ(Announcement::kindFromRawValue("newsletter"), Announcement::Kind::newsletter);
    EXPECT_FALSE(Announcement::kindFromRawValue("News"));
}

TEST(Announcements, ShownByBuild) {
    auto utc = platform::makeTimeZone("UTC");
    ASSERT_TRUE(utc);
    Date now = at(2026, 3, 1, 12, 0, 0);
    // The seventh argument is the lowest build that sees the announcement, and the limit is
    // inclusive: 11 is refused and 12 accepted.
    Announcement a("a", Announcement::Kind::news, "T", "B", std::nullopt, std::nullopt, 12);
    EXPECT_FALSE(a.isShown(11, now, *utc));
    EXPECT_TRUE(a.isShown(12, now, *utc));
    // Build and last day must both allow it: build 11 stays refused although the day has not
    // passed.
    a.until = "2026-03-31";
    EXPECT_TRUE(a.isShown(13, now, *utc));
    EXPECT_FALSE(a.isShown(11, now, *utc));
    // With neither limit set, even a negative build and a date in 2100 are accepted.
    Announcement always("b", Announcement::Kind::survey, "T", "B");
    EXPECT_TRUE(always.isShown(-5, at(2100, 1, 1, 0, 0, 0), *utc));
}

// The last day counts in full in the viewer's own zone. For Kiritimati, at +14:00, it ends at
// 10:00 UTC on 31 March; for Los Angeles, at -07:00, it ends at 07:00 UTC on 1 April.
TEST(Announcements, LastDayInSeveralTimeZones) {
    // Offsets from UTC on 31 March and 1 April 2026, from the published rules of each zone.
    struct Zone {
        const char* name;
        int offsetMinutes;
    };
    const Zone zones[] = {{"UTC", 0},
                          {"Europe/Berlin", 120},
                          {"America/Los_Angeles", -420},
                          {"Asia/Kolkata", 330},
                          {"Pacific/Auckland", 780},
                          {"Pacific/Kiritimati", 840}};
    Announcement a("a", Announcement::Kind::news, "T", "B", std::nullopt, std::nullopt, std::nullopt, "2026-03-31");
    for (const auto& z : zones) {
        SCOPED_TRACE(z.name);
        auto tz = platform::makeTimeZone(z.name);
        ASSERT_TRUE(tz);
        EXPECT_TRUE(a.isShown(1, at(2026, 3, 31, 23, 59, z.offsetMinutes), *tz));
        // Half a second before midnight is still the last day, so the end must not be rounded to a
        // whole minute or second.
        EXPECT_TRUE(a.isShown(1, at(2026, 3, 31, 23, 59, z.offsetMinutes) + Seconds(59.5), *tz));
        // The end itself is excluded: at 00:00 on the next day the announcement is gone.
        EXPECT_FALSE(a.isShown(1, at(2026, 4, 1, 0, 0, z.offsetMinutes), *tz));
    }
    // An unknown zone name gives an empty result, not a fallback to some other zone.
    EXPECT_FALSE(platform::makeTimeZone("Europe/Atlantis"));
}

TEST(Announcements, DaysOnWhichTheClocksChange) {
    auto berlin = platform::makeTimeZone("Europe/Berlin");
    auto newYork = platform::makeTimeZone("America/New_York");
    ASSERT_TRUE(berlin && newYork);
    // Berlin springs forward on 29 March 2026: the day has 23 hours, so the announcement stays
    // until 01:00 summer time on the next day, 86,400 s after the day's start at 00:00 +01:00.
    Announcement spring("s", Announcement::Kind::news, "T", "B", std::nullopt, std::nullopt, std::nullopt, "2026-03-29");
    EXPECT_TRUE(spring.isShown(1, at(2026, 3, 29, 23, 30, 120), *berlin));
    // In UTC the day starts at 23:00 on 28 March, and 86,400 s later it is 23:00 on 29 March,
    // which is 01:00 at +02:00. This time is 22:59 UTC, one minute before that end.
    EXPECT_TRUE(spring.isShown(1, at(2026, 3, 30, 0, 59, 120), *berlin));
    EXPECT_FALSE(spring.isShown(1, at(2026, 3, 30, 1, 0, 120), *berlin));
    // The day's first instant still has the winter offset of 60 minutes, since the clocks change
    // later that night.
    EXPECT_TRUE(spring.isShown(1, at(2026, 3, 29, 0, 0, 60), *berlin));
    // New York falls back on 1 November 2026: the day has 25 hours, and the last one is cut.
    Announcement fall("f", Announcement::Kind::news, "T", "B", std::nullopt, std::nullopt, std::nullopt, "2026-11-01");
    // The day starts at 00:00 -04:00, which is 04:00 UTC. Adding 86,400 s gives 04:00 UTC on 2
    // November, or 23:00 -05:00 on 1 November, so 22:59 is the last minute shown.
    EXPECT_TRUE(fall.isShown(1, at(2026, 11, 1, 22, 59, -300), *newYork));
    EXPECT_FALSE(fall.isShown(1, at(2026, 11, 1, 23, 0, -300), *newYork));
    EXPECT_FALSE(fall.isShown(1, at(2026, 11, 1, 23, 30, -300), *newYork));
}

TEST(Announcements, UntilTextsThatDoNotRead) {
    auto utc = platform::makeTimeZone("UTC");
    Date early = at(2020, 1, 1, 0, 0, 0);
    // The clock is set to 2020, before any day these texts could mean, so a refusal comes from the
    // text and not from an expired date. A last day that cannot be read hides the announcement
    // instead of leaving it without an end. Spaces around the date, a time after it or a missing
    // day are refused, and 30 February does not roll over into March.
    for (const char* until : {"", "31-03-2026", "2026.03.31", "31.03.2026", "2026/03/31", "2026-03-31 ",
                              " 2026-03-31", "2026-02-30", "2026-13-01", "2026-03-31T00:00", "2026-3"}) {
        SCOPED_TRACE(until);
        Announcement a("a", Announcement::Kind::news, "T", "B", std::nullopt, std::nullopt, std::nullopt, until);
        EXPECT_FALSE(a.isShown(1, early, *utc));
    }
    // 2028 is a leap year, so 29 February is a real day. It is shown in 2020 already, as the last
    // day sets an end but no start.
    Announcement leap("a", Announcement::Kind::news, "T", "B", std::nullopt, std::nullopt, std::nullopt, "2028-02-29");
    EXPECT_TRUE(leap.isShown(1, early, *utc));
    EXPECT_TRUE(platform::makeCurrentTimeZone());
}
