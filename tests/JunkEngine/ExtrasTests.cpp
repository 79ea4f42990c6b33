// The extra finders' dispatcher: which finders run under which switches and in what order, where
// their items belong, and how a clean of special items is routed.
#include <gtest/gtest.h>

#include "JunkEngine/JunkExtras.h"
#include "JunkEngine/JunkTestSupport.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Exercises the extras dispatcher through RecordingExtras, whose finders and removals log their
// names instead of touching real data, so order and routing can be compared as plain strings. The
// scan test builds a context from the access flag, the switched-off categories and the language
// switch, then checks the call log, the item paths and the locked categories. The clean tests hand
// over a shuffled mix of items and check both the log and the order of results, with a
// cancellation flag that is untouched, raised beforehand or raised midway. The last two tests use
// JunkExtras itself, one with null collaborators and one on a temporary folder.
ScanContext contextWith(bool fullDiskAccess, std::set<std::string> disabled, bool languages) {
    ScanContext c{Locations("/home/u", "/", 1000), fullDiskAccess, {}, {}, {}};
    c.preferences.disabledJunkCategories = std::move(disabled);
    c.preferences.includeLanguageFiles = languages;
    return c;
}

// One list per row serves two checks: the finders called, and the items found. This works because
// the recorder returns exactly one item for each finder it runs, with the finder's name in the
// path.
TEST(JunkExtras, RunsTheFindersInOrderUnderTheirSwitches) {
    // The row that uses this set also turns language files on, so nothing but the disabled
    // categories can keep that finder quiet.
    const std::set<std::string> allSeven{"aiModels",  "brokenLoginItems", "brokenPreferences", "deletedUsers",
                                         "mailTrash", "languageFiles",    "documentVersions"};
    struct Case {
        const char* what;
        bool fullDiskAccess;
        std::set<std::string> disabled;
        bool languages;
        std::vector<std::string> finders;
        bool mailLocked;
    } cases[] = {
        {"defaults", true, {}, false,
         {"aiModels", "brokenLoginItems", "brokenPreferences", "deletedUsers", "mailTrash", "documentVersions"}, false},
        {"no full disk access", false, {}, false,
         {"aiModels", "brokenLoginItems", "brokenPreferences", "deletedUsers", "documentVersions"}, true},
        {"mail switched off without access", false, {"mailTrash"}, false,
         {"aiModels", "brokenLoginItems", "brokenPreferences", "deletedUsers", "documentVersions"}, false},
        {"language files on", true, {"aiModels", "deletedUsers"}, true,
         {"brokenLoginItems", "brokenPreferences", "mailTrash", "languageFiles", "documentVersions"}, false},
        {"language files on but their category off", true, {"languageFiles"}, true,
         {"aiModels", "brokenLoginItems", "brokenPreferences", "deletedUsers", "mailTrash", "documentVersions"}, false},
        {"all seven off", false, allSeven, true, {}, false},
        // Other categories are the rule pass's business.
        {"rule categories off", true, {"userCaches", "trash"}, false,
         {"aiModels", "brokenLoginItems", "brokenPreferences", "deletedUsers", "mailTrash", "documentVersions"}, false},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each row, since its call log only grows.
        RecordingExtras extras;
        JunkExtras::Found found = extras.scan(contextWith(c.fullDiskAccess, c.disabled, c.languages));
        EXPECT_EQ(extras.calls(), c.finders) << c.what;
        std::vector<std::string> paths;
        for (const ScanItem& item : found.items) paths.push_back(item.path);
        // With "mailTrash" in the row, "/found/mailTrash" must stand at the same position among
        // the items, so results are joined in call order.
        std::vector<std::string> expected;
        for (const std::string& f : c.finders) expected.push_back("/found/" + f);
        EXPECT_EQ(paths, expected) << c.what;
        // The whole map is compared, so an unexpected lock fails as well. Mail is locked when
        // access is missing, but not when its category is switched off: a finder the user doesn't
        // want must not ask for access.
        std::map<std::string, Requirement> locked;
        if (c.mailLocked) locked["mailTrash"] = Requirement::fullDiskAccess;
        EXPECT_EQ(found.locked, locked) << c.what;
    }
}

