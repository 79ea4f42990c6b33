/*
 * Checks how an app's name and place are found from its bundle identifier. The cases on AppNames
 * alone give it a FakeAppLookup, whose settable paths and question counter show which answers are
 * remembered and which are asked for anew. Two further cases write real bundles into a temporary
 * home and root and go through the lookup made by makeAppLookup or an IndexedAppLookup over an
 * AppCatalog. AppNames uses the same lookup object the test holds, so paths changed halfway reach
 * its later questions.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <atomic>
#include <thread>

#include "AppCatalogKit/AppCatalog.h"
#include "AppCatalogKit/AppNames.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::FakeAppLookup;

// Writes a bundle with nothing but a binary Info.plist holding the identifier, so a name the tests
// expect, such as "Hammer", can only come from the file name Hammer.app.
void writeBundle(const std::string& bundle, const std::string& id) {
    test::writeFile(bundle + "/Contents/Info.plist",
                    platform::PropertyList(platform::PropertyList::Dictionary{{"CFBundleIdentifier", id}}).toBinary());
}

TEST(AppNames, NamesTheFirstCopyOutsideATrash) {
    auto lookup = std::make_shared<FakeAppLookup>();
    // The two trash copies, one in the home and one on a volume, stand first, so simply taking the
    // first path would fail. Of the two that remain, the order given decides.
    lookup->setPaths("com.example.pages", {"/Users/u/.Trash/Pages.app", "/Volumes/X/.Trashes/501/Pages 2.app",
                                           "/Applications/Pages.app", "/Users/u/Applications/Pages Copy.app"});
    lookup->setPaths("com.example.trashed", {"/Users/u/.Trash/Gone.app"});
    lookup->setPaths("com.example.elsewhere", {"/Volumes/X/.Trashes/501/Away.app"});
    // Only whole ".Trash" folders count: a name that merely begins so is an ordinary folder.
    lookup->setPaths("com.example.lookalike", {"/Users/u/.Trashcan/Kept.app"});
    AppNames names(lookup);

    EXPECT_EQ(names.appURL("com.example.pages"), "/Applications/Pages.app");
    EXPECT_EQ(names.name("com.example.pages"), "Pages");
    EXPECT_TRUE(names.isInstalled("com.example.pages"));
    for (const char* id : {"com.example.trashed", "com.example.elsewhere", "com.example.unknown"}) {
        EXPECT_EQ(names.appURL(id), std::nullopt) << id;
        EXPECT_EQ(names.name(id), std::nullopt) << id;
        EXPECT_FALSE(names.isInstalled(id)) << id;
    }
    EXPECT_EQ(names.name("com.example.lookalike"), "Kept");
}

TEST(AppNames, AsksOncePerIdentifierAndNeverWithoutADot) {
    auto lookup = std::make_shared<FakeAppLookup>();
    lookup->setPaths("com.example.notes", {"/Applications/Notes.app"});
    // The lookup does know a path for Caches, so the empty answers below must come from the
    // missing dot, and the count of zero shows that it was not even asked.
    lookup->setPaths("Caches", {"/Applications/Caches.app"});
    AppNames names(lookup);

    EXPECT_EQ(names.name("Caches"), std::nullopt) << "a plain folder name is no identifier";
    EXPECT_FALSE(names.isInstalled("Caches"));
    EXPECT_EQ(lookup->queries(), 0);

    EXPECT_EQ(names.name("com.example.notes"), "Notes");
    EXPECT_EQ(names.name("com.example.absent"), std::nullopt);
    // Installed after the first question: the answer stays "not installed", and a removed app
    // keeps its name, for the life of the object.
    lookup->setPaths("com.example.absent", {"/Applications/Late.app"});
    lookup->setPaths("com.example.notes", {});
    EXPECT_EQ(names.name("com.example.notes"), "Notes");
    EXPECT_EQ(names.name("com.example.absent"), std::nullopt);
    EXPECT_FALSE(names.isInstalled("com.example.absent"));
    EXPECT_EQ(lookup->queries("com.example.notes"), 1);
    // The absent app has been asked about three times by now, twice through name and once through
    // isInstalled. One question in all means that a "not installed" is remembered too and that
    // both methods share it.
    EXPECT_EQ(lookup->queries("com.example.absent"), 1);

    // The place is asked for anew each time.
    EXPECT_EQ(names.appURL("com.example.absent"), "/Applications/Late.app");
}

TEST(AppNames, KeepsTheCaseOfIdentifiers) {
    auto lookup = std::make_shared<FakeAppLookup>();
    lookup->setPaths("com.Example.App", {"/Applications/Upper.app"});
    lookup->setPaths("com.example.app", {"/Applications/Lower.app"});
    AppNames names(lookup);
    EXPECT_EQ(names.name("com.Example.App"), "Upper");
    EXPECT_EQ(names.name("com.example.app"), "Lower");
    EXPECT_EQ(names.name("COM.EXAMPLE.APP"), std::nullopt);
    EXPECT_EQ(lookup->queries(), 3);
}

TEST(AppNames, AnswersManyThreadsAtOnce) {
    auto lookup = std::make_shared<FakeAppLookup>();
    // Even numbers are known and odd ones are not, so found and empty answers are remembered side
    // by side.
    for (int i = 0; i < 20; ++i)
        if (i % 2 == 0) lookup->setPaths("com.example.app" + std::to_string(i), {"/Applications/App" + std::to_string(i) + ".app"});
    AppNames names(lookup);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                for (int i = 0; i < 20; ++i) {
                    auto name = names.name("com.example.app" + std::to_string(i));
                    auto expected = i % 2 == 0 ? std::optional<std::string>("App" + std::to_string(i)) : std::nullopt;
                    if (name != expected) ++wrong;
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    // Two threads may both ask about a new identifier, but the cache soon answers every question.
    EXPECT_LE(lookup->queries(), 20 * 8);
    // The threads put 8 * 50 * 20 = 8000 questions about 20 identifiers. At least one for each
    // identifier must reach the lookup, and at most one for each thread and identifier, which is
    // 160.
    EXPECT_GE(lookup->queries(), 20);
}

// The Linux lookup over a fixture: an identifier is known when its bundle lies in an Applications
// folder, and a bundle added later is found at the next question.
TEST(AppNames, LooksUpTheBundlesTheCatalogueLists) {
    test::TempDir dir;
    const std::string home = dir / "home", root = dir / "root";
    writeBundle(root + "/Applications/Safari.app", "com.example.safari");
    writeBundle(home + "/Applications/Tools/Hammer.app", "com.example.hammer");
    writeBundle(home + "/Applications/Tools/Copy.app", "com.example.safari");
    writeBundle(home + "/.Trash/Binned.app", "com.example.binned");
    writeBundle(root + "/Library/Audio/Plug-Ins/VST3/Echo.vst3", "com.example.echo");
    test::makeDirs(root + "/Applications/Utilities");
    test::writeFile(home + "/Applications/NoInfo.app/Contents/MacOS/NoInfo");
    auto lookup = makeAppLookup(Locations(home, root, 501));

    EXPECT_EQ(lookup->applicationPaths("com.example.safari"),
              (std::vector<std::string>{root + "/Applications/Safari.app", home + "/Applications/Tools/Copy.app"}));
    AppNames names(lookup);
    EXPECT_EQ(names.name("com.example.hammer"), "Hammer");
    EXPECT_EQ(names.name("com.example.binned"), std::nullopt);
    EXPECT_EQ(names.name("com.example.echo"), std::nullopt) << "plug-ins are not apps";

    writeBundle(root + "/Applications/Utilities/Late.app", "com.example.late");
    EXPECT_EQ(names.name("com.example.late"), "Late");
    // Moved out of the Applications folder but still inside the root, Safari.app no longer counts,
    // which leaves the second bundle with the same identifier.
    ASSERT_EQ(::rename((root + "/Applications/Safari.app").c_str(), (root + "/Safari.app").c_str()), 0);
    EXPECT_EQ(lookup->applicationPaths("com.example.safari"),
              (std::vector<std::string>{home + "/Applications/Tools/Copy.app"}));
}

// With folder times well behind the clock, the index is kept until a searched folder changes.
TEST(AppNames, ListsTheBundlesAgainOnlyWhenASearchedFolderChanged) {
    test::TempDir dir;
    const std::string home = dir / "home", root = dir / "root";
    writeBundle(root + "/Applications/Mail.app", "com.example.mail");
    writeBundle(root + "/Applications/Utilities/Disk.app", "com.example.disk");
    test::makeDirs(home + "/Applications");
    const Date now = kiv::now();
    // The times are set after the bundles are written, since creating an entry in a folder renews
    // that folder's modification time.
    for (const std::string& folder : {root + "/Applications", root + "/Applications/Utilities", home + "/Applications"}) {
        const timeval past[2] = {{static_cast<time_t>(secondsSince1970(now)) - 1000, 0},
                                 {static_cast<time_t>(secondsSince1970(now)) - 1000, 0}};
        ASSERT_EQ(::utimes(folder.c_str(), past), 0);
    }
    AppCatalog catalog(Locations(home, root, 501));
    int listings = 0;
    // The lookup takes three functions: the listing, counted here, the folders whose times it
    // watches, and a clock that stands still at `now`.
    platform::IndexedAppLookup lookup([&] { ++listings; return catalog.appPaths(false); },
                                      [&] { return catalog.searchedFolders(); }, [now] { return now; });

    EXPECT_EQ(lookup.applicationPaths("com.example.mail"), (std::vector<std::string>{root + "/Applications/Mail.app"}));
    EXPECT_EQ(lookup.applicationPaths("com.example.disk").size(), 1u);
    EXPECT_EQ(lookup.applicationPaths("com.example.none").size(), 0u);
    EXPECT_EQ(listings, 1);

    // The new entry moves the time of Utilities from 1000 seconds ago to the present, and that
    // change is what calls for the second listing.
    writeBundle(root + "/Applications/Utilities/Late.app", "com.example.late");
    EXPECT_EQ(lookup.applicationPaths("com.example.late"),
              (std::vector<std::string>{root + "/Applications/Utilities/Late.app"}));
    EXPECT_EQ(listings, 2);
}

}  // namespace
}  // namespace kiv
