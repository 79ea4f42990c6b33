/*
 * Checks the scans for what removed apps left in the Library and for installers lying in the
 * user's folders. The first tests pin down single rules, from names that count as identifiers to
 * safety, grouping and order, on small trees in a temporary home. plainLeftovers then restates the
 * leftovers rules in slow, direct form, and the last test demands an equal ScanResult from it and
 * from the engine over a generated library. A change to those rules therefore has to be made in
 * both places. Run as root, that test builds the tree and leaves the comparing to a rerun as an
 * ordinary user.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "AppCatalogKit/FolderNames.h"
#include "AppsEngine/EngineFixture.h"
#include "CleanerCore/Paths.h"
#include "CleanerCore/Unicode.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"

namespace kiv {
namespace {

using test::sized;

constexpr double day = 86400;

// Sets the modification time of a path and everything in it.
void age(const std::string& path, double seconds) {
    // touch reads "@n" as seconds since 1970. The cast drops any fraction, which is why a test
    // that compares dates rounds its expected value down.
    const std::string stamp = "@" + std::to_string(static_cast<long long>(seconds));
    // With -h a link gets the date itself and its target keeps its own. A failed assertion here
    // leaves only this helper, and the calling test runs on.
    ASSERT_EQ(test::shell("find " + test::quote(path) + " -exec touch -h -d " + stamp + " {} +").status, 0);
}

// A candidate has at least three parts, none empty, and a first part of at most six letters. The
// suffix must be there, in whatever case, and is cut off before the parts are judged: ".plist"
// alone leaves nothing. The candidate keeps the case it has on disk.
TEST(AppsEngineLeftovers, TakesOnlyReverseDomainNamesAsCandidates) {
    struct Case {
        const char* name;
        const char* suffix;
        std::optional<std::string> candidate;
    };
    const Case cases[] = {
        {"com.acme.tool", "", "com.acme.tool"},
        {"Com.Acme.Tool", "", "Com.Acme.Tool"},
        {"com.acme_x.tool-2", "", "com.acme_x.tool-2"},
        {"org.\xC3\xA9t\xC3\xA9.app", "", "org.\xC3\xA9t\xC3\xA9.app"},  // letters in the Unicode sense
        {"com.acme", "", std::nullopt},                                  // two parts
        {"com..acme.tool", "", std::nullopt},
        {".com.acme.tool", "", std::nullopt},
        {"com.acme.tool.", "", std::nullopt},
        {"com.acme.my tool", "", std::nullopt},
        {"com.acme.tool+", "", std::nullopt},
        {"abcdefg.acme.tool", "", std::nullopt},  // first part longer than 6
        {"abcdef.acme.tool", "", "abcdef.acme.tool"},
        {"c0m.acme.tool", "", std::nullopt},  // a digit in the first part
        {"com.acme.tool.plist", ".plist", "com.acme.tool"},
        {"com.acme.tool.PLIST", ".plist", "com.acme.tool"},
        {"com.acme.tool", ".plist", std::nullopt},
        {"com.acme.tool.savedstate", ".savedState", "com.acme.tool"},
        {".plist", ".plist", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppsEngine::candidateIdentifier(c.name, c.suffix), c.candidate) << c.name;
}

// The domain is the first two parts that are not empty, so "com..acme" gives com.acme. A leading
// "group" is dropped from group.com.acme.shared but kept in group.com, where dropping it would
// leave a single part. Other prefixes stay: ABCDE.com.acme gives ABCDE.com.
TEST(AppsEngineLeftovers, TellsTheMakerDomainOfAnIdentifier) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"com.acme.tool", "com.acme"},        {"group.com.acme.shared", "com.acme"},
        {"group.com", "group.com"},           {"com..acme", "com.acme"},
        {"com", std::nullopt},                {"", std::nullopt},
        {"com.acme", "com.acme"},             {"ABCDE.com.acme", "ABCDE.com"},
    };
    for (const auto& [id, domain] : cases) EXPECT_EQ(AppsEngine::makerDomain(id), domain) << id;
}

struct LeftoverFixture : test::EngineFixture {
    Date start = clockNow;
    // The app exists only as a record, with no bundle on disk. The scan is handed its list of
    // apps, so the identifiers in the record are what rules a name out.
    InstalledApp installed(const std::string& id, std::vector<std::string> groups = {}) const {
        InstalledApp app;
        app.path = root + "/Applications/" + id + ".app";
        app.name = id;
        app.bundleID = id;
        app.appGroups = std::move(groups);
        return app;
    }
    ScanResult scan(const std::vector<InstalledApp>& apps, const ScanContext& c) const { return engine().leftovers(c, apps); }
};

std::map<std::string, ScanItem> byPath(const ScanResult& r) {
    std::map<std::string, ScanItem> out;
    for (const auto& i : r.items()) out.emplace(i.path, i);
    return out;
}

// Each name in ruledOut falls to a different rule or spelling, and all get the same ten bytes, so
// size cannot be what keeps one from being offered. Names and known identifiers differ in case on
// purpose, as in TEAM.shared.group, because the comparison ignores case.
TEST(AppsEngineLeftovers, RulesOutEveryTraceOfAnInstalledOrRunningApp) {
    LeftoverFixture f;
    const std::vector<std::string> kept = {
        "org.gone.one",           // nothing knows it
        "org.gone.two.extra",     // extends nothing known
    };
    const std::vector<std::string> ruledOut = {
        "com.apple.Safari", "GROUP.com.apple.notes", "com.kiv.tidewell.mac", "COM.KIV.Tidewell.mac.helper",
        "org.installed.app",          // installed
        "org.installed.app.helper",   // extends an installed identifier
        "org.suite",                  // two parts: no candidate
        "org.suite.main",             // extended by an installed one (org.suite.main.plugin)
        "net.embedded.part",          // embedded in an installed app
        "team.shared.group",          // an installed app's group
        "biz.running.now",            // running, though not in the list
        "ab.cd.ef",                   // ends an installed identifier after a point
        "org.registered.elsewhere",   // the system knows an app for it
    };
    for (const auto& n : kept) sized(f.h("Application Support/") + n + "/f", 10);
    for (const auto& n : ruledOut) sized(f.h("Application Support/") + n + "/f", 10);
    InstalledApp app = f.installed("org.installed.app", {"TEAM.shared.group"});
    // Known identifiers work in both directions: org.suite.main.plugin rules out the shorter
    // org.suite.main, and xyz.ab.cd.ef rules out ab.cd.ef, which is its ending after a point.
    app.embeddedBundleIDs = {"net.embedded.part", "org.suite.main.plugin", "xyz.ab.cd.ef"};
    // The one name in ruledOut that passes every name test and is settled by the lookup. With the
    // two kept names that makes three questions.
    f.lookup->setPaths("org.registered.elsewhere", {"/Applications/Elsewhere.app"});

    const ScanResult r = f.scan({app}, f.context({"BIZ.running.now"}));
    std::set<std::string> titles;
    for (const auto& i : r.items()) titles.insert(i.title);
    EXPECT_EQ(titles, (std::set<std::string>(kept.begin(), kept.end())));
    // The lookup is asked only once every cheaper test has passed.
    EXPECT_EQ(f.lookup->queries(), 3);
    EXPECT_EQ(f.lookup->queries("org.registered.elsewhere"), 1);
}

TEST(AppsEngineLeftovers, AsksTheLookupOnlyAfterTheNameTestsAndMeasuresLast) {
    LeftoverFixture f;
    // The link's target has content, so the link is left out for being a link and not for being
    // empty.
    sized(f.dir / "target/f", 10);
    test::makeDirs(f.h("Caches"));
    ASSERT_EQ(::symlink((f.dir / "target").c_str(), f.h("Caches/org.linked.cache").c_str()), 0);
    test::writeFile(f.h("Caches/org.empty.cache"));
    test::writeFile(f.h("Preferences/org.empty.prefs.plist"));
    test::writeFile(f.h("Preferences/org.no.suffix"), "x");
    sized(f.h("Caches/org.ignored.app/f"), 10);
    sized(f.h("Caches/org.ignored.path/f"), 10);
    // Ignore rules are applied after the lookup, so both entries still cost a question. The
    // identifier rule is written in capitals to show that it matches in any case.
    const std::vector<IgnoreRule> ignore = {
        {std::nullopt, IgnoreRule::Kind::bundleID, "ORG.IGNORED.APP", "", {}},
        {std::nullopt, IgnoreRule::Kind::path, f.h("Caches/org.ignored.path"), "", {}},
    };
    const ScanResult r = f.scan({}, f.context({}, ignore));
    const auto items = byPath(r);
    ASSERT_EQ(items.size(), 1u) << testing::PrintToString(r.items().size());
    const ScanItem& empty = items.at(f.h("Preferences/org.empty.prefs.plist"));
    EXPECT_EQ(empty.bytes, 0) << "an empty settings file is still offered";
    EXPECT_EQ(empty.title, "org.empty.prefs");
    // Asked about: the link, the empty cache, the preferences file and both ignored entries.
    EXPECT_EQ(f.lookup->queries(), 5);
    EXPECT_EQ(f.lookup->queries("org.no.suffix"), 0);
}

// The maker is judged before the age: com.acme.oldtool has not changed for 400 days and still
// needs review, because com.acme.editor shares its domain. Without such a neighbour the limit is
// 90 days, with 91 giving safe and 89 giving review.
TEST(AppsEngineLeftovers, GivesSafetyAndReasonByMakerAndAge) {
    LeftoverFixture f;
    const double now = secondsSince1970(f.start);
    struct Case {
        const char* name;
        std::optional<double> ageDays;  // none: no modification time at all
        SafetyLevel safety;
        const char* reason;
    };
    const char* gone = "Left by an app that is no longer on this Mac.";
    const char* recent = "No app with this id is installed, but this changed in the last 90 days.";
    const char* maker = "No app with this id is installed, but another app from the same maker is. It may still use this.";
    const Case cases[] = {
        {"org.old.tool", 91, SafetyLevel::safe, gone},
        {"org.new.tool", 89, SafetyLevel::review, recent},
        {"org.undated.tool", std::nullopt, SafetyLevel::review, recent},
        {"com.acme.oldtool", 400, SafetyLevel::review, maker},       // com.acme.editor is installed
        {"com.widgets.gone", 400, SafetyLevel::review, maker},       // group.com.widgets.shared is an app group
        {"net.runner.old", 400, SafetyLevel::review, maker},         // net.runner.app is running
    };
    for (const Case& c : cases) {
        const std::string path = sized(f.h("Preferences/") + c.name + ".plist", 10);
        // The date is set after the file is written, since writing would renew it. A date of zero
        // stands for no modification time, which the scan treats like a recent change and reports
        // without a date.
        if (c.ageDays) age(path, now - *c.ageDays * day);
        else age(path, 0);
    }
    const ScanResult r = f.scan({f.installed("com.acme.editor", {"group.com.widgets.shared"})}, f.context({"net.runner.app"}));
    const auto items = byPath(r);
    ASSERT_EQ(items.size(), std::size(cases));
    for (const Case& c : cases) {
        const ScanItem& i = items.at(f.h("Preferences/") + c.name + ".plist");
        EXPECT_EQ(i.safety, c.safety) << c.name;
        EXPECT_EQ(i.reason, c.reason) << c.name;
        EXPECT_EQ(i.privilege, Privilege::user) << c.name;
        if (c.ageDays) EXPECT_EQ(i.modified, dateFromSeconds(std::floor(now - *c.ageDays * day))) << c.name;
        else EXPECT_FALSE(i.modified) << c.name;
    }
}

TEST(AppsEngineLeftovers, AnotherUsersEntryNeedsAnAdministratorAndReview) {
    LeftoverFixture f;
    const std::string path = sized(f.h("Containers/org.other.user/f"), 10);
    // One thousand seconds after 1970 is far past the 90 days, so the age alone would make this
    // entry safe. The review below comes from the owner, while the reason keeps the wording for an
    // old leftover.
    age(f.h("Containers/org.other.user"), 1000);
    test::chownPath(path, test::nobody);
    test::chownPath(f.h("Containers/org.other.user"), test::nobody);
    const ScanItem item = f.scan({}, f.context()).items().at(0);
    EXPECT_EQ(item.privilege, Privilege::admin);
    EXPECT_EQ(item.safety, SafetyLevel::review);
    EXPECT_EQ(item.reason, "Left by an app that is no longer on this Mac.");
}

// Identifiers are grouped without regard to case, and the title is taken from the first find.
// Application Support is searched first, so the group shows Org.Gone.App although the other four
// folders spell it in small letters.
TEST(AppsEngineLeftovers, GroupsTheFindsOfOneIdentifierAcrossFolders) {
    LeftoverFixture f;
    sized(f.h("Application Support/Org.Gone.App/data"), 50000);
    sized(f.h("Caches/org.gone.app"), 10);
    sized(f.h("Preferences/org.gone.app.plist"), 10);
    sized(f.h("Logs/org.gone.app"), 10);
    sized(f.h("Saved Application State/org.gone.app.savedState"), 10);
    // Larger than the five other finds together, so this group must come first although its folder
    // is searched last.
    sized(f.h("LaunchAgents/org.other.agent.plist"), 100000);
    const ScanResult r = f.scan({}, f.context());
    ASSERT_EQ(r.categories.size(), 1u);
    const ScanCategory& c = r.categories[0];
    EXPECT_EQ(c.id, "leftovers");
    EXPECT_EQ(c.title, "App leftovers");
    EXPECT_EQ(c.symbol, "puzzlepiece.extension");
    ASSERT_EQ(c.groups.size(), 2u);
    EXPECT_EQ(c.groups[0].id, "org.other.agent") << "the larger group first";
    EXPECT_EQ(c.groups[0].subtitle, "1 item");
    const ScanGroup& g = c.groups[1];
    EXPECT_EQ(g.id, "org.gone.app");
    EXPECT_EQ(g.title, "Org.Gone.App");
    EXPECT_EQ(g.subtitle, "5 items");
    ASSERT_EQ(g.items.size(), 5u);
    EXPECT_EQ(g.items[0].subtitle, "Support files") << "largest first";
    // Equal sizes keep the folders' order.
    std::vector<std::string> subtitles;
    // Starts at 1 because the first item leads by size. The rest hold ten bytes each, so only a
    // stable sort keeps them in the order in which the folders are searched.
    for (std::size_t i = 1; i < g.items.size(); ++i) subtitles.push_back(*g.items[i].subtitle);
    EXPECT_EQ(subtitles, (std::vector<std::string>{"Caches", "Preferences", "Saved window state", "Logs"}));
    for (const auto& i : g.items) {
        EXPECT_EQ(i.ruleID, "apps.leftovers");
        EXPECT_EQ(i.anchor + "/" + lastPathComponent(i.path), i.path);
        EXPECT_EQ(i.method, (*i.subtitle == "Caches" || *i.subtitle == "Logs") ? RemovalMethod::delete_ : RemovalMethod::trash)
            << i.path;
        EXPECT_TRUE(i.identity);
    }
    // The engine belongs to f, but the context carries the locations of a fresh, empty fixture.
    // Finding nothing shows that the scan searches the home given in the context.
    EXPECT_TRUE(f.scan({}, test::EngineFixture().context()).categories.empty());
}

TEST(AppsEngineInstallers, FindsInstallersOneLevelDeepAndBundlesWhole) {
    test::EngineFixture f;
    const std::string downloads = f.home + "/Downloads";
    const std::string a = sized(downloads + "/a.dmg", 30000);
    const std::string b = sized(downloads + "/Sub/b.PKG", 20000);
    sized(downloads + "/Sub/Deeper/c.iso", 10);
    sized(downloads + "/.hidden/d.dmg", 10);
    const std::string e = sized(downloads + "/.e.xip", 10);
    const std::string bundle = downloads + "/Bundle.mpkg";
    // A package that is a folder counts as one installer with the size of all it holds. inner.pkg
    // must not turn up as an item of its own.
    sized(bundle + "/Contents/Packages/inner.pkg", 60000);
    test::makeDirs(f.home + "/Desktop");
    // The link points to a.dmg, which is found by its own path in Downloads, so following it would
    // list the same installer twice.
    ASSERT_EQ(::symlink(a.c_str(), (f.home + "/Desktop/link.dmg").c_str()), 0);
    test::writeFile(f.home + "/Documents/empty.iso");
    sized(f.home + "/Documents/notes.txt", 10);
    const std::string ignored = sized(f.home + "/Documents/ignored.dmg", 10);

    const ScanResult r = f.engine().installers(
        f.context({}, {{std::nullopt, IgnoreRule::Kind::path, ignored, "", {}}}));
    ASSERT_EQ(r.categories.size(), 1u);
    const ScanCategory& c = r.categories[0];
    EXPECT_EQ(c.id, "installers");
    EXPECT_EQ(c.title, "Installers");
    ASSERT_EQ(c.groups.size(), 1u);
    EXPECT_EQ(c.groups[0].id, "installers");
    std::vector<std::string> paths;
    for (const auto& i : c.groups[0].items) paths.push_back(i.path);
    // Sorted by size across all folders: about 60000, 30000, 20000 and 10 bytes. The link, the
    // empty image, the text file and the ignored path are absent.
    EXPECT_EQ(paths, (std::vector<std::string>{bundle, a, b, e}));
    const auto& items = c.groups[0].items;
    EXPECT_EQ(items[0].bytes, DirectorySizer::measure(bundle, true).bytes);
    EXPECT_EQ(items[2].subtitle, "Sub");
    EXPECT_EQ(items[2].anchor, downloads + "/Sub");
    EXPECT_EQ(items[1].subtitle, "Downloads");
    for (const auto& i : items) {
        EXPECT_EQ(i.safety, SafetyLevel::review);
        EXPECT_EQ(i.method, RemovalMethod::trash);
        EXPECT_EQ(i.ruleID, "apps.installers");
        EXPECT_EQ(i.flags, ItemFlags{ItemFlags::strictIdentity});
        EXPECT_EQ(i.reason, "An installer. Once the app is installed, it is usually no longer needed.");
        EXPECT_TRUE(i.modified);
    }
    // Every installer is marked for review, and such items are not selected until the user picks
    // them.
    EXPECT_TRUE(r.defaultSelection().empty());

    // A fresh fixture has only a Library folder. Missing Downloads, Desktop and Documents folders
    // count as empty, and no category is made for nothing.
    test::EngineFixture empty;
    EXPECT_TRUE(empty.engine().installers(empty.context()).categories.empty());
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// The leftovers scan done the plain way: every question asked by path, the known identifiers
// compared one by one, every entry measured from scratch.
ScanResult plainLeftovers(const test::EngineFixture& f, const ScanContext& context, const std::vector<InstalledApp>& apps) {
    // Folder below Library, suffix an entry must carry, and subtitle. The order of the rows shows
    // in the result: it settles which spelling becomes a group's title and how items of equal size
    // are ordered.
    static const std::vector<std::tuple<std::string, std::string, std::string>> rows = {
        {"Application Support", "", "Support files"}, {"Caches", "", "Caches"}, {"Preferences", ".plist", "Preferences"},
        {"Containers", "", "Containers"}, {"Saved Application State", ".savedState", "Saved window state"},
        {"HTTPStorages", "", "Web data"}, {"WebKit", "", "Web data"}, {"Logs", "", "Logs"},
        {"Application Scripts", "", "Scripts"}, {"LaunchAgents", ".plist", "Login items"}};
    // All identifiers are lowercased here and each candidate below, so plain text comparison is
    // enough. A duplicate only costs time, since the list is just searched for a match.
    std::vector<std::string> known;
    for (const InstalledApp& app : apps) {
        if (app.bundleID) known.push_back(Unicode::lowercased(*app.bundleID));
        for (const auto& id : app.embeddedBundleIDs) known.push_back(Unicode::lowercased(id));
        for (const auto& id : app.appGroups) known.push_back(Unicode::lowercased(id));
    }
    for (const auto& id : context.runningBundleIDs) known.push_back(Unicode::lowercased(id));
    AppNames names(f.lookup);
    std::vector<ScanItem> items;
    for (const auto& [relative, suffix, subtitle] : rows) {
        // Path and anchor are both built from the canonical folder. The last test compares whole
        // items, so another spelling of the same folder would already count as a difference.
        const std::string folder = Paths::canonical(f.home + "/Library/" + relative);
        for (const std::string& name : folderNames(folder)) {
            const auto candidate = AppsEngine::candidateIdentifier(name, suffix);
            if (!candidate) continue;
            const std::string id = Unicode::lowercased(*candidate);
            if (id.starts_with("com.apple.") || id.starts_with("group.com.apple.") || id.starts_with("com.kiv.tidewell.mac"))
                continue;
            // Four relations rule a name out: the same identifier, an extension of a known one, a
            // beginning of one, or the ending of one. The added points keep whole parts together,
            // so a known org.suite.app does not rule out org.suite.apple.
            if (std::ranges::any_of(known, [&](const std::string& k) {
                    return k == id || id.starts_with(k + ".") || k.starts_with(id + ".") || k.ends_with("." + id);
                }))
                continue;
            // Asked with the spelling from disk, and only once the name tests have passed.
            if (names.name(*candidate)) continue;
            const std::string path = folder + "/" + name;
            const auto identity = FileFacts::identity(path);
            if (FileFacts::isSymlink(path) || !identity) continue;
            const SizeMeasurement size = DirectorySizer::measure(path, true);
            // An empty entry is dropped, except in the two .plist folders, where an empty settings
            // file is still offered.
            if (size.bytes <= 0 && suffix != ".plist") continue;
            std::optional<Date> modified;
            if (size.newestModification > 0) modified = dateFromSeconds(static_cast<double>(size.newestModification));
            // Starts from the cautious answer, which also holds when there is no modification
            // time. Only an entry without a neighbour of the same maker that is more than 7776000
            // seconds old, which is 90 times 86400, becomes safe.
            SafetyLevel safety = SafetyLevel::review;
            std::string reason = "No app with this id is installed, but this changed in the last 90 days.";
            const auto domain = AppsEngine::makerDomain(id);
            // The domain is tested for presence first, since two missing domains would compare
            // equal.
            if (domain && std::ranges::any_of(known, [&](const std::string& k) { return AppsEngine::makerDomain(k) == domain; }))
                reason = "No app with this id is installed, but another app from the same maker is. It may still use this.";
            else if (modified && secondsSince1970(f.clockNow) - secondsSince1970(*modified) > 7776000)
                safety = SafetyLevel::safe, reason = "Left by an app that is no longer on this Mac.";
            Privilege privilege = Privilege::user;
            // Comes after the age test so that it can take back safe. The reason is left as it
            // was, and an owner that cannot be read leaves the user's own privilege.
            if (auto owner = FileFacts::ownerID(path); owner && *owner != context.locations.userID())
                privilege = Privilege::admin, safety = SafetyLevel::review;
            const bool trash = relative != "Caches" && relative != "Logs";
            items.emplace_back(path, *candidate, subtitle, size.bytes, safety, trash ? RemovalMethod::trash : RemovalMethod::delete_,
                               privilege, "apps.leftovers", folder, reason, identity, ItemFlags{}, modified);
        }
    }
    ScanResult result;
    // The time is part of the comparison, so it has to come from the same fixed clock as the
    // engine's.
    result.finishedAt = f.clockNow;
    if (items.empty()) return result;
    std::vector<ScanGroup> groups;
    for (ScanItem& item : items) {
        // The key is made before the item is moved into its group. insert returns the position of
        // the new group, so the iterator stays usable even when the vector has had to grow.
        const std::string key = Unicode::lowercased(item.title);
        auto it = std::ranges::find_if(groups, [&](const ScanGroup& g) { return g.id == key; });
        if (it == groups.end()) it = groups.insert(groups.end(), ScanGroup{key, item.title, std::nullopt, {}});
        it->items.push_back(std::move(item));
    }
    for (ScanGroup& g : groups) {
        // Stable, as is the sort of the groups below: on equal sizes the order of the folders and
        // their names decides, and the comparison with the engine depends on it.
        std::stable_sort(g.items.begin(), g.items.end(), [](const ScanItem& a, const ScanItem& b) { return a.bytes > b.bytes; });
        g.subtitle = std::to_string(g.items.size()) + (g.items.size() == 1 ? " item" : " items");
    }
    std::stable_sort(groups.begin(), groups.end(), [](const ScanGroup& a, const ScanGroup& b) { return a.bytes() > b.bytes(); });
    result.categories.push_back(ScanCategory{"leftovers", "App leftovers", "puzzlepiece.extension",
                                             "Settings, caches and data of apps that are no longer on this Mac.",
                                             std::move(groups), std::nullopt, std::nullopt});
    return result;
}

// The system's lookup over real application folders: one scan lists them once however many names
// it asks about, and an app installed or removed between two scans is seen by the second.
TEST(AppsEngineLeftovers, SeesAnAppInstalledOrRemovedBetweenTwoScans) {
    test::EngineFixture f;
    auto bundle = [&](const std::string& name, const std::string& id) {
        test::writeFile(f.root + "/Applications/" + name + ".app/Contents/Info.plist",
                        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + id +
                            "</string></dict></plist>");
    };
    bundle("Gone", "org.gone.app");
    test::makeDirs(f.home + "/Applications");
    // These fifty names belong to no app and only add questions. With org.gone.app and
    // org.late.app that makes 52, which a single listing has to answer.
    for (int i = 0; i < 50; ++i) sized(f.h("Caches/org.never.app" + std::to_string(i) + "/f"), 10);
    sized(f.h("Caches/org.gone.app/f"), 10);
    sized(f.h("Caches/org.late.app/f"), 10);
    AppCatalog catalog(f.locations);
    int listings = 0;
    // One lookup serves both scans and counts each listing it asks for. Since it outlives the
    // engines, noticing the changed application folders is up to the lookup.
    auto lookup = std::make_shared<platform::IndexedAppLookup>([&] { ++listings; return catalog.appPaths(false); },
                                                              [&] { return catalog.searchedFolders(); });
    auto scan = [&] {
        // A new process's names: what one remembers lives as long as the process.
        AppsEngine engine(f.cleaner(), "com.kiv.tidewell.mac", {std::make_shared<AppNames>(lookup), nullptr, nullptr});
        std::set<std::string> titles;
        for (const auto& item : engine.leftovers(f.context(), {}).items())
            if (!item.title.starts_with("org.never.")) titles.insert(item.title);
        return titles;
    };
    EXPECT_EQ(scan(), (std::set<std::string>{"org.late.app"}));
    EXPECT_EQ(listings, 1) << "one listing for 52 questions";
    // The two apps change places: the one installed during the first scan goes and the other
    // arrives, so a stale listing would give the first answer again.
    ASSERT_EQ(test::shell("rm -rf " + test::quote(f.root + "/Applications/Gone.app")).status, 0);
    bundle("Late", "org.late.app");
    EXPECT_EQ(scan(), (std::set<std::string>{"org.gone.app"}));
    EXPECT_EQ(listings, 2) << "and one more for the second scan";
}

// Links, hard links, bundles, an unreadable folder, another user's entry and many names of few
// makers: the scan gives exactly what the plain way gives, before and after the tree changes. As
// root, each comparison runs again as an ordinary user, for whom the locked folders are locked.
TEST(AppsEngineLeftovers, GivesWhatThePlainWayGivesOnAGeneratedLibrary) {
    // Set only in the rerun, where it names the tree already built. The test then skips the
    // building and just compares.
    const char* fixture = std::getenv("KIV_LEFTOVERS_FIXTURE");
    test::EngineFixture f;
    if (fixture) {
        f.root = fixture;
        f.home = f.root + "/Users/ann";
        // Locations was made from the temporary folder when the fixture was constructed, so it is
        // replaced along with root and home. The user id is now that of the rerun. All this has to
        // happen before the context below is made, which takes its locations from the fixture.
        f.locations = Locations(f.home, f.root, static_cast<std::uint32_t>(::getuid()));
    }
    InstalledApp app;
    // These identifiers meet the generated names in several ways: com.maker0.app0 rules out names
    // that extend it, while the domains of com.maker1 and org.maker2 only turn their neighbours
    // into items for review.
    app.bundleID = "com.maker0.app0";
    app.embeddedBundleIDs = {"com.maker1.app1.helper"};
    app.appGroups = {"group.org.maker2.shared"};
    f.lookup->setPaths("com.maker3.app3", {f.root + "/Applications/App3.app"});
    const ScanContext context = f.context({"net.maker4.app4"});
    auto compare = [&] {
        const ScanResult fast = f.engine().leftovers(context, {app}), plain = plainLeftovers(f, context, {app});
        // The counts come first for a readable failure, then the full results. The lower limit
        // keeps two nearly empty results from passing as agreement.
        EXPECT_EQ(fast.items().size(), plain.items().size());
        EXPECT_TRUE(fast == plain);
        EXPECT_GT(fast.items().size(), 20u);
    };
    if (fixture) return compare();

    auto check = [&](const char* when) {
        if (::geteuid() != 0) {
            SCOPED_TRACE(when);
            return compare();
        }
        // Everything is opened to other users first and the locked folders are closed afterwards.
        // In the other order the first command would open them again. It runs before each
        // comparison because entries made in between need it too.
        ASSERT_EQ(test::shell("chmod -R a+rX " + test::quote(f.root) + " && find " + test::quote(f.home) +
                              " -name locked -exec chmod 0 {} +").status, 0);
        SCOPED_TRACE(when);
        test::rerunCurrentTestAsNobody("KIV_LEFTOVERS_FIXTURE", f.root);
    };
    const std::string lib = f.home + "/Library/";
    const char* folders[] = {"Application Support", "Caches", "Preferences", "Containers", "Saved Application State",
                             "HTTPStorages", "WebKit", "Logs", "Application Scripts", "LaunchAgents"};
    std::vector<std::string> made;
    int n = 0;
    for (const std::string folder : folders) {
        test::makeDirs(lib + folder);
        const std::string suffix = folder == "Preferences" || folder == "LaunchAgents" ? ".plist"
                                   : folder == "Saved Application State"              ? ".savedState"
                                                                                      : "";
        // n runs on across the folders while i starts again, so makers and apps mix differently in
        // each. For n = 13, the second entry in Caches, the name is com.maker6.app3.1.
        for (int i = 0; i < 12; ++i, ++n) {
            const std::string path = lib + folder + "/" + (n % 3 ? "com" : "org") + ".maker" + std::to_string(n % 7) +
                                     ".app" + std::to_string(n % 5) + "." + std::to_string(i) + suffix;
            // Twelve entries give each shape twice per folder: a file, a nested folder, an empty
            // file, a link, a bundle with a hard link, and a folder with a locked part. The hard
            // link puts the same 20000 bytes under two names, so both ways must agree on how to
            // count them.
            switch (i % 6) {
                case 0: sized(path, 100 + 4096 * i); break;
                case 1: sized(path + "/a/b/c", 5000), sized(path + "/d", 9000); break;
                case 2: test::writeFile(path); break;
                case 3: ASSERT_EQ(::symlink((lib + folder).c_str(), path.c_str()), 0); break;
                case 4:
                    sized(path + "/Tool.app/Contents/MacOS/Tool", 20000);
                    ASSERT_EQ(::link((path + "/Tool.app/Contents/MacOS/Tool").c_str(), (path + "/again").c_str()), 0);
                    break;
                case 5: sized(path + "/locked/inner", 7000), sized(path + "/open", 3000); break;
            }
            // Odd entries are 200 days old and even ones 20, on either side of the 90 day limit.
            // Links are skipped, as they are left out of the result whatever their date.
            if (i % 6 != 3) age(path, 1900000000 - (i % 2 ? 200 : 20) * day);
            made.push_back(path);
        }
    }
    sized(lib + "Caches/com.maker3.app3/f", 10);         // the system knows its app
    sized(lib + "Caches/net.maker4.app4.cache/f", 10);   // extends a running app
    sized(lib + "Logs/org.other.owner/f", 10);
    // Run as root, the rest of the tree belongs to root. In the rerun this is then the entry of
    // the scanning user, and the others need an administrator.
    test::chownPath(lib + "Logs/org.other.owner", test::nobody);
    check("first scan");

    // Entries gone, grown, swapped for a link and new, between the two scans.
    ASSERT_EQ(test::shell("rm -rf " + test::quote(made[0]) + " " + test::quote(made[13])).status, 0);
    // Growth inside an existing folder: no name in Application Support changes, yet the size has
    // to.
    sized(made[1] + "/grown", 40000);
    ASSERT_EQ(test::shell("rm -rf " + test::quote(made[4])).status, 0);
    // The old folder is removed first because symlink fails on an existing path. The link leads to
    // the Library itself, so following it would measure the whole tree.
    ASSERT_EQ(::symlink(lib.c_str(), made[4].c_str()), 0);
    sized(lib + "Containers/org.newly.left/f", 777);
    check("after the tree changed");
}

}  // namespace
}  // namespace kiv
