// The observable settings: their keys, kinds and defaults, reading stored values of the wrong
// type, the order of an assignment, and erasing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SettingsStore/SettingsStore.h"

namespace kiv {
namespace {

using platform::PropertyList;
using Array = PropertyList::Array;

// Runs the settings store over in-memory user defaults, so what it reads, writes and announces can
// be checked without real preferences. Defaults and misread values are compared through one list
// that pairs each setting's key with its stored form, either in order or as a map by key. The
// later tests assign and erase while subscriptions record what they see, then compare the live
// store with the defaults below it. The stores here are given an empty list of preferred languages
// instead of the machine's own.
std::shared_ptr<platform::FakePreferredLanguages> noLanguages() {
    return std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{});
}

// Every setting's key and the stored form of its value, in declaration order.
#define KIV_SETTING(name) std::pair<std::string, PropertyList>(store.name.key(), settings::stored(store.name.value()))
// The macro takes the key from the property itself and turns its live value into the stored form,
// so a renamed key or a changed kind fails the comparison. It expands to code that names `store`,
// so the parameter must keep that name. A new setting goes here and into the expected list at the
// same position.
std::vector<std::pair<std::string, PropertyList>> everySetting(const SettingsStore& store) {
    return {
        KIV_SETTING(hasCompletedOnboarding), KIV_SETTING(onboardingPage),      KIV_SETTING(menuBarEnabled),
        KIV_SETTING(showDockIcon),           KIV_SETTING(playSounds),          KIV_SETTING(shareUsage),
        KIV_SETTING(lowDiskAlert),           KIV_SETTING(lowDiskGigabytes),    KIV_SETTING(trashAlert),
        KIV_SETTING(trashGigabytes),         KIV_SETTING(appTrashAlert),       KIV_SETTING(largeFileMegabytes),
        KIV_SETTING(oldFileDays),            KIV_SETTING(duplicateMegabytes),  KIV_SETTING(skipCloudFolders),
        KIV_SETTING(showHiddenInMap),        KIV_SETTING(smartScanJunk),       KIV_SETTING(smartScanSpeed),
        KIV_SETTING(smartScanFiles),         KIV_SETTING(smartScanApps),       KIV_SETTING(disabledJunkCategories),
        KIV_SETTING(smartScanThreats),       KIV_SETTING(smartScanUpdates),    KIV_SETTING(smartScanReminder),
        KIV_SETTING(includeLanguageFiles),   KIV_SETTING(protectionMonitor),   KIV_SETTING(backgroundScan),
        KIV_SETTING(threatDepth),            KIV_SETTING(scanArchives),        KIV_SETTING(scanDiskImages),
        KIV_SETTING(scanMailAttachments),    KIV_SETTING(scanRemovableDrives), KIV_SETTING(heavyMemoryAlert),
        KIV_SETTING(notRespondingAlert),     KIV_SETTING(chromeMemoryAlert),   KIV_SETTING(externalDriveFullAlert),
        KIV_SETTING(driveConnectedAlert),    KIV_SETTING(bluetoothBatteryAlert), KIV_SETTING(threatAlert),
        KIV_SETTING(cleanOnEject),           KIV_SETTING(checkAppUpdates),     KIV_SETTING(favouriteTools),
        KIV_SETTING(dismissedAnnouncements),
    };
}
#undef KIV_SETTING

std::map<std::string, PropertyList> byKey(const SettingsStore& store) {
    // Both iterators must come from one vector, hence the named copy; calling everySetting twice
    // would give iterators into different vectors.
    auto all = everySetting(store);
    return {all.begin(), all.end()};
}

TEST(SettingsStore, AFreshDomainReadsEveryDefaultAndWritesNothing) {
    // Compared element by element with everySetting, so a row out of place fails just as a wrong
    // default does. Values are in stored form: the threat depth is a text, and the empty set is an
    // empty array.
    const std::vector<std::pair<std::string, PropertyList>> expected = {
        {"hasCompletedOnboarding", false}, {"onboardingPage", 0},        {"menuBarEnabled", true},
        {"showDockIcon", true},            {"playSounds", true},         {"shareUsage", true},
        {"lowDiskAlert", true},            {"lowDiskGigabytes", 10},     {"trashAlert", true},
        {"trashGigabytes", 5},             {"appTrashAlert", true},      {"largeFileMegabytes", 50},
        {"oldFileDays", 365},              {"duplicateMegabytes", 1},    {"skipCloudFolders", true},
        {"showHiddenInMap", true},         {"smartScanJunk", true},      {"smartScanSpeed", true},
        {"smartScanFiles", true},          {"smartScanApps", true},      {"disabledJunkCategories", Array{}},
        {"smartScanThreats", true},        {"smartScanUpdates", true},   {"smartScanReminder", true},
        {"includeLanguageFiles", false},   {"protectionMonitor", true},  {"backgroundScan", true},
        {"threatDepth", "balanced"},       {"scanArchives", true},       {"scanDiskImages", false},
        {"scanMailAttachments", true},     {"scanRemovableDrives", false}, {"heavyMemoryAlert", true},
        {"notRespondingAlert", true},      {"chromeMemoryAlert", true},  {"externalDriveFullAlert", true},
        {"driveConnectedAlert", false},    {"bluetoothBatteryAlert", true}, {"threatAlert", true},
        {"cleanOnEject", false},           {"checkAppUpdates", true},    {"favouriteTools", Array{}},
        {"dismissedAnnouncements", Array{}},
    };
    auto defaults = std::make_shared<platform::InMemoryUserDefaults>();
    SettingsStore store(defaults, noLanguages());
    EXPECT_EQ(everySetting(store), expected);
    EXPECT_EQ(expected.size(), 43u);
    // Reading must leave the domain empty. A default written on reading would look like a choice
    // and would outlive a later change of that default.
    EXPECT_EQ(defaults->writes(), 0);
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());

