#include <gtest/gtest.h>

#include "SafetyKit/ProtectedPaths.h"

namespace kiv {
namespace {

const std::string E(ProtectedPaths::exactText), S(ProtectedPaths::subtreeText), A(ProtectedPaths::appleText),
    ST(ProtectedPaths::storeText), L(ProtectedPaths::libraryText), none;

ProtectedPaths ann(std::vector<std::string> own = {}, std::vector<std::string> allowing = {}) {
    return ProtectedPaths(Locations("/Users/ann", "/", 501), std::move(own), std::move(allowing));
}

TEST(ProtectedPaths, ReasonsInRuleOrder) {
    struct Case {
        std::string path, reason;
    } cases[] = {
        {"/", E},
        {"/Users", E},
        {"/Users/ann", E},
        {"/Users/ann/Library/Caches", E},
        {"/Library/Logs/DiagnosticReports", E},
        {"/private/var/log", E},
        {"/Users/ann/Library/Caches/com.example.app", none},
        {"/Users/ann/Library/Caches/com.apple.Safari", A},
        {"/Users/ann/Library/Group Containers/group.com.apple.notes/x", A},
        {"/Library/LaunchDaemons/com.apple.x.plist", A},
        {"/Users/ann/Library/Caches/org.apple.tool", none},
        // The disk ignores case, and so does the test of Apple's names.
        {"/Users/ann/Library/Caches/Com.apple.x", A},
        {"/Users/ann/Library/Group Containers/GROUP.COM.APPLE.notes/x", A},
        {"/Users/ann/Library/Containers/COM.APPLE.mail", A},
        {"/Users/ann/Library/Caches/com.applesauce.x", none},
        {"/Users/ann/Library/Mail", S},
        {"/Users/ann/Library/Mail/V9/x.emlx", S},
        {"/Users/ann/.ssh/id_x", S},
        {"/private/var/db/x", S},
        {"/System", E},
        {"/System/Library/x", S},
        {"/Users/ann/Library/Application Support/Kiv Tidewell/cleaner.sqlite", S},
        {"/Users/ann/Library/Application Support/Kiv TidewellX/a", none},
        {"/Users/ann/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/a.pdf", none},
        {"/Users/ann/Library/Containers/com.apple.mail/Data/Library/Mail Downloads", E},
        {"/Users/ann/Library/Containers/com.apple.mail/Data/x", A},
        {"/Users/ann/Pictures/Photos Library.photoslibrary", L},
        {"/Users/ann/Music/Old.MusicLibrary/x", L},
        {"/Volumes/Disk/Backups.backupdb/m/x", ST},
        {"/Volumes/Disk/.spotlight-v100/x", none},
        {"/Volumes/Disk/.Spotlight-V100", ST},
        // Exceptions lift only the subtree and Apple rules; the component rules still hold.
        {"/Users/ann/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/x.photoslibrary", L},
        {"/Users/ann/Downloads/file.zip", none},
    };
    auto p = ann();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = p.reason(c.path);
        EXPECT_EQ(r.value_or(""), c.reason);
    }
}

TEST(ProtectedPaths, OwnPathsAndAllowedFolders) {
    auto p = ann({"/Applications/Kiv Tidewell.app"}, {"/Users/ann/Library/Mail/Downloads", "/Users/ann/Library/Caches/com.apple.Safari"});
    EXPECT_EQ(p.reason("/Applications/Kiv Tidewell.app/Contents/MacOS/x"), S);
    EXPECT_EQ(p.reason("/Applications/Kiv Tidewell.app"), S);
    // Allowed folders lift the rules only strictly inside themselves.
    EXPECT_EQ(p.reason("/Users/ann/Library/Mail/Downloads"), S);
    EXPECT_EQ(p.reason("/Users/ann/Library/Mail/Downloads/a.pdf"), std::nullopt);
    EXPECT_EQ(p.reason("/Users/ann/Library/Caches/com.apple.Safari"), A);
    EXPECT_EQ(p.reason("/Users/ann/Library/Caches/com.apple.Safari/fsCachedData/x"), std::nullopt);
    EXPECT_EQ(p.reason("/Users/ann/Library/Mail/Downloads/.TimeMachine"), ST);
}

TEST(ProtectedPaths, OffLimitsSkipsTheExactSet) {
    auto p = ann();
    EXPECT_FALSE(p.isOffLimits("/Users/ann/Library/Caches"));
    EXPECT_TRUE(p.isOffLimits("/Users/ann/Library/Mail/V9"));
    EXPECT_TRUE(p.isOffLimits("/Users/ann/Pictures/P.photoslibrary"));
    EXPECT_FALSE(p.isOffLimits("/Users/ann/Downloads/x"));
}

TEST(ProtectedPaths, DepthAndTopLevelApps) {
    auto p = ann();
    struct Case {
        std::string path;
        int depth;
        bool deleteOK, trashOK, topLevelApp;
    } cases[] = {
        {"/Users/ann", 2, false, false, false},
        {"/Users/ann/Downloads/x", 4, true, true, false},
        {"/Users/ann/Downloads", 3, true, true, false},
        {"/Applications/Foo.app", 2, false, true, true},
        {"/Applications/Foo.APP", 2, false, true, true},
        {"/Applications/Foo", 2, false, false, false},
        {"/Applications/Utilities/Foo.app", 3, true, true, false},
        {"/Users/ann/Applications/Foo.app", 4, true, true, false},
        {"/", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(p.depth(c.path), c.depth);
        EXPECT_EQ(p.isDeepEnough(c.path, RemovalMethod::delete_), c.deleteOK);
        EXPECT_EQ(p.isDeepEnough(c.path, RemovalMethod::deleteContents), c.deleteOK);
        EXPECT_EQ(p.isDeepEnough(c.path, RemovalMethod::trash), c.trashOK);
        EXPECT_EQ(p.isTopLevelApp(c.path), c.topLevelApp);
    }
}

TEST(ProtectedPaths, SystemRootElsewhere) {
    ProtectedPaths p(Locations("/tmp/r/Users/ann", "/tmp/r", 501), {}, {});
    EXPECT_EQ(p.depth("/tmp/r/Users/ann/x"), 3);
    EXPECT_EQ(p.depth("/elsewhere/a"), 2);
    EXPECT_EQ(p.applicationsFolder(), "/tmp/r/Applications");
    EXPECT_TRUE(p.isTopLevelApp("/tmp/r/Applications/Foo.app"));
    EXPECT_EQ(p.reason("/tmp/r"), E);
    EXPECT_EQ(p.reason("/tmp/r/usr/lib/x"), S);
    EXPECT_EQ(p.reason("/usr/lib/x"), std::nullopt);
    EXPECT_EQ(p.reason("/tmp/r/Users/ann/Library"), E);
}

TEST(ProtectedPaths, CanonicallyEqualSpellingsAreProtectedAlike) {
    // "Café" precomposed in the home, decomposed in the question.
    ProtectedPaths p(Locations("/Users/caf\xc3\xa9", "/", 501), {}, {});
    EXPECT_EQ(p.reason("/Users/cafe\xcc\x81/.ssh/id"), S);
    EXPECT_EQ(p.home(), "/Users/caf\xc3\xa9");
}

// A name that is not UTF-8 below a home the disk spells decomposed: the protection holds as it
// does for the bytes themselves.
TEST(ProtectedPaths, NamesThatAreNotUTF8KeepTheProtectionAbove) {
    const std::string home = "/Users/cafe\xcc\x81";
    ProtectedPaths p(Locations(home, "/", 501), {}, {});
    struct Case {
        std::string path, reason;
    } cases[] = {
        {home + "/.ssh/id\xff", S},
        {home + "/Library/Mail/\xfe\xff/x", S},
        {home + "/Library/Caches/com.apple.\xff", A},
        {"/Users/caf\xc3\xa9/Library/Mail/\xff", S},
        {home + "/Downloads/\xff", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(p.reason(c.path).value_or(""), c.reason);
        EXPECT_EQ(p.isOffLimits(c.path), !c.reason.empty());
    }
}

}  // namespace
}  // namespace kiv
