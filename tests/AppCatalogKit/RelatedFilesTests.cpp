/*
 * Lays out a home and a root Library in a temporary folder, describes one chosen app and checks
 * which files RelatedFilesFinder offers along with it. A test puts files in place, adjusts the
 * app's fields and calls find, passing other installed apps and launch items where they matter.
 * Most results are condensed by runs into one entry per folder, so that order is compared between
 * folders but not within one. The remaining checks look at the flags of single finds, which tell
 * whether a match is loose and whether removal needs an administrator.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "AppCatalogKit/RelatedFiles.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using G = RelatedGroup;

// dir must stay the first member, because home, root and locations are built from it in the order
// of declaration. The app's identifier is org.acme.Editor while most test files spell it in lower
// case, so the finds depend on matching without regard to case.
struct Library {
    test::TempDir dir{"kiv-related"};
    std::string home = dir / "home";
    std::string root = dir / "root";
    Locations locations{home, root, 0};
    InstalledApp app;

    Library() {
        test::makeDirs(home + "/Library");
        test::makeDirs(root + "/Library");
        app.path = root + "/Applications/Editor.app";
        app.name = "Editor";
        app.bundleID = "org.acme.Editor";
        app.executableName = "Editor";
        test::makeDirs(app.path + "/Contents/MacOS");
    }
    std::string h(const std::string& rel) const { return home + "/Library/" + rel; }
    std::string r(const std::string& rel) const { return root + "/Library/" + rel; }
    static std::string file(const std::string& path) { return test::writeFile(path, "data"); }
    // ASSERT_EQ returns from the function it stands in, which is why this one is void. A failure
    // ends the helper, not the test that called it.
    static void link(const std::string& target, const std::string& at) {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    }
    // Makes a new finder and passes the app as it is now, so a test can change the app's fields
    // between two calls.
    std::vector<RelatedFile> find(const std::vector<InstalledApp>& others = {},
                                  const std::vector<LaunchItem>& items = {}) const {
        return RelatedFilesFinder(locations).related(app, others, items);
    }
};

// The finds as runs of one folder each, in order, the names of a run as a set (listing order is
// the file system's).
using Runs = std::vector<std::tuple<G, std::string, std::set<std::string>>>;
Runs runs(const std::vector<RelatedFile>& files) {
    Runs out;
    for (const auto& f : files) {
        const std::string name = f.path.substr(f.path.rfind('/') + 1);
        // The anchor must be the folder that directly holds the find. The runs are split by it.
        EXPECT_EQ(f.path.substr(0, f.path.rfind('/')), f.anchor) << f.path;
        // Only the last run is compared, so a folder whose finds were interrupted by those of
        // another would show up as two runs and fail the comparison.
        if (out.empty() || std::get<0>(out.back()) != f.group || std::get<1>(out.back()) != f.anchor)
            out.push_back({f.group, f.anchor, {}});
        std::get<2>(out.back()).insert(name);
    }
    return out;
}

TEST(RelatedFilesFinder, SearchesEveryFolderInOrderWithItsSuffixAndNameRules) {
    Library l;
    // The first two match by identifier, whole or continued after a dot, and "editor" matches the
    // app's name. org.acme.editorpro continues the identifier without a dot and must be left out.
    for (const char* n : {"org.acme.editor", "Org.Acme.Editor.Helper", "editor", "org.acme.editorpro"})
        Library::file(l.h("Application Support/") + n);
    Library::file(l.r("Application Support/EDITOR/x"));
    Library::file(l.h("Caches/org.acme.editor/c"));
    Library::file(l.h("Caches/editor"));  // the name does not count here
    Library::file(l.r("Caches/org.acme.editor.shipit/c"));
    for (const char* n : {"org.acme.editor", "org.acme.editor.binarycookies", "org.acme.editor.cookies"})
        Library::file(l.h("HTTPStorages/") + n);
    // The bare identifier must be left out here, since this folder asks for names ending in
    // .plist. ByHost, just below, has no such rule and takes both of its files.
    for (const char* n : {"org.acme.editor.plist", "org.acme.editor.LSSharedFileList.plist", "org.acme.editor"})
        Library::file(l.h("Preferences/") + n);
    Library::file(l.h("Preferences/ByHost/org.acme.editor"));
    Library::file(l.h("Preferences/ByHost/org.acme.editor.plistx"));  // starts with the id and a dot
    Library::file(l.r("Preferences/org.acme.editor.plist"));
    Library::file(l.h("Containers/org.acme.editor/c"));
    Library::file(l.h("Logs/Editor/log"));
    // As with preferences, the ending is required: the bare name is left out here, and also in
    // Cookies further down.
    for (const char* n : {"org.acme.editor.savedState", "org.acme.editor"})
        Library::file(l.h("Saved Application State/") + n);
    Library::file(l.h("WebKit/org.acme.editor/w"));
    Library::file(l.h("Cookies/org.acme.editor.binarycookies"));
    Library::file(l.h("Cookies/org.acme.editor"));
    Library::file(l.h("Application Scripts/org.acme.editor/s"));
    // Crash reports go by the executable's name followed by a hyphen or an underscore. EditorX.ips
    // has another letter there, and editor-1.ips is left out because case counts in this folder.
    for (const char* n : {"Editor-2024-01-01-101010.ips", "Editor_2024.crash", "editor-1.ips", "EditorX.ips"})
        Library::file(l.h("Logs/DiagnosticReports/") + n);

    // The order is part of what is checked. Where a folder exists in both places, the home one
    // comes before the root one, and ByHost sits between the two Preferences folders.
    const Runs expected = {
        {G::application, l.root + "/Applications", {"Editor.app"}},
        {G::supportFiles, l.h("Application Support"), {"org.acme.editor", "Org.Acme.Editor.Helper", "editor"}},
        {G::supportFiles, l.r("Application Support"), {"EDITOR"}},
        {G::caches, l.h("Caches"), {"org.acme.editor"}},
        {G::caches, l.r("Caches"), {"org.acme.editor.shipit"}},
        {G::caches, l.h("HTTPStorages"), {"org.acme.editor", "org.acme.editor.binarycookies", "org.acme.editor.cookies"}},
        {G::preferences, l.h("Preferences"), {"org.acme.editor.plist", "org.acme.editor.LSSharedFileList.plist"}},
        {G::preferences, l.h("Preferences/ByHost"), {"org.acme.editor", "org.acme.editor.plistx"}},
        {G::preferences, l.r("Preferences"), {"org.acme.editor.plist"}},
        {G::containers, l.h("Containers"), {"org.acme.editor"}},
        {G::logs, l.h("Logs"), {"Editor"}},
        {G::savedState, l.h("Saved Application State"), {"org.acme.editor.savedState"}},
        {G::webData, l.h("WebKit"), {"org.acme.editor"}},
        {G::webData, l.h("Cookies"), {"org.acme.editor.binarycookies"}},
        {G::scripts, l.h("Application Scripts"), {"org.acme.editor"}},
        {G::crashReports, l.h("Logs/DiagnosticReports"), {"Editor-2024-01-01-101010.ips", "Editor_2024.crash"}},
    };
    const auto files = l.find();
    EXPECT_EQ(runs(files), expected);
    for (const auto& f : files) EXPECT_FALSE(f.needsAdministrator) << f.path;  // root's own files
}

TEST(RelatedFilesFinder, NamesAndExecutablesOnlyCountWhenLongEnough) {
    Library l;
    // Files matching both short names are written below, so their absence from the result shows
    // that three and two letters are too few. "Editor", with six, counts in the other tests.
    l.app.name = "Edi";
    l.app.executableName = "Ed";
    Library::file(l.h("Application Support/edi"));
    Library::file(l.h("Application Support/org.acme.editor"));
    Library::file(l.h("Logs/DiagnosticReports/Ed-1.ips"));
    const Runs expected = {
        {G::application, l.root + "/Applications", {"Editor.app"}},
        {G::supportFiles, l.h("Application Support"), {"org.acme.editor"}},
    };
    EXPECT_EQ(runs(l.find()), expected);

    // Without identifiers, names, groups and helpers only the bundle and its launch items remain.
    l.app.bundleID.reset();
    LaunchItem item;
    item.label = "whatever";
    item.plistPath = Library::file(l.h("LaunchAgents/whatever.plist"));
    // The label says nothing about the app, so the item is tied to it by this path alone. The
    // support folder found before is no longer claimed, now that the identifier is gone.
    item.program = l.app.path + "/Contents/MacOS/agent";
    EXPECT_EQ(runs(l.find({}, {item})),
              (Runs{{G::application, l.root + "/Applications", {"Editor.app"}}, {G::launchItems, l.h("LaunchAgents"), {"whatever.plist"}}}));
}

// A link is never offered: the gate would take only the link, and its target need not be the
// app's. The folder part of a path is still resolved.
TEST(RelatedFilesFinder, LeavesOutLinksAndAnythingInsideTheBundle) {
    Library l;
    for (const char* f : {"Caches", "Preferences", "Containers"}) test::makeDirs(l.h(f));
    Library::file(l.h("Application Support/org.acme.editor/data"));
    // The name is right and the target is the app's own data, yet the link is left out. The data
    // is still offered under its real path.
    Library::link(l.h("Application Support/org.acme.editor"), l.h("Caches/org.acme.editor"));
    Library::file(l.dir / "other/com.other.app.plist");
    Library::link(l.dir / "other/com.other.app.plist", l.h("Preferences/org.acme.editor.plist"));
    Library::file(l.app.path + "/Contents/Resources/state");
    Library::link(l.app.path + "/Contents/Resources", l.h("Containers/org.acme.editor"));
    test::makeDirs(l.h("WebKit"));
    // Application Scripts leads to the same folder as WebKit, so one file is reached twice. It
    // must be listed once, under web data, the group that comes first.
    Library::link(l.h("WebKit"), l.h("Application Scripts"));  // the same folder reached again
    Library::file(l.h("WebKit/org.acme.editor/w"));
    test::makeDirs(l.app.path + "/Contents/Library/Cookies");
    Library::file(l.app.path + "/Contents/Library/Cookies/org.acme.editor.binarycookies");
    // Here the folder is the link, and it leads into the bundle. The cookie file goes with the
    // bundle and must not become a find of its own.
    Library::link(l.app.path + "/Contents/Library/Cookies", l.h("Cookies"));
    test::makeDirs(l.dir / "RealLogs/Editor");
    // This linked folder leads outside the bundle, so its content is offered, but under the
    // resolved path: the anchor is RealLogs and not Library/Logs.
    Library::link(l.dir / "RealLogs", l.h("Logs"));

    const Runs expected = {
        {G::application, l.root + "/Applications", {"Editor.app"}},
        {G::supportFiles, l.h("Application Support"), {"org.acme.editor"}},
        {G::logs, l.dir / "RealLogs", {"Editor"}},
        {G::webData, l.h("WebKit"), {"org.acme.editor"}},
    };
    EXPECT_EQ(runs(l.find()), expected);

    // A launch item or helper tool that is itself a link is left out as well.
    Library::file(l.dir / "other/agent.plist");
    test::makeDirs(l.h("LaunchAgents"));
    Library::link(l.dir / "other/agent.plist", l.h("LaunchAgents/org.acme.editor.plist"));
    LaunchItem linked;
    linked.label = "org.acme.editor";
    linked.plistPath = l.h("LaunchAgents/org.acme.editor.plist");
    test::makeDirs(l.r("PrivilegedHelperTools"));
    Library::link("/bin/sh", l.r("PrivilegedHelperTools/org.acme.helper"));
    // Both the label above and this helper name would match if they were plain files. The expected
    // list is therefore the same as before.
    l.app.privilegedHelpers = {"org.acme.helper"};
    EXPECT_EQ(runs(l.find({}, {linked})), expected);
}

TEST(RelatedFilesFinder, OffersOnlyTheAppsOwnGroupsLaunchItemsAndPlainHelperNames) {
    Library l;
    // "../escape" and "a/b" both lead to folders created below, so they would be found if the
    // names were simply joined to the path. "." and the empty name would stand for the Group
    // Containers folder itself.
    l.app.appGroups = {"ABCDE.org.acme.shared", "group.org.acme", "group.missing", "TEAM.used.elsewhere", "../escape",
                       "a/b", ".", ""};
    for (const char* g : {"ABCDE.org.acme.shared", "group.org.acme", "TEAM.used.elsewhere"})
        test::makeDirs(l.h("Group Containers/") + g);
    test::makeDirs(l.h("escape"));
    test::makeDirs(l.h("Group Containers/a/b"));
    InstalledApp other;
    other.path = l.root + "/Applications/Other.app";
    // Spelled in another case than the chosen app's group, and it still counts as shared, so that
    // container stays out of the result.
    other.appGroups = {"team.USED.elsewhere"};
    // Copied after the groups were set, so it lists the same ones. If it counted as another app,
    // all of them would look shared and none would be offered.
    InstalledApp self = l.app;  // the app itself in the list does not count as another

    // Followed from PrivilegedHelperTools, the second name ends at the root's Preferences folder,
    // which exists because of the file written below. It must be refused for not being a plain
    // name. The third names no file.
    l.app.privilegedHelpers = {"org.acme.helper", "../../Library/Preferences", "gone.helper"};
    Library::file(l.r("PrivilegedHelperTools/org.acme.helper"));
    Library::file(l.r("Preferences/keep"));

    // A path starting with a slash is taken as it stands, any other is placed in the home Library.
    // The items share one label that extends the app's identifier, so they differ only in place
    // and scope.
    auto launchItem = [&](const char* rel, LaunchItem::Scope scope) {
        LaunchItem i;
        i.label = "org.acme.editor.agent";
        i.plistPath = Library::file(rel[0] == '/' ? std::string(rel) : l.h(rel));
        i.scope = scope;
        return i;
    };
    // The second item lies inside the bundle and goes with it, so it is missing from the expected
    // launch items.
    const std::vector<LaunchItem> items = {
        launchItem("LaunchAgents/org.acme.editor.agent.plist", LaunchItem::Scope::user),
        launchItem((l.app.path + "/Contents/Library/LaunchAgents/inside.plist").c_str(), LaunchItem::Scope::insideApp),
        launchItem((l.r("LaunchDaemons/org.acme.editor.agent.plist")).c_str(), LaunchItem::Scope::system),
    };
    // A copy of the first item with another label and file. Neither its label nor a program points
    // to the app, so it must not be offered.
    LaunchItem foreign = items[0];
    foreign.label = "com.other.agent";
    foreign.plistPath = Library::file(l.h("LaunchAgents/com.other.agent.plist"));

    std::vector<LaunchItem> all = items;
    all.push_back(foreign);
    const Runs expected = {
        {G::application, l.root + "/Applications", {"Editor.app"}},
        {G::groupContainers, l.h("Group Containers"), {"ABCDE.org.acme.shared", "group.org.acme"}},
        {G::launchItems, l.h("LaunchAgents"), {"org.acme.editor.agent.plist"}},
        {G::launchItems, l.r("LaunchDaemons"), {"org.acme.editor.agent.plist"}},
        {G::launchItems, l.r("PrivilegedHelperTools"), {"org.acme.helper"}},
    };
    EXPECT_EQ(runs(l.find({other, self}, all)), expected);
}

// The file holds just the word "data", not a plist. That is enough, because the finder is given
// finished LaunchItem values and the file only has to exist.
LaunchItem agent(const std::string& label, const std::string& plistPath) {
    LaunchItem i;
    i.label = label;
    i.plistPath = Library::file(plistPath);
    return i;
}

// The other edition's identifier extends the chosen one's: every file that it claims too is its own.
TEST(RelatedFilesFinder, LeavesOutWhatAnotherAppWithALongerIdentifierClaims) {
    Library l;
    l.app.bundleID = "org.acme.editor";
    InstalledApp ce;
    ce.path = l.root + "/Applications/Editor CE.app";
    ce.name = "Editor CE";
    ce.bundleID = "org.acme.editor.ce";
    // Identifiers of embedded parts count as claims too, which is why the ce.sync cache below is
    // kept from the chosen app.
    ce.embeddedBundleIDs = {"org.acme.editor.ce.sync"};
    InstalledApp sameID = l.app;  // a second copy of the chosen app claims nothing away
    sameID.path = l.root + "/Applications/Editor Copy.app";
    // All four names extend org.acme.editor or equal it. The last two also match the longer
    // org.acme.editor.ce, one of them in another case, and so belong to the other app.
    for (const char* n : {"org.acme.editor", "org.acme.editor.helper", "org.acme.editor.ce", "Org.Acme.Editor.CE.Data"})
        Library::file(l.h("Application Support/") + n);
    Library::file(l.h("Caches/org.acme.editor.ce.sync/c"));
    Library::file(l.h("Caches/org.acme.editor/c"));
    for (const char* n : {"org.acme.editor.plist", "org.acme.editor.ce.plist"}) Library::file(l.h("Preferences/") + n);
    const std::vector<LaunchItem> items = {
        agent("org.acme.editor.agent", l.h("LaunchAgents/org.acme.editor.agent.plist")),
        agent("org.acme.editor.ce.agent", l.h("LaunchAgents/org.acme.editor.ce.agent.plist")),
        [&] {
            // The label extends the other edition's identifier, like the item before it. The
            // program inside the chosen bundle outweighs that, so this item stays with the chosen
            // app.
            LaunchItem mine = agent("org.acme.editor.ce.updater", l.r("LaunchDaemons/updater.plist"));
            mine.program = l.app.path + "/Contents/MacOS/updater";  // its program is the chosen app's
            return mine;
        }(),
    };
    const Runs expected = {
        {G::application, l.root + "/Applications", {"Editor.app"}},
        {G::supportFiles, l.h("Application Support"), {"org.acme.editor", "org.acme.editor.helper"}},
        {G::caches, l.h("Caches"), {"org.acme.editor"}},
        {G::preferences, l.h("Preferences"), {"org.acme.editor.plist"}},
        {G::launchItems, l.h("LaunchAgents"), {"org.acme.editor.agent.plist"}},
        {G::launchItems, l.r("LaunchDaemons"), {"updater.plist"}},
    };
    const auto files = l.find({sameID, ce}, items);
    EXPECT_EQ(runs(files), expected);
    for (const auto& f : files) EXPECT_FALSE(f.looseMatch) << f.path;

    // The other edition's own plan takes its files, and none of the chosen one's.
    std::swap(l.app, ce);
    // After the swap, ce holds the first app and is passed as the other one. There is no
    // application entry because Editor CE.app was never created on disk. updater.plist is absent
    // although its label extends this identifier, because its program lies in the other bundle.
    const Runs theirs = {
        {G::supportFiles, l.h("Application Support"), {"org.acme.editor.ce", "Org.Acme.Editor.CE.Data"}},
        {G::caches, l.h("Caches"), {"org.acme.editor.ce.sync"}},
        {G::preferences, l.h("Preferences"), {"org.acme.editor.ce.plist"}},
        {G::launchItems, l.h("LaunchAgents"), {"org.acme.editor.ce.agent.plist"}},
    };
    EXPECT_EQ(runs(l.find({ce}, items)), theirs);
}

// "com" or "com.google" names a maker, not an app: it claims no name that merely extends it, and
// what it does claim, like what only a helper name from the app's Info.plist names, is loose.
TEST(RelatedFilesFinder, AShortIdentifierClaimsOnlyItsOwnNamesAndThoseLoosely) {
    Library l;
    l.app.bundleID = "com";
    // com.google has two parts and claims just its exact name. com.maker.plugin has three, so it
    // also claims names that extend it, and those matches are not loose.
    l.app.embeddedBundleIDs = {"com.google", "com.maker.plugin"};
    l.app.name = "Any";  // too short to count
    // com.google.Chrome and com.apple.Safari merely extend a short identifier, and comx does not
    // even continue it after a dot. None of the three may be offered.
    for (const char* n : {"com", "com.google", "com.google.Chrome", "com.apple.Safari", "com.maker.plugin.data", "comx"})
        Library::file(l.h("Application Support/") + n + "/x");
    for (const char* n : {"com.plist", "com.google.plist", "com.google.Chrome.plist", "com.maker.plugin.plist"})
        Library::file(l.h("Preferences/") + n);
    Library::file(l.h("Containers/com.apple.mail/x"));
    // Both files are found because the app names them as helpers. The first extends only the short
    // com.google, so it is loose; the second is also covered by com.maker.plugin and is not.
    l.app.privilegedHelpers = {"com.google.keystone.daemon", "com.maker.plugin.helper"};
    Library::file(l.r("PrivilegedHelperTools/com.google.keystone.daemon"));
    Library::file(l.r("PrivilegedHelperTools/com.maker.plugin.helper"));
    // The first label equals the short identifier and is claimed, loosely. The second merely
    // extends com.google and is absent from the expected map.
    const std::vector<LaunchItem> items = {
        agent("com", l.h("LaunchAgents/com.plist")),
        agent("com.google.keystone.agent", l.r("LaunchDaemons/com.google.keystone.agent.plist")),
    };

    // The whole map is compared, so a find too many fails the test just as a missing one does.
    std::map<std::string, bool> loose;
    for (const auto& f : l.find({}, items)) loose[f.path.substr(f.path.rfind('/') + 1)] = f.looseMatch;
    const std::map<std::string, bool> expected = {
        {"Editor.app", false},
        {"com", true},
        {"com.google", true},
        {"com.maker.plugin.data", false},
        {"com.plist", true},
        {"com.google.plist", true},
        {"com.maker.plugin.plist", false},
        {"com.google.keystone.daemon", true},
        {"com.maker.plugin.helper", false},
    };
    // The agent named "com" shares its file name with the preference, under another folder.
    EXPECT_EQ(loose, expected);
    const auto files = l.find({}, items);
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const RelatedFile& f) {
        return f.path == l.h("LaunchAgents/com.plist") && f.looseMatch && f.group == G::launchItems;
    }));
}

// Who may remove a find is a question for the real user, so this runs as an ordinary one.
TEST(RelatedFilesFinder, AsksForAnAdministratorWhenTheUserMayNotRemoveAFind) {
    Library l;
    // Opens the temporary folder to other users, so that the finder can still look inside when it
    // runs as an ordinary one.
    ASSERT_EQ(::chmod(l.dir.path().c_str(), 0755), 0);
    const std::string mine = Library::file(l.h("Application Support/org.acme.editor"));
    const std::string theirs = Library::file(l.h("Caches/org.acme.editor"));
    const std::string sealedFolder = l.h("Containers");
    const std::string inSealed = Library::file(sealedFolder + "/org.acme.editor");
    // Removing a file takes write access to the folder that holds it, so owning the file is not
    // enough. "mine" and its folder are both handed over and need no administrator. The file in
    // Containers is handed over without its folder, and the one in Caches not at all, so both of
    // them do.
    test::chownPath(mine, test::nobody);
    test::chownPath(inSealed, test::nobody);
    test::chownPath(l.h("Application Support"), test::nobody);
    const int status = test::asOrdinaryUser([&] {
        std::map<std::string, bool> admin;
        for (const auto& f : l.find()) admin[f.path] = f.needsAdministrator;
        // Four finds are expected: the bundle and the three files. Another count is added to 10,
        // so three finds come back as 13 and cannot be confused with the codes below.
        if (admin.size() != 4) return 10 + static_cast<int>(admin.size());
        if (admin[mine]) return 1;
        if (!admin[theirs]) return 2;
        if (!admin[inSealed]) return 3;
        if (!admin[l.app.path]) return 4;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(RelatedGroup, HasItsTitlesSymbolsAndRawValues) {
    EXPECT_EQ(relatedgroup::allCases.size(), 12u);
    // Turning a group into its raw value and back must give the same group, which would fail if
    // two groups shared one value.
    for (G g : relatedgroup::allCases) EXPECT_EQ(relatedgroup::fromRawValue(relatedgroup::rawValue(g)), g);
    EXPECT_EQ(relatedgroup::title(G::webData), "Web data and cookies");
    EXPECT_EQ(relatedgroup::symbol(G::scripts), "applescript");
    // Text that is no raw value gives nothing, not some default group.
    EXPECT_EQ(relatedgroup::fromRawValue("Caches"), std::nullopt);
}

}  // namespace
}  // namespace kiv