    store.playSounds.set(false);
    EXPECT_EQ(defaults->dictionaryRepresentation(), (PropertyList::Dictionary{{"playSounds", false}}));
}

TEST(SettingsStore, StoredValuesOfTheWrongTypeReadAsTheDefault) {
    // Kinds are matched strictly, without conversion. The integer 1 does not count as true, so
    // scanDiskImages stays false, and 0 does not count as false, so menuBarEnabled stays true. One
    // number among the texts of favouriteTools rejects the whole array, not just that element.
    // UINT64_MAX is above the signed 64-bit maximum, 2^63 - 1, and falls back to 10 instead of
    // wrapping to -1.
    auto defaults = std::make_shared<platform::InMemoryUserDefaults>(PropertyList::Dictionary{
        {"largeFileMegabytes", "100"},
        {"scanDiskImages", 1},
        {"menuBarEnabled", 0},
        {"threatDepth", "Deep"},
        {"favouriteTools", Array{"cleanup", 1}},
        {"dismissedAnnouncements", PropertyList::Dictionary{{"a", "b"}}},
        {"disabledJunkCategories", "userLogs"},
        {"lowDiskGigabytes", PropertyList::Unsigned{UINT64_MAX}},
        {"trashGigabytes", 5.0},
        {"oldFileDays", true},
        // Counts the store passes on as they are.
        {"onboardingPage", 3},
        {"duplicateMegabytes", 0},
    });
    SettingsStore store(defaults, noLanguages());
    const std::map<std::string, PropertyList> expected = {
        {"largeFileMegabytes", 50},     {"scanDiskImages", false},         {"menuBarEnabled", true},
        {"threatDepth", "balanced"},    {"favouriteTools", Array{}},       {"dismissedAnnouncements", Array{}},
        {"disabledJunkCategories", Array{}}, {"lowDiskGigabytes", 10},     {"trashGigabytes", 5},
        {"oldFileDays", 365},           {"onboardingPage", 3},             {"duplicateMegabytes", 0},
    };
    auto actual = byKey(store);
    for (const auto& [key, value] : expected) EXPECT_EQ(actual.at(key), value) << key;
    // The fallback is not written back: the bad values stay stored as they were. Seeding through
    // the constructor does not count as a write.
    EXPECT_EQ(defaults->writes(), 0);

    // A depth text matches exactly or not at all: "Quick" differs from "quick" by one capital and
    // gives balanced, as do an unknown word and a number.
    const std::pair<PropertyList, ThreatScanDepth> depths[] = {
        {"fast", ThreatScanDepth::balanced}, {"deep", ThreatScanDepth::deep}, {"quick", ThreatScanDepth::quick},
        {"Quick", ThreatScanDepth::balanced}, {3, ThreatScanDepth::balanced},
    };
    for (const auto& [stored, depth] : depths) {
        SettingsStore s(std::make_shared<platform::InMemoryUserDefaults>(PropertyList::Dictionary{{"threatDepth", stored}}),
                        noLanguages());
        EXPECT_EQ(s.threatDepth.value(), depth);
    }
    // Zero and negative counts are of the right kind, so they come through unchanged. The store
    // sets no lower limit, and code that uses the count has to cope with -5 itself.
    for (std::int64_t count : {3, 0, -5}) {
        SettingsStore s(std::make_shared<platform::InMemoryUserDefaults>(PropertyList::Dictionary{{"lowDiskGigabytes", count}}),
                        noLanguages());
        EXPECT_EQ(s.lowDiskGigabytes.value(), count);
    }
    SettingsStore merged(std::make_shared<platform::InMemoryUserDefaults>(
                             PropertyList::Dictionary{{"disabledJunkCategories", Array{"b", "a", "b"}},
                                                      {"favouriteTools", Array{"b", "a", "b"}}}),
                         noLanguages());
    // The same stored array gives two results: the set merges the second "b", while the list keeps
    // both the order and the repeat.
    EXPECT_EQ(merged.disabledJunkCategories.value(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(merged.favouriteTools.value(), (std::vector<std::string>{"b", "a", "b"}));
}

TEST(SettingsStore, AssignmentNotifiesBeforeItStoresAndWrites) {
    auto defaults = std::make_shared<platform::InMemoryUserDefaults>();
    SettingsStore store(defaults, noLanguages());
    std::vector<std::string> events;
    auto whole = store.subscribe([&] {
        events.push_back("store sees " + std::to_string(store.menuBarEnabled.value()) + ", stored " +
                         (defaults->boolean("menuBarEnabled") ? "yes" : "no"));
    });
    auto stream = store.menuBarEnabled.subscribe([&](const bool& v) {
        events.push_back("stream gets " + std::to_string(v) + ", property " + std::to_string(store.menuBarEnabled.value()));
    });
    // menuBarEnabled starts as true, its default. Setting false first calls the store's
    // subscriber, which still reads 1 and finds nothing stored, then the property's stream, which
    // is handed the new 0 while the property still reads 1. Only then do the live value and the
    // defaults change. A store-wide subscriber therefore cannot read the new value inside its
    // callback.
    store.menuBarEnabled.set(false);
    EXPECT_EQ(events, (std::vector<std::string>{"store sees 1, stored no", "stream gets 0, property 1"}));
    EXPECT_FALSE(store.menuBarEnabled.value());
    EXPECT_EQ(defaults->boolean("menuBarEnabled"), false);

    // An equal value notifies and writes too.
    events.clear();
    int writes = defaults->writes();
    store.menuBarEnabled.set(false);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(defaults->writes(), writes + 1);

    // A change in place is one assignment; the set is stored sorted by code points.
    events.clear();
    int notified = 0;
    auto sets = store.subscribe([&] { ++notified; });
    // modify hands the callable the set itself and treats whatever it does as one assignment: one
    // insert here and two in the next call make two notifications, not three.
    store.disabledJunkCategories.modify([](auto& s) { s.insert("userLogs"); });
    store.disabledJunkCategories.modify([](auto& s) {
        s.insert("Ärger");
        s.insert("aiModels");
    });
    EXPECT_EQ(notified, 2);
    // Ä is U+00C4, above the ASCII letters, so "Ärger" comes after "userLogs", where a language's
    // own alphabetical order would put it near the a's.
    EXPECT_EQ(*defaults->object("disabledJunkCategories"), (PropertyList(Array{"aiModels", "userLogs", "Ärger"})));

    // A stream delivers to no one once its subscription is gone.
    stream.cancel();
    events.clear();
    // Only the property's stream was cancelled. The store-wide subscriber still adds its event,
    // and the counting one adds none, which leaves one.
    store.menuBarEnabled.set(true);
    EXPECT_EQ(events.size(), 1u);
}

TEST(SettingsStore, EraseAllRemovesTheStoresKeysOnly) {
    // These are the 43 settings of everySetting plus seven keys it does not list: lastRuleCheck,
    // taskLastRun, lastSeenVersion, lastSmartScan, lastSmartScanJunk, lastThreatScan and
    // threatsFound. eraseAll has to cover those too, or old state would remain after it.
    const std::vector<std::string> keys = {
        "hasCompletedOnboarding", "onboardingPage", "menuBarEnabled", "showDockIcon", "playSounds", "lowDiskAlert",
        "lowDiskGigabytes", "trashAlert", "trashGigabytes", "appTrashAlert", "largeFileMegabytes", "oldFileDays",
        "duplicateMegabytes", "skipCloudFolders", "showHiddenInMap", "smartScanJunk", "smartScanSpeed",
        "smartScanFiles", "smartScanApps", "disabledJunkCategories", "lastRuleCheck", "taskLastRun",
        "smartScanThreats", "smartScanUpdates", "smartScanReminder", "includeLanguageFiles", "protectionMonitor",
        "backgroundScan", "threatDepth", "scanArchives", "scanDiskImages", "scanMailAttachments",
        "scanRemovableDrives", "heavyMemoryAlert", "notRespondingAlert", "chromeMemoryAlert",
        "externalDriveFullAlert", "driveConnectedAlert", "bluetoothBatteryAlert", "threatAlert", "cleanOnEject",
        "checkAppUpdates", "favouriteTools", "lastSeenVersion", "dismissedAnnouncements", "lastSmartScan",
        "lastSmartScanJunk", "lastThreatScan", "threatsFound", "shareUsage",
    };
    ASSERT_EQ(keys.size(), 50u);
    PropertyList::Dictionary stored{{"alertThrottle", 7}, {"NSWindow Frame", "0 0 10 10"}};
    // The text "x" is the wrong kind for many of these keys, so erasing has to go by key and not
    // by whether the value can be read.
    for (const auto& key : keys) stored.emplace(key, "x");
    auto defaults = std::make_shared<platform::InMemoryUserDefaults>(stored);
    SettingsStore store(defaults, noLanguages());
    store.playSounds.set(false);
    int notified = 0;
    auto sub = store.subscribe([&] { ++notified; });
    store.eraseAll();
    EXPECT_EQ(defaults->dictionaryRepresentation(),
              (PropertyList::Dictionary{{"alertThrottle", 7}, {"NSWindow Frame", "0 0 10 10"}}));
    // Erasing clears the defaults but not the values already loaded: this store still holds the
    // false set above, and its subscriber hears nothing. The default, true, comes back only in a
    // new store that reads the emptied domain.
    EXPECT_FALSE(store.playSounds.value());
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(SettingsStore(defaults, noLanguages()).playSounds.value());
}

TEST(ThreatScanDepth, RawTextsTitlesAndOrder) {
    std::vector<std::pair<std::string_view, std::string_view>> seen;
    for (auto d : threatScanDepth::allCases) seen.emplace_back(threatScanDepth::id(d), threatScanDepth::title(d));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string_view, std::string_view>>{
                        {"quick", "Quick"}, {"balanced", "Balanced"}, {"deep", "Deep"}}));
    // Parsing takes the raw text only: neither the title nor a raw text with a trailing space is
    // accepted.
    EXPECT_FALSE(threatScanDepth::fromRawValue("Deep"));
    EXPECT_FALSE(threatScanDepth::fromRawValue("deep "));
}

}  // namespace
}  // namespace kiv
