/*
 * Pins down the values that travel from a scan to the stored history, together with their JSON
 * forms. Items are grouped into categories of a scan result, a clean report pairs items with
 * outcomes, and a history record is folded out of such a report. Ignore rules are matched against
 * the same items. The decoding tests mostly go through one helper that turns a decoding error into
 * its message, so that tables of good and bad input can be compared as text. Preferences and hash
 * texts are covered at the end.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/FileHash.h"
#include "CleanerCore/History.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"

using namespace kiv;

namespace {

// The defaults describe an item that is selected by default: safe and without flags. Tests change
// only what they are about. The default rule name also matters, since the id and ignore-rule tests
// compare against it.
ScanItem item(std::string path, std::int64_t bytes, SafetyLevel safety = SafetyLevel::safe,
              std::int64_t flags = 0, RemovalMethod method = RemovalMethod::delete_, std::string rule = "junk.user-caches") {
    // The first empty value leaves the title out, which makes the item derive one from its path.
    return ScanItem(std::move(path), std::nullopt, std::nullopt, bytes, safety, method, Privilege::user, std::move(rule),
                    "/Users/ann", "Because.", std::nullopt, ItemFlags{flags});
}

// Runs a decoder and returns the error text, or "" when it read fine.
template <typename F>
std::string decodeError(F decode, const char* text) {
    // Only DecodingError becomes text. An exception of another type leaves the helper and fails
    // the test, so it cannot pass for an expected refusal.
    try {
        // The decoded value is thrown away here; tests that care about it decode a second time.
        decode(Json::parse(text));
        return "";
    } catch (const DecodingError& e) {
        return e.what();
    }
}

}  // namespace

TEST(ScanItem, IdTitleAndSelection) {
    auto a = item("/Users/ann/Library/Caches/com.example.app", 1);
    // The id joins rule and path with a bar, so one path found by two rules gives two separate
    // ids.
    EXPECT_EQ(a.id, "junk.user-caches|/Users/ann/Library/Caches/com.example.app");
    // The title is the last path component. A trailing slash is passed over, and the root, which
    // has no component, shows as "/".
    EXPECT_EQ(item("/Users/ann/Downloads/Setup.dmg", 1).title, "Setup.dmg");
    EXPECT_EQ(item("/Users/ann/Old/", 1).title, "Old");
    EXPECT_EQ(item("/", 1).title, "/");
    EXPECT_EQ(ScanItem("/x/y", "Shown", std::nullopt, 0, SafetyLevel::safe, RemovalMethod::trash, Privilege::user,
                       "r", "/x", "").title,
              "Shown");

    // Default selection needs both conditions at once: the safe level and no lock. A locked safe
    // item stays out, and so does an unlocked one that is up for review.
    EXPECT_TRUE(item("/a", 1).isSelectedByDefault());
    EXPECT_FALSE(item("/a", 1, SafetyLevel::safe, ItemFlags::locked).isSelectedByDefault());
    EXPECT_FALSE(item("/a", 1, SafetyLevel::review).isSelectedByDefault());
    EXPECT_FALSE(item("/a", 1, SafetyLevel::risky).isSelectedByDefault());

    ItemFlags f{ItemFlags::locked | ItemFlags::strictIdentity};
    // The combined number is pinned because flags are read from JSON as a plain integer, so giving
    // a flag another value would change the meaning of data already written.
    EXPECT_EQ(f.rawValue, 72);
    EXPECT_TRUE(f.contains(ItemFlags::locked));
    EXPECT_TRUE(f.contains(ItemFlags::strictIdentity));
    EXPECT_FALSE(f.contains(ItemFlags::hidden));
    // The space becomes %20, and "ü" is escaped byte by byte from its UTF-8 form, C3 BC, while the
    // slashes stay as they are.
    EXPECT_EQ(item("/a b/ü", 1).url(), "file:///a%20b/%C3%BC");
}

TEST(ScanItem, EnumerationsByRawText) {
    // Raw text must match exactly, including case. An unknown text gives an empty optional instead
    // of some fallback area.
    EXPECT_FALSE(area::fromRawValue("Cleanup"));
    EXPECT_FALSE(area::fromRawValue("trash"));
    EXPECT_EQ(area::fromRawValue("storageMap"), Area::storageMap);
    EXPECT_EQ(area::title(Area::applications), "Apps");
    EXPECT_EQ(area::symbol(Area::protection), "shield.lefthalf.filled");
    // The order of the list is checked at both ends, and the loop below proves that each listed
    // area survives the trip to raw text and back.
    EXPECT_EQ(area::allCases.front(), Area::smartScan);
    EXPECT_EQ(area::allCases.back(), Area::menuBar);
    for (Area a : area::allCases) EXPECT_EQ(area::fromRawValue(area::rawValue(a)), a);
    // The switch lies between 13 and 14, so both sides of the boundary are tried.
    EXPECT_EQ(area::gaugeSymbol(14), "gauge.with.dots.needle.67percent");
    EXPECT_EQ(area::gaugeSymbol(13), "speedometer");
    EXPECT_EQ(removalMethodFromRawValue("deleteContents"), RemovalMethod::deleteContents);
    EXPECT_FALSE(removalMethodFromRawValue("Delete"));
    EXPECT_FALSE(privilegeFromRawValue("root"));
    EXPECT_EQ(requirementFromRawValue("administrator"), Requirement::administrator);
    // The levels are ordered by rising risk, in line with the numbers 0, 1 and 2 that the JSON
    // reader accepts for them.
    EXPECT_TRUE(SafetyLevel::safe < SafetyLevel::review && SafetyLevel::review < SafetyLevel::risky);
}

TEST(ScanItem, SmallTypesJSON) {
    struct Case {
        const char* json;
        const char* error;  // "" when it reads
        SafetyLevel level = SafetyLevel::safe;
    };
    // A level may be given as its text or as a number from 0 to 2. "2.0" passes because its value
    // is whole, while 1.5 is refused before the range is looked at. The largest unsigned 64-bit
    // number must appear in full in the message, which shows that it was not wrapped to -1 on the
    // way.
    const Case cases[] = {
        {R"("review")", "", SafetyLevel::review},
        {"1", "", SafetyLevel::review},
        {"2", "", SafetyLevel::risky},
        {"0", "", SafetyLevel::safe},
        {"2.0", "", SafetyLevel::risky},
        {R"("Safe")", "Unknown safety level Safe"},
        {"3", "Unknown safety level 3"},
        {"-1", "Unknown safety level -1"},
        {"18446744073709551615", "Unknown safety level 18446744073709551615"},
        {"1.5", "Number 1.5 is not an integer that fits"},
        {"true", "Expected an integer but found boolean"},
        {"null", "Expected an integer but found null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeError(safetyLevelFromJSON, c.json), c.error);
        // The value is compared only for rows that should read, because this second call is
        // outside the helper and would throw for the others.
        if (!*c.error) {
            EXPECT_EQ(safetyLevelFromJSON(Json::parse(c.json)), c.level);
        }
    }
    // Writing uses the text form even though reading also takes numbers.
    EXPECT_EQ(toJSON(SafetyLevel::risky), "risky");

    EXPECT_EQ(decodeError(areaFromJSON, R"("cleanup")"), "");
    EXPECT_NE(decodeError(areaFromJSON, R"("Cleanup")"), "");
    // Areas have no numeric form, unlike safety levels.
    EXPECT_NE(decodeError(areaFromJSON, "2"), "");
    EXPECT_NE(decodeError(removalMethodFromJSON, R"("Trash")"), "");
    EXPECT_NE(decodeError(privilegeFromJSON, R"("root")"), "");
    EXPECT_NE(decodeError(requirementFromJSON, "null"), "");
    EXPECT_EQ(itemFlagsFromJSON(Json::parse("72")).rawValue, 72);
    // Flags are the reverse case: a number is required, and the same digits in quotes are refused.
    EXPECT_NE(decodeError(itemFlagsFromJSON, R"("72")"), "");

    // Identity: the change time is a missing key when absent; device and inode keep 64 bits.
    FileIdentity id{std::numeric_limits<std::int64_t>::min() + 1, std::numeric_limits<std::uint64_t>::max(), std::nullopt};
    // The inode is the largest unsigned 64-bit value, which neither a signed integer nor a double
    // can hold exactly, so a reader going through either would fail the comparison below.
    Json j = toJSON(id);
    EXPECT_FALSE(j.contains("changeTime"));
    EXPECT_EQ(fileIdentityFromJSON(Json::parse(j.dump())), id);
    // A quarter has an exact binary form, so the time can be compared for equality after passing
    // through text.
    id.changeTime = 1700000000.25;
    EXPECT_EQ(fileIdentityFromJSON(Json::parse(toJSON(id).dump())), id);
    // Device and inode are both required. The device is signed, so 9223372036854775808, one above
    // its maximum, is refused; the inode is unsigned, so -1 is.
    EXPECT_NE(decodeError(fileIdentityFromJSON, R"({"device": 1})"), "");
    EXPECT_NE(decodeError(fileIdentityFromJSON, R"({"device": 1, "inode": -1})"), "");
    EXPECT_NE(decodeError(fileIdentityFromJSON, R"({"device": 9223372036854775808, "inode": 1})"), "");
    EXPECT_NE(decodeError(fileIdentityFromJSON, R"({"device": 1, "inode": 2, "changeTime": "x"})"), "");
    // An explicit null for the change time reads like a missing key, and an unknown key is passed
    // over.
    EXPECT_EQ(decodeError(fileIdentityFromJSON, R"({"device": 1, "inode": 2, "changeTime": null, "x": 0})"), "");
}

TEST(ScanResult, TotalsAndDefaultSelection) {
    ScanResult empty{{}, now()};
    EXPECT_TRUE(empty.items().empty());
    EXPECT_EQ(empty.bytes(), 0);
    EXPECT_TRUE(empty.defaultSelection().empty());

    // This category does have a group, but the group holds no items. Emptiness is decided by
    // items, not by groups.
    ScanCategory hollow{"c0", "Empty", "trash", "", {{"g", "G", {}, {}}}, std::nullopt, std::nullopt};
    EXPECT_TRUE(hollow.isEmpty());
    EXPECT_TRUE(ScanCategory{}.isEmpty());

    auto a = item("/a", 10), b = item("/b", 5, SafetyLevel::review), c = item("/c", 1, SafetyLevel::safe, ItemFlags::locked);
    ScanCategory cat{"c1", "Caches", "trash", "", {{"g1", "One", {}, {a, b}}, {"g2", "Two", {}, {}}, {"g3", "Three", {}, {c}}},
                     Requirement::administrator, ScanSection{"s", "Section", "Why"}};
    // Items come out in group order and, within a group, in listed order; the empty middle group
    // leaves no trace.
    EXPECT_EQ(cat.items(), (std::vector<ScanItem>{a, b, c}));
    // The sum is 10 + 5 + 1: items that are up for review or locked count towards the size even
    // though they are not preselected.
    EXPECT_EQ(cat.bytes(), 16);
    EXPECT_FALSE(cat.isEmpty());

    // The same safe item listed twice is selected once; the category's lock plays no part.
    ScanCategory again{"c2", "Again", "trash", "", {{"g", "G", {}, {a}}}, std::nullopt, std::nullopt};
    ScanResult r{{cat, hollow, again}, dateFromSeconds(5)};
    EXPECT_EQ(r.items().size(), 4u);
    // Totals do not remove duplicates. The first category gives 16, the hollow one 0 and the
    // repeated item another 10, which makes 26.
    EXPECT_EQ(r.bytes(), 26);
    // The selection is a set of ids, with "/b" left out for its level and "/c" for its lock.
    EXPECT_EQ(r.defaultSelection(), std::set<std::string>{a.id});

    // Two results with the same categories still differ when they finished at different times.
    ScanResult later = r;
    later.finishedAt = dateFromSeconds(6);
    EXPECT_NE(r, later);
}

TEST(CleanReport, OutcomesTotalsAndAppend) {
    EXPECT_EQ(ItemOutcome::skipped("It is locked.").text(), "Skipped: It is locked.");
    EXPECT_EQ(ItemOutcome::failed("It is in use.").text(), "Not removed: It is in use.");
    EXPECT_EQ(ItemOutcome::removed(4096).text(), "Removed");
    // The kind of outcome takes part in the comparison. Freeing nothing is still a removal and
    // must not equal a skip with no reason.
    EXPECT_NE(ItemOutcome::removed(0), ItemOutcome::skipped(""));
    EXPECT_NE(ItemOutcome::failed("a"), ItemOutcome::failed("b"));
    EXPECT_EQ(ItemOutcome::skipped("x").freedBytes(), 0);

    auto i = item("/a", 1);
    // The same item appears four times with different outcomes. Counts and bytes follow the
    // outcomes, so the item's own size of 1 plays no part: 100 + 50 gives 150 freed.
    CleanReport r{{{i, ItemOutcome::removed(100)}, {i, ItemOutcome::skipped("s")}, {i, ItemOutcome::removed(50)},
                   {i, ItemOutcome::failed("f")}},
                  false};
    EXPECT_EQ(r.removedCount(), 2);
    EXPECT_EQ(r.freedBytes(), 150);
    ASSERT_EQ(r.problems().size(), 2u);
    // Problems are skips and failures together, kept in the order of the results.
    EXPECT_TRUE(r.problems()[0].outcome.isSkipped());
    EXPECT_TRUE(r.problems()[1].outcome.isFailed());
    CleanReport none{};
    EXPECT_EQ(none.removedCount(), 0);
    EXPECT_EQ(none.freedBytes(), 0);
    EXPECT_TRUE(none.problems().empty());

    CleanReport one{{{item("/own", 1), ItemOutcome::removed(1)}}, false};
    // Appending puts the other report's results after the existing ones. The cancelled mark is set
    // as soon as either report carries it.
    one.append(CleanReport{{{i, ItemOutcome::removed(2)}, {i, ItemOutcome::removed(3)}}, true});
    EXPECT_EQ(one.results.size(), 3u);
    EXPECT_EQ(one.results[0].item.path, "/own");
    EXPECT_TRUE(one.cancelled);
    CleanReport stopped{{}, true};
    // Appending a report that ran to its end does not clear an earlier cancellation.
    stopped.append(CleanReport{{}, false});
    EXPECT_TRUE(stopped.cancelled);
}

TEST(History, RecordFromReport) {
    CleanReport r{{{item("/t", 100, SafetyLevel::safe, 0, RemovalMethod::trash), ItemOutcome::removed(100)},
                   {item("/d", 50), ItemOutcome::removed(50)},
                   {item("/s", 9), ItemOutcome::skipped("It is locked.")},
                   {item("/f", 9), ItemOutcome::failed("It is in use.")},
                   {item("/c", 7, SafetyLevel::safe, 0, RemovalMethod::deleteContents), ItemOutcome::removed(7)}},
                  true};
    // The clock is handed in as a function, which lets the test fix the date; the later calls
    // leave it out.
    auto rec = HistoryRecord::fromReport(Area::cleanup, "Caches", r, [] { return dateFromSeconds(42); });
    // A record made from a report carries no id.
    EXPECT_FALSE(rec.id);
    EXPECT_EQ(rec.date, dateFromSeconds(42));
    // Three of the five items were removed: "/t", "/d" and "/c". Their freed bytes are 100 + 50 +
    // 7 = 157, and the skip and the failure both go into the failed count.
    EXPECT_EQ(rec.itemCount, 3);
    EXPECT_EQ(rec.bytes, 157);
    EXPECT_EQ(rec.failedCount, 2);
    // Problems are recorded with 0 bytes although the items measured 9. For removals the text
    // follows the item's method: trash has its own wording, while deleting a folder and deleting
    // its contents read the same.
    EXPECT_EQ(rec.details, (std::vector<HistoryDetail>{{"/t", 100, "Moved to the Trash"},
                                                        {"/d", 50, "Deleted"},
                                                        {"/s", 0, "Skipped: It is locked."},
                                                        {"/f", 0, "Not removed: It is in use."},
                                                        {"/c", 7, "Deleted"}}));
    // Runs of problems share their text; a change of reason or of kind must start a new one.
    CleanReport runs{{{item("/a", 1), ItemOutcome::failed("in use")},
                      {item("/b", 1), ItemOutcome::failed("in use")},
                      {item("/c", 1), ItemOutcome::skipped("in use")},
                      {item("/d", 2), ItemOutcome::removed(2)},
                      {item("/e", 1), ItemOutcome::skipped("in use")},
                      {item("/f", 1), ItemOutcome::failed("gone")},
                      {item("/g", 1), ItemOutcome::failed("in use")},
                      {item("/h", 1), ItemOutcome::failed("")}},
                     false};
    const auto ran = HistoryRecord::fromReport(Area::cleanup, "Runs", runs);
    // "/b" continues the run of "/a", "/c" has the same reason but is a skip, and "/g" returns to
    // a reason used earlier after a different one. An empty reason still keeps the prefix with its
    // trailing blank, as "/h" shows.
    EXPECT_EQ(ran.details, (std::vector<HistoryDetail>{{"/a", 0, "Not removed: in use"},
                                                        {"/b", 0, "Not removed: in use"},
                                                        {"/c", 0, "Skipped: in use"},
                                                        {"/d", 2, "Deleted"},
                                                        {"/e", 0, "Skipped: in use"},
                                                        {"/f", 0, "Not removed: gone"},
                                                        {"/g", 0, "Not removed: in use"},
                                                        {"/h", 0, "Not removed: "}}));
    // Of eight items just "/d" was removed, so its 2 bytes are the whole total and the other seven
    // are problems.
    EXPECT_EQ(ran.itemCount, 1);
    EXPECT_EQ(ran.bytes, 2);
    EXPECT_EQ(ran.failedCount, 7);
    auto empty = HistoryRecord::fromReport(Area::files, "None", CleanReport{});
    EXPECT_EQ(empty.itemCount + empty.bytes + empty.failedCount, 0);
    EXPECT_TRUE(empty.details.empty());
}

TEST(History, JSONRoundTripsAndStrictReading) {
    // The half second is exact in binary, so the date survives the trip through text unchanged.
    HistoryRecord rec{std::nullopt, dateFromSeconds(1700000000.5), Area::storageMap, "T", 2, 150, 1, {{"/p", 5, "Deleted"}}};
    Json j = toJSON(rec);
    // An absent id is left out of the object instead of being written as null.
    EXPECT_FALSE(j.contains("id"));
    EXPECT_EQ(historyRecordFromJSON(Json::parse(j.dump())), rec);
    rec.id = 7;
    EXPECT_EQ(historyRecordFromJSON(Json::parse(toJSON(rec).dump())), rec);

    IgnoreRule rule{std::nullopt, IgnoreRule::Kind::bundleID, "com.x", "X", dateFromSeconds(3)};
    EXPECT_FALSE(toJSON(rule).contains("id"));
    EXPECT_EQ(ignoreRuleFromJSON(Json::parse(toJSON(rule).dump())), rule);

    // This record is read first as a control: it shows that the bad ones below are refused for
    // their own flaw and not for their general shape.
    const char* good = R"({"date": 1, "area": "cleanup", "title": "t", "itemCount": 1, "bytes": 2, "failedCount": 0, "details": []})";
    EXPECT_EQ(decodeError(historyRecordFromJSON, good), "");
    struct Case {
        const char* json;
    };
    // Apart from the bare list at the end, each text departs from the good record in one point: a
    // missing key, wrong case, a wrong type, a fraction, or a number one above the signed 64-bit
    // maximum. The flaw may also sit deeper, as in the detail that lacks its third key.
    const char* badRecords[] = {
        R"({"area": "cleanup", "title": "t", "itemCount": 1, "bytes": 2, "failedCount": 0, "details": []})",
        R"({"date": 1, "area": "Cleanup", "title": "t", "itemCount": 1, "bytes": 2, "failedCount": 0, "details": []})",
        R"({"date": 1, "area": "cleanup", "title": 5, "itemCount": 1, "bytes": 2, "failedCount": 0, "details": []})",
        R"({"date": 1, "area": "cleanup", "title": "t", "itemCount": 1.5, "bytes": 2, "failedCount": 0, "details": []})",
        R"({"date": 1, "area": "cleanup", "title": "t", "itemCount": 1, "bytes": 9223372036854775808, "failedCount": 0, "details": []})",
        R"({"date": 1, "area": "cleanup", "title": "t", "itemCount": 1, "bytes": 2, "failedCount": 0, "details": [{"path": "/p", "bytes": 1}]})",
        R"({"date": 1, "area": "cleanup", "title": "t", "itemCount": 1, "bytes": 2, "failedCount": 0, "details": {}})",
        R"({"id": "1", "date": 1, "area": "cleanup", "title": "t", "itemCount": 1, "bytes": 2, "failedCount": 0, "details": []})",
        R"({"date": "today", "area": "cleanup", "title": "t", "itemCount": 1, "bytes": 2, "failedCount": 0, "details": []})",
        R"([])",
    };
    for (const char* bad : badRecords) {
        SCOPED_TRACE(bad);
        // Only the refusal counts here; the wording of the message is left open.
        EXPECT_NE(decodeError(historyRecordFromJSON, bad), "");
    }
    // Unknown keys are ignored and the id may be missing, so strictness concerns the known keys
    // alone.
    EXPECT_EQ(decodeError(ignoreRuleFromJSON, R"({"kind": "rule", "value": "v", "title": "t", "added": 0, "extra": 1})"), "");
    // The value is required, so null is refused just like a missing key. The optional id may be
    // absent, but when present it must be a whole number.
    const char* badRules[] = {
        R"({"kind": "folder", "value": "v", "title": "t", "added": 0})",
        R"({"kind": "Path", "value": "v", "title": "t", "added": 0})",
        R"({"kind": "path", "title": "t", "added": 0})",
        R"({"kind": "path", "value": null, "title": "t", "added": 0})",
        R"({"kind": "path", "value": "v", "title": "t", "added": 0, "id": 1.25})",
    };
    for (const char* bad : badRules) {
        SCOPED_TRACE(bad);
        EXPECT_NE(decodeError(ignoreRuleFromJSON, bad), "");
    }
}

TEST(History, IgnoreRulesMatch) {
    // Matching looks at kind and value, so title and date are left blank.
    auto rule = [](IgnoreRule::Kind k, std::string v) { return IgnoreRule{std::nullopt, k, std::move(v), "", {}}; };
    std::vector<IgnoreRule> rules{rule(IgnoreRule::Kind::path, "/Users/ann/Library/Caches/App")};
    // A path rule covers the folder itself and what lies below it, compared by component;
    // "AppHelper" merely starts with the same letters.
    EXPECT_TRUE(ignores(rules, item("/Users/ann/Library/Caches/App", 1)));
    EXPECT_TRUE(ignores(rules, item("/Users/ann/Library/Caches/App/x", 1)));
    EXPECT_FALSE(ignores(rules, item("/Users/ann/Library/Caches/AppHelper", 1)));
    // A trailing slash narrows the rule to the contents: "/a/b/c" is ignored, the folder "/a/b" is
    // not.
    EXPECT_FALSE(ignores({rule(IgnoreRule::Kind::path, "/a/b/")}, item("/a/b", 1)));
    EXPECT_TRUE(ignores({rule(IgnoreRule::Kind::path, "/a/b/")}, item("/a/b/c", 1)));
    // A decomposed "é" in the rule matches the precomposed one in the path.
    EXPECT_TRUE(ignores({rule(IgnoreRule::Kind::path, "/Users/ann/Caf\x65\xCC\x81")}, item("/Users/ann/Caf\xC3\xA9/x", 1)));

    std::vector<IgnoreRule> byApp{rule(IgnoreRule::Kind::bundleID, "com.example.app")};
    // The item does not carry a bundle id, so the caller passes it as the third argument. Without
    // it a rule of this kind cannot match, and the comparison respects case.
    EXPECT_FALSE(ignores(byApp, item("/x", 1)));
    EXPECT_TRUE(ignores(byApp, item("/x", 1), std::string("com.example.app")));
    EXPECT_FALSE(ignores(byApp, item("/x", 1), std::string("com.example.App")));
    // The rule name here is the one the item helper fills in by default.
    EXPECT_TRUE(ignores({rule(IgnoreRule::Kind::rule, "junk.user-caches")}, item("/x", 1)));
    EXPECT_FALSE(ignores({rule(IgnoreRule::Kind::rule, "junk.logs")}, item("/x", 1)));
    EXPECT_FALSE(ignores({}, item("/x", 1)));
}

TEST(ScanPreferences, DefaultsJSONAndStrictReading) {
    ScanPreferences p;
    Json j = toJSON(p);
    // Key names and default values are fixed together: renaming a key or changing a default would
    // alter how stored preferences read.
    EXPECT_EQ(j, Json::parse(R"({"largeFileMinBytes": 50000000, "oldFileAgeDays": 365, "duplicateMinBytes": 1000000,
        "skipCloudFolders": true, "showHiddenInStorageMap": true, "disabledJunkCategories": [],
        "includeLanguageFiles": false, "keptLanguages": []})"));
    EXPECT_EQ(scanPreferencesFromJSON(j), p);

    Json full = j;
    // The repeated "b" is deliberate: disabled categories form a set, so the three entries read as
    // two and their order is lost.
    full["disabledJunkCategories"] = {"b", "a", "b"};
    full["keptLanguages"] = {"fr", "en"};
    full["extra"] = 1;
    auto read = scanPreferencesFromJSON(full);
    EXPECT_EQ(read.disabledJunkCategories, (std::set<std::string>{"a", "b"}));
    Json swapped = full;
    swapped["disabledJunkCategories"] = {"a", "b"};
    EXPECT_EQ(scanPreferencesFromJSON(swapped), read);
    // Kept languages are a list whose order means something, so swapping two of them gives
    // different preferences, unlike the swap just above.
    swapped["keptLanguages"] = {"en", "fr"};
    EXPECT_NE(scanPreferencesFromJSON(swapped), read);

    struct Case {
        const char* key;
        Json value;  // null: remove the key
    };
    // A missing key is an error and is not filled in with its default. 9.3e18 is a whole number
    // but exceeds the signed 64-bit maximum of about 9.22e18, and the number 1 does not pass for
    // true.
    const Case bad[] = {
        {"keptLanguages", nullptr},       {"oldFileAgeDays", "365"},          {"largeFileMinBytes", 1.5},
        {"skipCloudFolders", 1},          {"disabledJunkCategories", {1}},    {"keptLanguages", "en"},
        {"duplicateMinBytes", 9.3e18},    {"showHiddenInStorageMap", nullptr}, {"includeLanguageFiles", "false"},
        {"largeFileMinBytes", 18446744073709551615ULL},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.key);
        // Each row starts from a fresh copy of the valid object, so that one broken key at a time
        // is tested.
        Json broken = j;
        if (c.value.is_null())
            broken.erase(c.key);
        else
            broken[c.key] = c.value;
        EXPECT_THROW(scanPreferencesFromJSON(broken), DecodingError);
    }
}

TEST(FileHash, HexTexts) {
    // The values 0x00 and 0x0f show that each byte is written with two digits, leading zero
    // included.
    const std::vector<std::uint8_t> bytes{0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hexString(bytes), "000fa0ff");
    // Reading accepts upper and lower case, even mixed, while writing gives lower case.
    EXPECT_EQ(bytesFromHexString("000FA0ff"), bytes);
    EXPECT_EQ(hexString(std::vector<std::uint8_t>{}), "");
    // Empty text is valid and gives an empty list, which differs from the missing value returned
    // for bad text.
    EXPECT_EQ(bytesFromHexString(""), std::vector<std::uint8_t>{});
    // The bad texts cover an odd length, letters beyond f, a blank and a "0x" prefix. The last is
    // two bytes long, so an even length alone is not enough.
    for (const char* bad : {"abc", "zz", " 00", "0x00", "0g", "\xC3\xA9"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(bytesFromHexString(bad));
    }
    // Going through all 256 byte values catches errors with the top bit set, where a signed char
    // would turn negative.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(bytesFromHexString(hexString(all)), all);

    // The keys differ in their last field alone, so both the comparison and the map lookup have to
    // take it into account.
    FileHashKey k{1, 2, 3, 4}, k2{1, 2, 3, 5};
    EXPECT_NE(k, k2);
    HashMap m{{k, CachedHash{"aa", std::nullopt}}};
    EXPECT_EQ(m.count(k), 1u);
    EXPECT_EQ(m.count(k2), 0u);
    EXPECT_EQ(CachedHash{}, CachedHash{});
}
