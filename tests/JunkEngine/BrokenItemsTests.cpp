// Settings files that cannot be read, on a fixture Preferences folder with property lists in each
// of the system's forms.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "JunkEngine/BrokenItems.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::TempDir;
using test::writeFile;

// Plants files in temporary home and system folders, runs the finders for broken settings and
// broken login items over them, and compares the findings with what was planted. Files that must
// be reported lie beside near misses that must not, so an exact count or list proves both halves.
// The launch tests share one fixture that writes the property lists and builds the scan context.
// Two tests repeat a scan as another user, because what is broken or gone depends on what that
// user may examine, and there the verdict comes back as a number.
TEST(BrokenPreferences, EmptyAndUnreadableFilesAndWhatIsNeverReported) {
    TempDir dir;
    std::string prefs = dir / "home/Library/Preferences";
    platform::PropertyList value(platform::PropertyList::Dictionary{{"on", true}, {"name", "x"}});
    std::string xml = value.toXML();
    writeFile(prefs + "/com.example.app.plist");
    // Half of a valid document lacks its closing tags, so the file has contents but cannot be
    // parsed.
    writeFile(prefs + "/com.example.cut.plist", xml.substr(0, xml.size() / 2));
    writeFile(prefs + "/com.example.xml.plist", xml);
    writeFile(prefs + "/com.example.binary.plist", value.toBinary());
    // The text form counts as readable even with bare words, a list and raw data in it, so this
    // file must stay out of the results.
    writeFile(prefs + "/com.example.text.plist", "{ on = YES; recent = (\"a b\", c); blob = <00ff>; }");
    // Written just like com.example.app.plist, so only the running bundle ID in the context keeps
    // it out.
    writeFile(prefs + "/com.example.running.plist");
    // These are also written like the reported com.example.app.plist, so it is their names alone
    // that keep them out.
    for (const char* name : {"loginwindow.plist", "com.apple.finder.plist", "com.example.noext", ".hidden.plist"})
        writeFile(prefs + "/" + name);
    // A folder is not reported even with the right extension, and the file inside it is not found
    // either.
    test::makeDirs(prefs + "/com.example.folder.plist");
    writeFile(prefs + "/com.example.folder.plist/inner.plist");
    writeFile(dir / "elsewhere.plist");
    // The link has a name that would be reported, but its target lies outside the folder, and the
    // scan must leave links alone.
    ASSERT_EQ(::symlink((dir / "elsewhere.plist").c_str(), (prefs + "/com.example.link.plist").c_str()), 0);

    auto lookup = std::make_shared<platform::FakeAppLookup>();
    test::makeDirs(dir / "Applications/Example.app");
    // Only this bundle ID leads to an app, so its item is titled "Example", while com.example.cut
    // falls back to the file name without its extension.
    lookup->setPaths("com.example.app", {dir / "Applications/Example.app"});
    AppNames names(lookup);

    ScanContext context{Locations(dir / "home", dir / "root", ::getuid()), true, {"com.example.running"}, {}, {}};
    std::vector<ScanItem> items = brokenitems::brokenPreferences(context, &names);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, prefs + "/com.example.app.plist");
    EXPECT_EQ(items[0].title, "Example");
    EXPECT_EQ(items[0].subtitle, "An empty file");
    EXPECT_EQ(items[0].bytes, 1);
    EXPECT_EQ(items[1].title, "com.example.cut");
    EXPECT_EQ(items[1].subtitle, "macOS cannot read it");
    EXPECT_EQ(items[1].bytes, static_cast<std::int64_t>(xml.size() / 2));
    for (const ScanItem& item : items) {
        EXPECT_EQ(item.safety, SafetyLevel::safe);
        EXPECT_EQ(item.method, RemovalMethod::trash);
        EXPECT_EQ(item.privilege, Privilege::user);
        EXPECT_EQ(item.ruleID, "junk.broken-preferences");
        EXPECT_EQ(item.anchor, prefs);
    }

    // Once the app has quit, its empty file is reported too.
    context.runningBundleIDs.clear();
    // Two items become three. Passing null for the names also shows that the scan works without an
    // app lookup.
    EXPECT_EQ(brokenitems::brokenPreferences(context, nullptr).size(), 3u);
}

TEST(BrokenPreferences, AFileWithANulInAKeyOrValueIsUnreadableAndEndsNoScan) {
    // A fresh folder for each sample keeps the expected count at one, so no sample can hide behind
    // another.
    for (const auto& [what, bytes] : test::propertyListsWithNulTexts()) {
        SCOPED_TRACE(what);
        TempDir dir;
        writeFile(dir / "home/Library/Preferences/com.example.hostile.plist", bytes);
        ScanContext context{Locations(dir / "home", dir / "root", ::getuid()), true, {}, {}, {}};
        std::vector<ScanItem> items = brokenitems::brokenPreferences(context, nullptr);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].title, "com.example.hostile");
        EXPECT_EQ(items[0].subtitle, "macOS cannot read it");
    }
}

