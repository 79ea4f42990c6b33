/*
 * Builds home and root folders in a temporary directory, fills them with launch agent and daemon
 * property lists and app bundles, and checks what LaunchItemsCatalog makes of them. A test puts
 * its files in place first, then calls load for a scan of all folders and apps, or item for a
 * single file, and compares the fields that come back. The labels a launch domain has disabled are
 * plain arguments, given by the test. The text such labels come from is parsed by parseDisabled,
 * which is tested on its own without touching the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "AppCatalogKit/LaunchItems.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::PropertyList;
using Dict = PropertyList::Dictionary;
using Scope = LaunchItem::Scope;

// The order of the members matters, since they are initialised in the order they are declared: dir
// comes first, home and root are built from it, and locations and the three folder paths from
// those two.
struct Roots {
    test::TempDir dir{"kiv-launch"};
    std::string home = dir / "home";
    std::string root = dir / "root";
    Locations locations{home, root, 0};
    std::string userAgents = home + "/Library/LaunchAgents";
    std::string allAgents = root + "/Library/LaunchAgents";
    std::string daemons = root + "/Library/LaunchDaemons";

    Roots() {
        // All three folders exist before a test writes anything, so a scan also meets empty ones
        // when a test fills just one of them.
        for (const auto& f : {userAgents, allAgents, daemons}) test::makeDirs(f);
    }
    // Gives back the path from writeFile, so a test can write a plist and pass it straight to
    // item. XML is the default; the binary form is read only in the tests that ask for it.
    static std::string plist(const std::string& path, const Dict& d, bool binary = false) {
        return test::writeFile(path, binary ? PropertyList(d).toBinary() : PropertyList(d).toXML());
    }
    // The bundle gets a MacOS folder but no Info.plist and no executable. What ties an item to the
    // app must therefore come from the fields set here, and a program named inside the bundle is
    // missing unless a test writes it.
    InstalledApp app(const std::string& name, std::optional<std::string> bundleID, bool isApple = false) const {
        InstalledApp a;
        a.path = root + "/Applications/" + name + ".app";
        a.name = name;
        a.bundleID = std::move(bundleID);
        a.isApple = isApple;
        test::makeDirs(a.path + "/Contents/MacOS");
        return a;
    }
};

// Keeps the order of the items, because the load test checks the order of the first four labels as
// well as their content.
std::vector<std::string> labels(const std::vector<LaunchItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label);
    return out;
}

TEST(LaunchItemsCatalog, ReadsTheStandardFoldersThenTheAppsInOrder) {
    Roots r;
    // Written before a.plist, while the result must list org.a.agent before org.b.agent.
    Roots::plist(r.userAgents + "/b.plist", {{"Label", "org.b.agent"}, {"Program", "/bin/true"}}, true);
    Roots::plist(r.userAgents + "/a.plist", {{"Label", "org.a.agent"}, {"ProgramArguments", PropertyList::Array{"/bin/sh", "-c"}}});
    // This file and the next five in the same folder must yield nothing: no label, a label that is
    // a number, an Apple label, another file extension, XML that breaks off, and a link.
    Roots::plist(r.userAgents + "/nolabel.plist", {{"Program", "/bin/true"}});
    Roots::plist(r.userAgents + "/numberlabel.plist", {{"Label", 7}});
    Roots::plist(r.userAgents + "/com.apple.x.plist", {{"Label", "com.apple.x"}});
    Roots::plist(r.userAgents + "/notes.txt", {{"Label", "org.not.plist"}});
    test::writeFile(r.userAgents + "/broken.plist", "<plist><dict><key>Label");
    // The link's target is a valid plist outside the scanned folders, so org.linked can only turn
    // up by way of a link. It must be dropped in the user's folder and kept inside the bundle.
    Roots::plist(r.dir / "elsewhere.plist", {{"Label", "org.linked"}});
    ASSERT_EQ(::symlink((r.dir / "elsewhere.plist").c_str(), (r.userAgents + "/linked.plist").c_str()), 0);
    Roots::plist(r.allAgents + "/c.plist", {{"Label", "org.c.agent"}});
    // With BundleProgram ignored in this folder, the empty ProgramArguments has no first element
    // to use instead, so the item is still listed but its program stays unset.
    Roots::plist(r.daemons + "/d.plist", {{"Label", "org.d.daemon"}, {"BundleProgram", "Contents/MacOS/agent"},
                                          {"ProgramArguments", PropertyList::Array{}}});
    Roots::plist(r.daemons + "/com.apple.e.plist", {{"Label", "com.apple.e"}});

    InstalledApp editor = r.app("Editor", "org.acme.editor");
    // The app is marked as Apple's, and com.apple.notes from its bundle is not among the seven
    // results. The label alone is not the reason, as com.apple.helper inside Editor is kept.
    InstalledApp apple = r.app("Notes", "com.apple.Notes", true);
    const std::string inside = editor.path + "/Contents/Library/LaunchAgents";
    Roots::plist(inside + "/com.apple.helper.plist", {{"Label", "com.apple.helper"}, {"BundleProgram", "Contents/MacOS/agent"},
                                                       {"ProgramArguments", PropertyList::Array{}}});
    ASSERT_EQ(::symlink((r.dir / "elsewhere.plist").c_str(), (inside + "/linked.plist").c_str()), 0);
    Roots::plist(editor.path + "/Contents/Library/LaunchDaemons/org.acme.daemon.plist", {{"Label", "org.acme.daemon"}}, true);
    Roots::plist(apple.path + "/Contents/Library/LaunchAgents/com.apple.notes.plist", {{"Label", "com.apple.notes"}});

    const auto items = LaunchItemsCatalog::load(r.locations, {apple, editor}, {}, {});
    // Four items come from the standard folders and three from Editor's bundle. The test has to
    // stop here on another count, because the lines below index up to items[6].
    ASSERT_EQ(items.size(), 7u) << testing::PrintToString(labels(items));
    const auto all = labels(items);
    EXPECT_EQ((std::vector<std::string>(all.begin(), all.begin() + 4)),
              (std::vector<std::string>{"org.a.agent", "org.b.agent", "org.c.agent", "org.d.daemon"}));
    EXPECT_EQ(items[0].scope, Scope::user);
    EXPECT_EQ(items[0].program, "/bin/sh");
    EXPECT_EQ(items[1].program, "/bin/true");  // binary plist
    EXPECT_EQ(items[2].scope, Scope::allUsers);
    EXPECT_EQ(items[3].scope, Scope::system);
    EXPECT_EQ(items[3].program, std::nullopt) << "BundleProgram counts only inside an app";

    // Inside an app: links are read, Apple-looking labels kept, the owner is the carrying app.
    std::set<std::string> insideLabels;
    // The two agents in the bundle may come in either order, so their labels are gathered in a
    // set. Only the daemon's place, at index 6, is checked after the loop.
    for (std::size_t i = 4; i < items.size(); ++i) {
        EXPECT_EQ(items[i].scope, Scope::insideApp);
        EXPECT_EQ(items[i].ownerPath, editor.path);
        EXPECT_EQ(items[i].ownerName, "Editor");
        insideLabels.insert(items[i].label);
        if (items[i].label == "com.apple.helper") {
            // BundleProgram is joined to the path of the bundle. No file called agent was written
            // there, so the program counts as missing. The item is Apple's although the app
            // carrying it is not marked so.
            EXPECT_EQ(items[i].program, editor.path + "/Contents/MacOS/agent");
            EXPECT_TRUE(items[i].programMissing);
            EXPECT_TRUE(items[i].isApple());
        }
    }
    EXPECT_EQ(insideLabels, (std::set<std::string>{"com.apple.helper", "org.linked", "org.acme.daemon"}));
    EXPECT_EQ(items[6].label, "org.acme.daemon") << "agents before daemons";
}

TEST(LaunchItemsCatalog, ReadsProgramStateAndFlagsFromTheFile) {
    Roots r;
    struct Case {
        const char* what;
        Dict plist;
        Scope scope;
        std::optional<std::string> program;
        // The expected programMissing, runsAtLoad, keepsAlive and isDisabled, in this order. The
        // rows give them as bare booleans, so a swap here would compile and check the wrong
        // fields.
        bool missing, atLoad, alive, disabled;
    };
    const std::string gone = r.dir / "gone/tool";
    // The link exists although its target does not. Its row expects the program not to be missing,
    // so the check has to look at the link itself and not follow it.
    const std::string dangling = r.dir / "dangling";
    ASSERT_EQ(::symlink("/nowhere/at/all", dangling.c_str()), 0);
    // A first argument that is not a string gives no program; the second element is not tried.
    // KeepAlive given as a dictionary counts as true even though its one value is false, and
    // RunAtLoad must be a real boolean, so "yes" reads as false. In the last row there is no
    // bundle around the plist, so the relative path is appended to the path of p.plist itself. As
    // that is a plain file, nothing can lie below it and the program is missing.
    const Case cases[] = {
        {"Program wins", {{"Label", "x"}, {"Program", "/bin/true"}, {"ProgramArguments", PropertyList::Array{"/bin/sh"}}},
         Scope::user, "/bin/true", false, false, false, false},
        {"arguments of another type", {{"Label", "x"}, {"ProgramArguments", PropertyList::Array{1, "/bin/sh"}}},
         Scope::user, std::nullopt, false, false, false, false},
        {"absolute and gone", {{"Label", "x"}, {"Program", gone}}, Scope::user, gone, true, false, false, false},
        {"a dangling link exists", {{"Label", "x"}, {"Program", dangling}}, Scope::user, dangling, false, false, false, false},
        {"a bare name is never missing", {{"Label", "x"}, {"Program", "nosuchtool"}}, Scope::user, "nosuchtool", false,
         false, false, false},
        {"KeepAlive as conditions", {{"Label", "x"}, {"KeepAlive", Dict{{"SuccessfulExit", false}}}, {"RunAtLoad", true}},
         Scope::user, std::nullopt, false, true, true, false},
        {"KeepAlive false", {{"Label", "x"}, {"KeepAlive", false}, {"RunAtLoad", "yes"}}, Scope::user, std::nullopt,
         false, false, false, false},
        {"Disabled in the file", {{"Label", "x"}, {"Disabled", true}}, Scope::user, std::nullopt, false, false, false, true},
        {"the listing wins over the file", {{"Label", "off"}, {"Disabled", false}}, Scope::user, std::nullopt, false,
         false, false, true},
        {"BundleProgram outside a bundle path", {{"Label", "x"}, {"BundleProgram", "Contents/MacOS/a"}}, Scope::insideApp,
         r.dir / "p.plist/Contents/MacOS/a", true, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string path = Roots::plist(r.dir / "p.plist", c.plist);
        // The last argument holds the labels the launch system lists as disabled. Just the row
        // labelled "off" matches it, and there it outweighs Disabled being false in the file.
        auto item = LaunchItemsCatalog::item(path, c.scope, {}, {"off"});
        ASSERT_TRUE(item) << c.what;
        EXPECT_EQ(item->program, c.program) << c.what;
        EXPECT_EQ(item->programMissing, c.missing) << c.what;
        EXPECT_EQ(item->runsAtLoad, c.atLoad) << c.what;
        EXPECT_EQ(item->keepsAlive, c.alive) << c.what;
        EXPECT_EQ(item->isDisabled, c.disabled) << c.what;
    }
    // The key may hold a single string instead of an array, which becomes a list of one.
    Roots::plist(r.dir / "assoc.plist", {{"Label", "x"}, {"AssociatedBundleIdentifiers", "org.one"}});
    EXPECT_EQ(LaunchItemsCatalog::item(r.dir / "assoc.plist", Scope::user, {}, {})->associatedBundleIDs,
              std::vector<std::string>{"org.one"});
}

// Two labels are each disabled in one domain, and the folder decides which domain counts. The
// system's set must not reach the two agent folders, nor the user's set the daemon folder. Inside
// an app the same split holds between LaunchAgents and LaunchDaemons.
TEST(LaunchItemsCatalog, EachFolderUsesItsDomainsDisabledLabels) {
    Roots r;
    for (const auto& folder : {r.userAgents, r.allAgents, r.daemons})
        Roots::plist(folder + "/s.plist", {{"Label", "org.sys.off"}});
    Roots::plist(r.userAgents + "/u.plist", {{"Label", "org.user.off"}});
    Roots::plist(r.daemons + "/u.plist", {{"Label", "org.user.off"}});
    InstalledApp app = r.app("Tool", "org.tool");
    Roots::plist(app.path + "/Contents/Library/LaunchDaemons/s.plist", {{"Label", "org.sys.off"}});
    Roots::plist(app.path + "/Contents/Library/LaunchAgents/u.plist", {{"Label", "org.user.off"}});

    // The user's disabled labels come first, the system's second.
    const auto items = LaunchItemsCatalog::load(r.locations, {app}, {"org.user.off"}, {"org.sys.off"});
    // org.sys.off occurs in four places, so the label alone would not tell them apart. Inside the
    // app the two labels differ, so no entry overwrites another there.
    std::map<std::pair<Scope, std::string>, bool> disabled;
    for (const auto& i : items) disabled[{i.scope, i.label}] = i.isDisabled;
    EXPECT_FALSE((disabled[{Scope::user, "org.sys.off"}]));
    EXPECT_FALSE((disabled[{Scope::allUsers, "org.sys.off"}]));
    EXPECT_TRUE((disabled[{Scope::system, "org.sys.off"}]));
    EXPECT_TRUE((disabled[{Scope::user, "org.user.off"}]));
    EXPECT_FALSE((disabled[{Scope::system, "org.user.off"}]));
    EXPECT_TRUE((disabled[{Scope::insideApp, "org.sys.off"}]));
    EXPECT_TRUE((disabled[{Scope::insideApp, "org.user.off"}]));
}

TEST(LaunchItemsCatalog, FindsTheOwningAppByProgramLabelOrAssociatedIdentifier) {
    Roots r;
    // Editor and Second have the same identifier but for the case of its letters. Editor comes
    // first in the list given to load and is therefore the owner named in the results.
    InstalledApp editor = r.app("Editor", "org.Acme.Editor");
    InstalledApp second = r.app("Second", "org.acme.editor");
    // Without an identifier, this app can be tied to an item by the program's path but not by a
    // label.
    InstalledApp noID = r.app("Plain", std::nullopt);
    InstalledApp maker = r.app("Maker", "com.google");  // too short to claim what extends it
    struct Case {
        const char* what;
        Dict plist;
        std::optional<std::string> owner;
    };
    // A label claims an owner when it equals the identifier or continues it after a dot:
    // org.acme.editor.helper does, org.acme.editorpro does not. com.google has just two parts, so
    // it must be matched whole. A program path that is the bundle path plus a slash has nothing
    // after the slash and is not inside the bundle.
    const Case cases[] = {
        {"label in another case", {{"Label", "ORG.ACME.EDITOR"}}, "Editor"},
        {"label extends after a dot", {{"Label", "org.acme.editor.helper"}}, "Editor"},
        {"label extends without a dot", {{"Label", "org.acme.editorpro"}}, std::nullopt},
        {"program inside the bundle", {{"Label", "com.other"}, {"Program", noID.path + "/Contents/MacOS/x"}}, "Plain"},
        {"program is the bundle path itself", {{"Label", "com.other"}, {"Program", noID.path + "/"}}, std::nullopt},
        {"associated identifier", {{"Label", "com.other"}, {"AssociatedBundleIdentifiers", PropertyList::Array{"x", "ORG.acme.editor"}}},
         "Editor"},
        {"label extends a short identifier", {{"Label", "com.google.keystone.agent"}}, std::nullopt},
        {"label equals a short identifier", {{"Label", "Com.Google"}}, "Maker"},
    };
    for (const Case& c : cases) {
        // The same file is overwritten for each case, so a scan finds exactly one item.
        Roots::plist(r.userAgents + "/x.plist", c.plist);
        const auto items = LaunchItemsCatalog::load(r.locations, {noID, maker, editor, second}, {}, {});
        ASSERT_EQ(items.size(), 1u) << c.what;
        EXPECT_EQ(items[0].ownerName, c.owner) << c.what;
        if (c.owner) {
            const std::string owner = *c.owner;
            // Where Editor is the owner, Second is asked instead: belongs must hold for an app
            // with a matching identifier even when load named another one.
            EXPECT_TRUE(items[0].belongs(owner == "Editor" ? second : owner == "Maker" ? maker : noID)) << c.what;
        }
    }
}

TEST(LaunchItemsCatalog, ParsesTheLaunchSystemsDisabledListing) {
    // Both "disabled" and "true" mean disabled. The first line contains the word too, but has no
    // quoted label and no arrow, and a line with a second arrow is dropped as a whole.
    const std::string listing =
        "disabled services = {\n"
        "\t\"com.example.one\" => disabled\n"
        "\t\"com.example.two\" => enabled\n"
        "\t\"com.example.three\" => true\n"
        "\t\"odd\" => disabled => again\n"
        "}\n";
    EXPECT_EQ(LaunchItemsCatalog::parseDisabled(listing), (std::set<std::string>{"com.example.one", "com.example.three"}));
    EXPECT_TRUE(LaunchItemsCatalog::parseDisabled("").empty());
}

// The program lies behind a folder the user may not search: the status call is refused, which
// does not mean the program is gone.
TEST(LaunchItemsCatalog, AProgramTheUserCannotReachIsNotMissing) {
    Roots r;
    // Lets an ordinary user pass through the temporary folder and reach the plists, so that the
    // sealed folder is the one barrier in the way.
    ASSERT_EQ(::chmod(r.dir.path().c_str(), 0755), 0);
    const std::string sealed = r.dir / "sealed";
    test::writeFile(sealed + "/tool", "#!/bin/sh\n", 0755);
    ASSERT_EQ(::chmod(sealed.c_str(), 0700), 0);
    const std::string plistPath = Roots::plist(r.dir / "agent.plist", {{"Label", "org.x"}, {"Program", sealed + "/tool"}});
    const std::string gonePlist = Roots::plist(r.dir / "gone.plist", {{"Label", "org.y"}, {"Program", sealed + "/gone"}});
    // The program's path leads through a plain file. The status call then fails because a part of
    // the path is no folder, which does prove that no program is there.
    const std::string underFile = Roots::plist(r.dir / "file.plist", {{"Label", "org.z"}, {"Program", plistPath + "/tool"}});
    // The checks are folded into one number that comes back as the status: 1 for a plist that was
    // not read, 2 for an unreachable program reported as missing, 3 for the path through a file
    // not reported.
    const int status = test::asOrdinaryUser([&] {
        auto reachable = LaunchItemsCatalog::item(plistPath, Scope::user, {}, {});
        auto gone = LaunchItemsCatalog::item(gonePlist, Scope::user, {}, {});
        auto notDir = LaunchItemsCatalog::item(underFile, Scope::user, {}, {});
        if (!reachable || !gone || !notDir) return 1;
        // sealed/gone really is absent, yet the user cannot learn that, because the refusal comes
        // before the name is looked up. It must be treated like the tool that exists.
        if (reachable->programMissing || gone->programMissing) return 2;
        if (!notDir->programMissing) return 3;
        return 0;
    });
    EXPECT_EQ(status, 0);
    // As root the same gone program is missing.
    EXPECT_TRUE(LaunchItemsCatalog::item(gonePlist, Scope::user, {}, {})->programMissing);
}

}  // namespace
}  // namespace kiv
