// The Smart Scan's pure choices: which maintenance tasks are due, which findings of junk and
// leftovers are the same thing, and the parts and totals of a result.
#include <gtest/gtest.h>

#include "SmartScanEngine/SmartScanEngine.h"
#include "SmartScanTestSupport.h"

namespace kiv {
namespace {

using K = SpeedTask::Kind;
using test::category;
using test::group;
using test::result;
using test::shape;

// Checks the Smart Scan's pure functions on hand-built values, without disk, clock or engines.
// Suggested tasks are picked from the last runs and a given time. The overlap step takes the junk
// and leftovers results and returns both, with a common finding left on one side only, and the
// result type then counts threats and joins what can be removed. Many results are compared as
// compact text made by `shape`, so that one string shows categories, groups, paths and their
// order.
SpeedTask task(K kind, bool suggested) { return SpeedTask{kind, "t", "e", "s", true, suggested}; }

TEST(SmartScanSuggestedTasks, DueWhenNeverRunOrRunMoreThanAWeekAgo) {
    const Date now = dateFromSeconds(1'800'000'000);
    const auto ago = [&](double seconds) { return now - Seconds(seconds); };
    const std::vector<SpeedTask> tasks = {task(K::freeMemory, true), task(K::flushDNS, true),
                                          task(K::speedUpMail, false), task(K::thinSnapshots, true)};
    struct Case {
        const char* name;
        SmartScanEngine::LastRun lastRun;
        std::vector<SpeedTask> available;
        std::vector<K> due;
    };
    // A week is 7 * 86,400 = 604,800 seconds and the comparison is strict, so an age of 604,801 is
    // due and 604,800 is not. A kind missing from lastRun has never run and is due at once. A last
    // run ten seconds after now has an age of -10, which is not more than a week. A task that is
    // not suggested is left out whatever its age.
    const Case cases[] = {
        {"never run: every suggested one", {}, tasks, {K::freeMemory, K::flushDNS, K::thinSnapshots}},
        {"exactly a week is not enough, a second more is",
         {{K::freeMemory, ago(604800)}, {K::flushDNS, ago(604801)}, {K::thinSnapshots, ago(3600)}},
         tasks,
         {K::flushDNS}},
        {"a last run after now is never due", {{K::freeMemory, now + Seconds(10)}}, tasks, {K::flushDNS, K::thinSnapshots}},
        {"not suggested: never, however old", {{K::speedUpMail, ago(1e9)}}, {task(K::speedUpMail, false)}, {}},
        {"the order of the available tasks is kept",
         {},
         {task(K::thinSnapshots, true), task(K::speedUpMail, false), task(K::freeMemory, true)},
         {K::thinSnapshots, K::freeMemory}},
        {"nothing available", {}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<K> kinds;
        for (const SpeedTask& t : SmartScanEngine::suggestedTasks(c.lastRun, now, c.available)) kinds.push_back(t.kind);
        EXPECT_EQ(kinds, c.due) << c.name;
    }
}

TEST(SmartScanOverlap, DeletesTheLastComponentAsTheFinderDoes) {
    // A trailing slash is no component of its own, so "/a/b/" gives "/a", and a doubled slash goes
    // with the component after it. The root and the empty text are their own parents, so a loop
    // climbing from parent to parent must stop when the path no longer changes.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c", "/a/b"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"},   {"a", ""},
        {"", ""},           {"a/b", "a"},    {"/a//b", "/a"}, {"//a", "/"},
    };
    for (const auto& [path, parent] : cases) EXPECT_EQ(SmartScanEngine::deletingLastPathComponent(path), parent) << path;
}

TEST(SmartScanOverlap, ListsACommonFindingOnceOnTheSideThatHoldsIt) {
    const std::string lib = "/Users/u/Library";
    const std::string support = lib + "/Application Support";
    const std::string caches = lib + "/Caches";
    // One name in two spellings: é as the bytes C3 A9, or e followed by CC 81. A comparison of
    // bytes would take them for two different paths.
    const std::string nfc = caches + "/Caf\xC3\xA9";   // é precomposed
    const std::string nfd = caches + "/Cafe\xCC\x81";  // e and a combining acute
    // The expected texts read as category[group(path path)], with a space between neighbours and
    // "nil" for an absent result. So "empty[]" is a category without groups, and "none()" is a
    // group without items.
    struct Case {
        const char* name;
        std::optional<ScanResult> junk, leftovers;
        std::string junkAfter, leftoversAfter;
    };
    // Equal paths stay in junk; otherwise the item inside the other side's folder goes, since
    // removing the folder takes it along. Ancestry goes by whole components: Foo holds Foo/x but
    // not FooBar. Groups and categories emptied by this step go, while those empty before it stay.
    // In the spelling case, the leftover nfd + "/data" lies under the junk item nfc and goes, and
    // the junk item ending in "Bar/c" lies under a leftover folder and goes. The root counts as no
    // ancestor, or that single finding would swallow the other side.
    const Case cases[] = {
        {"the same path in both stays in junk; the emptied group and category go",
         result({category("caches", {group("g", {caches + "/com.foo", caches + "/com.bar"})})}),
         result({category("gone", {group("com.foo", {caches + "/com.foo"})}),
                 category("other", {group("o", {support + "/org.x"})})}),
         "caches[g(" + caches + "/com.foo " + caches + "/com.bar)]", "other[o(" + support + "/org.x)]"},
        {"a junk item inside a leftover folder goes",
         result({category("logs", {group("g", {support + "/Foo/Cache"})}),
                 category("caches", {group("h", {caches + "/com.keep"})})}),
         result({category("gone", {group("Foo", {support + "/Foo"})})}), "caches[h(" + caches + "/com.keep)]",
         "gone[Foo(" + support + "/Foo)]"},
        {"a leftover inside a junk folder goes, the junk folder stays",
         result({category("caches", {group("g", {caches + "/com.foo"})})}),
         result({category("gone", {group("com.foo", {caches + "/com.foo/data", support + "/com.foo"})})}),
         "caches[g(" + caches + "/com.foo)]", "gone[com.foo(" + support + "/com.foo)]"},
        {"a shared beginning of a name is no ancestor",
         result({category("caches", {group("g", {caches + "/Foo"})})}),
         result({category("gone", {group("l", {caches + "/FooBar", caches + "/Foo Bar/x"})})}),
         "caches[g(" + caches + "/Foo)]", "gone[l(" + caches + "/FooBar " + caches + "/Foo Bar/x)]"},
        {"groups and categories empty before stay",
         result({category("empty", {}), category("caches", {group("none", {}), group("g", {caches + "/a"})})}),
         result({category("gone", {group("l", {caches + "/a/b"})}), category("was-empty", {group("e", {})})}),
         "empty[] caches[none() g(" + caches + "/a)]", "was-empty[e()]"},
        {"the root and the empty path match nothing",
         result({category("odd", {group("g", {"/", "", "/Users/u/x"})})}),
         result({category("gone", {group("l", {"/x", "", "a"})}), category("root", {group("r", {"/"})})}),
         "odd[g(/  /Users/u/x)]", "gone[l(/x  a)] root[r(/)]"},
        {"canonically equal spellings are the same path, kept as they were spelled",
         result({category("caches", {group("g", {nfc, support + "/Cafe\xCC\x81 Bar/c"})})}),
         result({category("gone", {group("l", {nfd + "/data", support + "/Caf\xC3\xA9 Bar", support + "/org.y"})})}),
         "caches[g(" + nfc + ")]", "gone[l(" + support + "/Caf\xC3\xA9 Bar " + support + "/org.y)]"},
        {"no junk: leftovers as they were", std::nullopt,
         result({category("gone", {group("l", {caches + "/com.foo"})}), category("empty", {})}), "nil",
         "gone[l(" + caches + "/com.foo)] empty[]"},
        {"no leftovers: junk as it was", result({category("caches", {group("g", {caches + "/com.foo"})})}),
         std::nullopt, "caches[g(" + caches + "/com.foo)]", "nil"},
    };
    for (const Case& c : cases) {
        const auto [junk, leftovers] = SmartScanEngine::withoutOverlap(c.junk, c.leftovers);
        EXPECT_EQ(shape(junk), c.junkAfter) << c.name;
        EXPECT_EQ(shape(leftovers), c.leftoversAfter) << c.name;
    }
}

TEST(SmartScanOverlap, ChangesNothingButTheItemsRemoved) {
    // The leftover a/x lies inside the junk item a, so junk must come back equal in full. The
    // lock, section and subtitle are filled in so that a result rebuilt from its paths alone would
    // fail.
    ScanResult junk = result({category("caches", {group("g", {"/h/Library/Caches/a", "/h/Library/Caches/b"})})});
    junk.categories[0].lock = Requirement::fullDiskAccess;
    junk.categories[0].section = ScanSection{"s", "Section", "About it"};
    junk.categories[0].groups[0].subtitle = "sub";
    const ScanResult leftovers = result({category("gone", {group("l", {"/h/Library/Caches/a/x"})})},
                                        dateFromSeconds(1'700'000'000));
    const auto [after, left] = SmartScanEngine::withoutOverlap(junk, leftovers);
    EXPECT_EQ(after, junk);
    // Losing its last category leaves an empty result that keeps its finish time, not nullopt,
    // which stands for leftovers that were not there at all.
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->categories.empty());
    EXPECT_EQ(left->finishedAt, leftovers.finishedAt);
}

TEST(SmartScanResultValues, CountsKnownMalwareAndOffersJunkThenLeftovers) {
    SmartScanResult r;
    r.finishedAt = dateFromSeconds(1'900'000'000);
    EXPECT_EQ(r.threatCount(), 0);
    EXPECT_TRUE(r.removable().categories.empty());
    EXPECT_EQ(r.removable().finishedAt, r.finishedAt);

    r.threats = result({category("suspicious", {group("s", {"/a", "/b"})})});
    EXPECT_EQ(r.threatCount(), 0) << "suspicious findings alone";
    // Only the first category called "threats" counts. It holds /c, /d and /e across two groups,
    // which makes 3; the /f in the second one and the two suspicious items add nothing.
    r.threats->categories.push_back(category("threats", {group("t", {"/c"}), group("u", {"/d", "/e"})}));
    r.threats->categories.push_back(category("threats", {group("t", {"/f"})}));
    EXPECT_EQ(r.threatCount(), 3) << "the first known-malware category";

    // files is filled to show that removable() leaves it out. junk is assigned after leftovers,
    // yet its categories come first, so the order does not depend on which was set first.
    r.leftovers = result({category("gone", {group("l", {"/l"})})});
    r.files = result({category("large", {group("f", {"/big"})})});
    EXPECT_EQ(shape(r.removable()), "gone[l(/l)]");
    r.junk = result({category("caches", {group("g", {"/j"})}), category("logs", {group("h", {"/k"})})});
    EXPECT_EQ(shape(r.removable()), "caches[g(/j)] logs[h(/k)] gone[l(/l)]");
    EXPECT_EQ(r.removable().finishedAt, r.finishedAt);
}

TEST(SmartScanPartsText, ReadsMemberNames) {
    using P = SmartScanParts;
    // The text is read all or nothing: one unknown, empty or wrongly cased name gives nullopt. An
    // empty text is valid and means no parts, which differs from nullopt. Order and repeats do not
    // matter.
    const std::pair<const char*, std::optional<P>> cases[] = {
        {"", P{}},
        {"junk", P{P::junk}},
        {"threats,junk,files", P{P::junk, P::files, P::threats}},
        {"apps,speed,updates", P{P::apps, P::speed, P::updates}},
        {"all", P{P::all}},
        {"junk,junk", P{P::junk}},
        {"junk,", std::nullopt},
        {",junk", std::nullopt},
        {"Junk", std::nullopt},
        {"leftovers", std::nullopt},
    };
    for (const auto& [text, parts] : cases) EXPECT_EQ(P::parse(text), parts) << text;
    EXPECT_EQ((P{P::junk, P::apps, P::speed, P::files, P::threats, P::updates}), P{P::all});
}

}  // namespace
}  // namespace kiv
