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

TEST(BrokenPreferences, EmptyAndUnreadableFilesAndWhatIsNeverReported) {
    TempDir dir;
    std::string prefs = dir / "home/Library/Preferences";
    platform::PropertyList value(platform::PropertyList::Dictionary{{"on", true}, {"name", "x"}});
    std::string xml = value.toXML();
    writeFile(prefs + "/com.example.app.plist");
    writeFile(prefs + "/com.example.cut.plist", xml.substr(0, xml.size() / 2));
    writeFile(prefs + "/com.example.xml.plist", xml);
    writeFile(prefs + "/com.example.binary.plist", value.toBinary());
    writeFile(prefs + "/com.example.text.plist", "{ on = YES; recent = (\"a b\", c); blob = <00ff>; }");
    writeFile(prefs + "/com.example.running.plist");
    for (const char* name : {"loginwindow.plist", "com.apple.finder.plist", "com.example.noext", ".hidden.plist"})
        writeFile(prefs + "/" + name);
    test::makeDirs(prefs + "/com.example.folder.plist");
    writeFile(prefs + "/com.example.folder.plist/inner.plist");
    writeFile(dir / "elsewhere.plist");
    ASSERT_EQ(::symlink((dir / "elsewhere.plist").c_str(), (prefs + "/com.example.link.plist").c_str()), 0);

    auto lookup = std::make_shared<platform::FakeAppLookup>();
    test::makeDirs(dir / "Applications/Example.app");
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
    EXPECT_EQ(brokenitems::brokenPreferences(context, nullptr).size(), 3u);
}

TEST(BrokenPreferences, AFileTheUserCannotReadIsBroken) {
    TempDir dir;
    std::string prefs = dir / "home/Library/Preferences";
    writeFile(prefs + "/com.example.closed.plist", platform::PropertyList().toXML(), 0600);
    writeFile(prefs + "/com.example.open.plist", platform::PropertyList().toXML(), 0644);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    Locations locations(dir / "home", dir / "root", test::nobody);
    int status = test::asOrdinaryUser([&] {
        std::vector<ScanItem> items = brokenitems::brokenPreferences({locations, true, {}, {}, {}}, nullptr);
        if (items.size() != 1) return 10 + static_cast<int>(items.size());
        return items[0].title == "com.example.closed" && items[0].subtitle == "macOS cannot read it" ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kiv