// The two questions are independent. A category needs an exact, case-sensitive match with a known
// id, while special only needs the "special." prefix. So "special.ollama " with its trailing space
// is special but belongs to no category, and "junk.ai-models" has a category but isn't special.
TEST(JunkExtras, PlacesRuleIdsInCategoriesAndTellsSpecialOnes) {
    struct Case {
        const char* ruleID;
        std::optional<std::string> category;
        bool special;
    } cases[] = {
        {"special.ollama", "aiModels", true},
        {"junk.ai-models", "aiModels", false},
        {"special.mail-trash", "mailTrash", true},
        {"special.languages", "languageFiles", true},
        {"special.versions", "documentVersions", true},
        {"junk.broken-login-items", "brokenLoginItems", false},
        {"junk.broken-preferences", "brokenPreferences", false},
        {"junk.deleted-users", "deletedUsers", false},
        {"Special.Ollama", std::nullopt, false},
        {"special.ollama ", std::nullopt, true},
        {"JUNK.AI-MODELS", std::nullopt, false},
        {"special.", std::nullopt, true},
        {"special.anything-new", std::nullopt, true},
        {"junk.user-caches", std::nullopt, false},
        {"junk.external-trash", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JunkExtras::category(c.ruleID), c.category) << "'" << c.ruleID << "'";
        EXPECT_EQ(JunkExtras::isSpecial(itemOf(c.ruleID, "/x/y")), c.special) << "'" << c.ruleID << "'";
    }
}

std::vector<std::string> resultPaths(const CleanReport& report) {
    std::vector<std::string> out;
    for (const ItemResult& r : report.results) out.push_back(r.item.path);
    return out;
}

// The two Ollama items sit second and fifth in the input, yet they must go in one batch call ahead
// of everything else. The remaining items keep their input order and are removed one at a time.
TEST(JunkExtras, CleanRemovesOllamaModelsFirstThenTheOthersInOrder) {
    RecordingExtras extras;
    CancellationFlag flag;
    std::vector<ScanItem> items{itemOf("special.mail-trash", "mailtrash:/m", 5), itemOf("special.ollama", "/o/1", 7),
                                itemOf("special.future", "/f"),           itemOf("special.languages", "languages:/l"),
                                itemOf("special.ollama", "/o/2", 9),      itemOf("special.versions", "versions:/v", 3)};
    CleanReport report = extras.clean(items, flag);

    // "/f" is absent here because no removal handles its rule id, but it still gets a result
    // below, so every item handed in is accounted for.
    EXPECT_EQ(extras.calls(), (std::vector<std::string>{"ollama /o/1 /o/2", "mail mailtrash:/m", "languages languages:/l",
                                                        "versions versions:/v"}));
    EXPECT_EQ(resultPaths(report),
              (std::vector<std::string>{"/o/1", "/o/2", "mailtrash:/m", "/f", "languages:/l", "versions:/v"}));
    // The recorder reports an item's own bytes as removed, so 7 shows that the first model's size
    // came through.
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(7));
    EXPECT_EQ(report.results[3].outcome, ItemOutcome::skipped("This item is removed elsewhere."));
    // One failed removal doesn't stop the clean: the versions item after it still has its result.
    EXPECT_EQ(report.results[4].outcome, ItemOutcome::failed("Kept: the app would not open."));
    EXPECT_FALSE(report.cancelled);

    // Without Ollama items their removal is not called at all.
    RecordingExtras quiet;
    EXPECT_EQ(resultPaths(quiet.clean({itemOf("special.versions", "versions:/v")}, flag)),
              (std::vector<std::string>{"versions:/v"}));
    EXPECT_EQ(quiet.calls(), (std::vector<std::string>{"versions versions:/v"}));
    // Comparing with a default report also checks that an empty clean isn't marked as cancelled.
    EXPECT_EQ(quiet.clean({}, flag), CleanReport{});
}

