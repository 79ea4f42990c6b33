#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <map>

#include "AppsEngine/EngineFixture.h"
#include "FileSystemKit/DirectorySizer.h"

namespace kiv {
namespace {

using test::sized;

constexpr double day = 86400;

// Sets the modification time of a path and everything in it.
void age(const std::string& path, double seconds) {
    const std::string stamp = "@" + std::to_string(static_cast<long long>(seconds));
    ASSERT_EQ(test::shell("find " + test::quote(path) + " -exec touch -h -d " + stamp + " {} +").status, 0);
}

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
    app.embeddedBundleIDs = {"net.embedded.part", "org.suite.main.plugin", "xyz.ab.cd.ef"};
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
    sized(f.dir / "target/f", 10);
    test::makeDirs(f.h("Caches"));
    ASSERT_EQ(::symlink((f.dir / "target").c_str(), f.h("Caches/org.linked.cache").c_str()), 0);
    test::writeFile(f.h("Caches/org.empty.cache"));
    test::writeFile(f.h("Preferences/org.empty.prefs.plist"));
    test::writeFile(f.h("Preferences/org.no.suffix"), "x");
    sized(f.h("Caches/org.ignored.app/f"), 10);
    sized(f.h("Caches/org.ignored.path/f"), 10);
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
    age(f.h("Containers/org.other.user"), 1000);
    test::chownPath(path, test::nobody);
    test::chownPath(f.h("Containers/org.other.user"), test::nobody);
    const ScanItem item = f.scan({}, f.context()).items().at(0);
    EXPECT_EQ(item.privilege, Privilege::admin);
    EXPECT_EQ(item.safety, SafetyLevel::review);
    EXPECT_EQ(item.reason, "Left by an app that is no longer on this Mac.");
}

TEST(AppsEngineLeftovers, GroupsTheFindsOfOneIdentifierAcrossFolders) {
    LeftoverFixture f;
    sized(f.h("Application Support/Org.Gone.App/data"), 50000);
    sized(f.h("Caches/org.gone.app"), 10);
    sized(f.h("Preferences/org.gone.app.plist"), 10);
    sized(f.h("Logs/org.gone.app"), 10);
    sized(f.h("Saved Application State/org.gone.app.savedState"), 10);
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
    for (std::size_t i = 1; i < g.items.size(); ++i) subtitles.push_back(*g.items[i].subtitle);
    EXPECT_EQ(subtitles, (std::vector<std::string>{"Caches", "Preferences", "Saved window state", "Logs"}));
    for (const auto& i : g.items) {
        EXPECT_EQ(i.ruleID, "apps.leftovers");
        EXPECT_EQ(i.anchor + "/" + lastPathComponent(i.path), i.path);
        EXPECT_EQ(i.method, (*i.subtitle == "Caches" || *i.subtitle == "Logs") ? RemovalMethod::delete_ : RemovalMethod::trash)
            << i.path;
        EXPECT_TRUE(i.identity);
    }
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
    sized(bundle + "/Contents/Packages/inner.pkg", 60000);
    test::makeDirs(f.home + "/Desktop");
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
    EXPECT_TRUE(r.defaultSelection().empty());

    test::EngineFixture empty;
    EXPECT_TRUE(empty.engine().installers(empty.context()).categories.empty());
}

}  // namespace
}  // namespace kiv