TEST(BrokenPreferences, AFileTheUserCannotReadIsBroken) {
    TempDir dir;
    std::string prefs = dir / "home/Library/Preferences";
    // Both files hold the same valid document, so the mode alone decides: 0600 shuts out everyone
    // but the owner, while 0644 lets others read.
    writeFile(prefs + "/com.example.closed.plist", platform::PropertyList().toXML(), 0600);
    writeFile(prefs + "/com.example.open.plist", platform::PropertyList().toXML(), 0644);
    // The other user must be able to pass through the temporary folder, or neither file could be
    // reached and the comparison would mean nothing.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    Locations locations(dir / "home", dir / "root", test::nobody);
    int status = test::asOrdinaryUser([&] {
        std::vector<ScanItem> items = brokenitems::brokenPreferences({locations, true, {}, {}, {}}, nullptr);
        // The number tells the failures apart: 12 means both files were reported, 10 none, and 2 a
        // single item with the wrong title or subtitle.
        if (items.size() != 1) return 10 + static_cast<int>(items.size());
        return items[0].title == "com.example.closed" && items[0].subtitle == "macOS cannot read it" ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// Launch folders of a fixture home and system root, property lists in every form.
struct LaunchFolders {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // paths below are built from this one.
    TempDir dir{"kiv-launch"};
    std::string home = dir / "home";
    std::string root = dir / "root";
    std::string userAgents = home + "/Library/LaunchAgents";

    // Names the file after its label and returns its path, which tests compare with the path of
    // the reported item.
    std::string agent(const std::string& folder, const std::string& label, const std::string& program,
                      platform::PropertyList::Format format = platform::PropertyList::Format::xml) {
        platform::PropertyList plist(platform::PropertyList::Dictionary{{"Label", label}, {"Program", program}});
        return writeFile(folder + "/" + label + ".plist", plist.toBytes(format));
    }
    ScanContext context() const { return {Locations(home, root, ::getuid()), true, {}, {}, {}}; }
};

TEST(BrokenLoginItems, AgentsWhoseProgramIsGone) {
    LaunchFolders f;
    std::string gone = f.root + "/Applications/Gone.app/Contents/MacOS/Gone";
    std::string present = writeFile(f.root + "/Applications/Here.app/Contents/MacOS/Here");
    std::string plain = f.agent(f.userAgents, "com.example.gone", gone);
    // The text form is read like the others.
    std::string text = writeFile(f.userAgents + "/com.example.text.plist",
                                 "{ Label = com.example.text; ProgramArguments = (\"" + gone + "\", \"-x\"); }");
    // Missing like the others, but under Volumes, where a disconnected drive would explain it. The
    // item is still reported, only with a more cautious safety level and reason.
    std::string drive = f.agent(f.userAgents, "com.example.drive", f.root + "/Volumes/Backup/tool",
                                platform::PropertyList::Format::binary);
    std::string shared = f.agent(f.root + "/Library/LaunchAgents", "com.example.shared", gone);
    // The same missing program in the daemons folder gives no item.
    f.agent(f.root + "/Library/LaunchDaemons", "com.example.daemon", gone);
    f.agent(f.userAgents, "com.apple.gone", gone);
    // A bare program name is no full path, so a missing file cannot be concluded from it.
    f.agent(f.userAgents, "com.example.bare", "Gone");
    f.agent(f.userAgents, "com.example.present", present);
    std::string elsewhere = f.agent(f.dir / "elsewhere", "com.example.linked", gone);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (f.userAgents + "/com.example.linked.plist").c_str()), 0);

    std::vector<ScanItem> items = brokenitems::brokenLoginItems(f.context());
    std::vector<std::string> paths;
    for (const ScanItem& item : items) paths.push_back(item.path);
    // The order counts too: the user's folder comes first, sorted by file name (drive, gone,
    // text), then the shared folder.
    EXPECT_EQ(paths, (std::vector<std::string>{drive, plain, text, shared}));
    ASSERT_EQ(items.size(), 4u);

    EXPECT_EQ(items[1].title, "com.example.gone");
    EXPECT_EQ(items[1].subtitle, "Starts " + gone + ", which is gone");
    EXPECT_EQ(items[1].safety, SafetyLevel::safe);
    EXPECT_EQ(items[1].method, RemovalMethod::trash);
    EXPECT_EQ(items[1].privilege, Privilege::user);
    EXPECT_EQ(items[1].anchor, f.userAgents);
    EXPECT_EQ(items[1].reason, "Its program was removed, so macOS tries to start something that is not there.");
    EXPECT_EQ(items[1].ruleID, "junk.broken-login-items");
    // The size is that of the property list to be removed, not of the missing program.
    EXPECT_EQ(items[1].bytes, static_cast<std::int64_t>(test::readFile(plain).size()));

    EXPECT_EQ(items[0].safety, SafetyLevel::review);
    EXPECT_EQ(items[0].reason,
              "Its program was on a drive that is not connected now. Keep it if you still use that drive.");
    EXPECT_EQ(items[3].privilege, Privilege::admin);
    EXPECT_EQ(items[3].anchor, f.root + "/Library/LaunchAgents");
}

TEST(BrokenLoginItems, AProgramTheScanCannotExamineIsNotGone) {
    LaunchFolders f;
    // With mode 0700 another user cannot look inside, so a failed check there does not prove that
    // the tool is missing. The "open" folder is never made, so its tool is plainly absent.
    test::makeDirs(f.dir / "closed", 0700);
    f.agent(f.userAgents, "com.example.closed", f.dir / "closed/tool");
    f.agent(f.userAgents, "com.example.gone", f.dir / "open/tool");
    ASSERT_EQ(::chmod(f.dir.path().c_str(), 0755), 0);
    // Built before the switch of user, so it carries the user ID of the test process.
    ScanContext context = f.context();
    int status = test::asOrdinaryUser([&] {
        std::vector<ScanItem> items = brokenitems::brokenLoginItems(context);
        // Here 12 means that the closed program was taken for a missing one as well, and 11 that
        // the only item was the wrong one.
        return items.size() == 1 && items[0].title == "com.example.gone" ? 0 : 10 + static_cast<int>(items.size());
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kiv