// The Ollama item is third in the input, so its result coming first in both blocks is due to the
// dispatcher and not to the list.
TEST(JunkExtras, CleanReadsTheFlagOnlyBetweenTheOtherItems) {
    std::vector<ScanItem> items{itemOf("special.languages", "languages:/l"), itemOf("special.mail-trash", "mailtrash:/m"),
                                itemOf("special.ollama", "/o/1"), itemOf("special.versions", "versions:/v")};
    {
        // Raised before the clean: the models still go (they pass the flag on to the gate), the rest do not.
        RecordingExtras extras;
        CancellationFlag flag;
        flag.cancel();
        CleanReport report = extras.clean(items, flag);
        EXPECT_EQ(resultPaths(report), (std::vector<std::string>{"/o/1"}));
        EXPECT_TRUE(report.cancelled);
        EXPECT_EQ(extras.calls(), (std::vector<std::string>{"ollama /o/1"}));
    }
    {
        // Raised while Mail's Trash is emptied: that item keeps its result, the next is not started.
        RecordingExtras extras;
        CancellationFlag flag;
        // The recorder cancels this flag inside the Mail removal and then still returns a removed
        // outcome, which is how a stop arriving halfway through an item is imitated.
        extras.raiseDuringMail = &flag;
        CleanReport report = extras.clean(items, flag);
        // Three of the four items have results. The versions item is left out entirely rather than
        // reported as skipped.
        EXPECT_EQ(resultPaths(report), (std::vector<std::string>{"/o/1", "languages:/l", "mailtrash:/m"}));
        EXPECT_TRUE(report.cancelled);
        EXPECT_EQ(extras.calls().back(), "mail mailtrash:/m");
    }
}

// Languages are switched on in both scans so that no category is held back by a switch. Both
// pointers are null, so a scan must get through without them.
TEST(JunkExtras, BuiltInFindersFindNothingYetAndLockOnlyMail) {
    JunkExtras extras(nullptr, "/nowhere/Holding", nullptr);
    EXPECT_EQ(extras.scan(contextWith(true, {}, true)), JunkExtras::Found{});
    JunkExtras::Found withoutAccess = extras.scan(contextWith(false, {}, true));
    EXPECT_TRUE(withoutAccess.items.empty());
    EXPECT_EQ(withoutAccess.locked, (std::map<std::string, Requirement>{{"mailTrash", Requirement::fullDiskAccess}}));
    EXPECT_EQ(extras.holdingFolder(), "/nowhere/Holding");
}

// Order follows the raw bytes: capitals come before the underscore (0x5F), which comes before
// small letters (0x61 and up), and names starting with 0xC3 or 0xFF come last. A locale-aware or
// signed comparison would give another order.
TEST(JunkExtras, VisibleChildrenAreSortedByCodePointsWithoutDotNames) {
    test::TempDir dir;
    for (const char* name : {"b", "A", "z", "\xc3\xa9t\xc3\xa9", "\xff\xfe-not-utf8", "_under", "a"})
        test::writeFile(dir / name, "x");
    test::makeDirs(dir / "Sub/deeper");
    test::writeFile(dir / ".hidden", "x");
    test::makeDirs(dir / ".Trashes");
    // Inside a listed folder a link is an entry like any other, so "Link" appears under its own
    // path and nothing from its target does.
    ASSERT_EQ(::symlink("/etc", (dir / "Link").c_str()), 0);

    std::vector<std::string> expected;
    for (const char* name : {"A", "Link", "Sub", "_under", "a", "b", "z", "\xc3\xa9t\xc3\xa9", "\xff\xfe-not-utf8"})
        expected.push_back(dir / name);
    EXPECT_EQ(JunkExtras::visibleChildren(dir.path()), expected);

    // A path that can't be listed gives an empty list and no exception, so callers can't tell it
    // from an empty folder.
    EXPECT_TRUE(JunkExtras::visibleChildren(dir / "missing").empty());
    EXPECT_TRUE(JunkExtras::visibleChildren(dir / "b").empty()) << "a file is no folder";
    EXPECT_TRUE(JunkExtras::visibleChildren(dir / "Sub/deeper").empty());
    EXPECT_FALSE(JunkExtras::visibleChildren(dir / "Link").empty()) << "a link at the folder itself is followed";
}

}  // namespace
}  // namespace kiv
