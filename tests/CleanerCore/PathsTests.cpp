/*
 * Checks the text and disk rules for paths, and the set of folders derived from a home folder, a
 * system root and a user number. Containment, depth and standard form are tried on plain strings,
 * while the canonical form needs real links, so those checks build a temporary tree first. The
 * last test points HOME at such a link for a single call, because the process environment is
 * shared by everything running in it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "CleanerCore/Locations.h"
#include "CleanerCore/Paths.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;

TEST(Paths, Containment) {
    struct Case {
        const char* path;
        const char* folder;
        bool insideOrEqual;
        bool strictlyInside;
    };
    // Containment goes by whole components and exact case: "/a/bc" begins with the characters of
    // "/a/b" but is not inside it. A trailing slash on the folder asks for something after it, so
    // "/a/b/" holds "/a/b/c" but not "/a/b" itself.
    const Case cases[] = {
        {"/", "/", true, false},
        {"/Users/ann", "/", true, true},
        {"/a/bc", "/a/b", false, false},
        {"/a/b/c", "/a/b", true, true},
        {"/a/b", "/a/b", true, false},
        {"/a/b/", "/a/b", false, false},  // nothing follows the slash
        {"/a/b", "/a/b/", false, false},
        {"/a/b/c", "/a/b/", true, true},
        {"/a/b//c", "/a/b", true, true},
        {"/a/B/c", "/a/b", false, false},
        {"/a", "/a/b", false, false},
        {"", "/", false, false},
        // precomposed path, decomposed folder
        {"/Users/Z\xC3\xBC/x", "/Users/Zu\xCC\x88", true, true},
        {"/Users/Zu\xCC\x88", "/Users/Z\xC3\xBC", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(Paths::isInsideOrEqual(c.path, c.folder), c.insideOrEqual);
        EXPECT_EQ(Paths::isStrictlyInside(c.path, c.folder), c.strictlyInside);
    }
}

TEST(Paths, DepthAndStandardForm) {
    // Only non-empty components count, so doubled and trailing slashes add nothing, and a relative
    // "a//b" is 2 just like "/Users/ann/".
    const std::pair<const char*, int> depths[] = {{"/", 0}, {"", 0}, {"///", 0}, {"/Users", 1}, {"/Users/ann/", 2}, {"a//b", 2}};
    for (auto [p, d] : depths) EXPECT_EQ(Paths::depth(p), d) << p;
    // This form is worked out on the text alone: ".." drops the component before it even if that
    // folder does not exist, and at the root it has nothing to drop.
    const std::pair<const char*, const char*> forms[] = {
        {"/no/such/dir/../file", "/no/such/file"}, {"/a/./b/", "/a/b"}, {"/..", "/"}, {"//a//b//", "/a/b"}, {"/", "/"}};
    for (auto [in, out] : forms) EXPECT_EQ(Paths::standardized(in), out) << in;
}

TEST(Paths, CanonicalResolvesLinksOnlyWhenThePathExists) {
    test::TempDir dir;
    test::makeDirs(dir / "real/inner");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    // The expected value is built from the temporary folder's own path, so this holds only while
    // that path contains no link itself.
    EXPECT_EQ(Paths::canonical(dir / "link/inner"), dir / "real/inner");
    EXPECT_EQ(Paths::canonical(dir / "link/inner/"), dir / "real/inner");
    // A path that cannot be resolved falls back to the standard text form instead of failing.
    EXPECT_EQ(Paths::canonical("/no/such/dir/../file"), "/no/such/file");
    // The link stays as text when what follows it does not exist.
    EXPECT_EQ(Paths::canonical(dir / "link/missing/../x"), dir / "link/x");
    EXPECT_EQ(Paths::canonical("/"), "/");
}

TEST(Locations, FoldersAndCurrent) {
    Locations l("/Users/ann/./", "/", 501);
    EXPECT_EQ(l.home(), "/Users/ann");
    EXPECT_EQ(l.userCaches(), "/Users/ann/Library/Caches");
    EXPECT_EQ(l.trash(), "/Users/ann/.Trash");
    EXPECT_EQ(l.ownSupportFolder(), "/Users/ann/Library/Application Support/Kiv Tidewell");
    EXPECT_EQ(l.applications(), "/Applications");
    EXPECT_EQ(l.volumes(), "/Volumes");
    EXPECT_EQ(l.home("Library/Logs/"), "/Users/ann/Library/Logs");
    Locations rooted("/tmp/h", "/tmp/sys/", 7);
    EXPECT_EQ(rooted.systemRoot(), "/tmp/sys");
    EXPECT_EQ(rooted.applications(), "/tmp/sys/Applications");
    // Equality takes in the user number too: 501 and 502 with the same folders are different.
    EXPECT_NE(l, rooted);
    EXPECT_EQ(l, Locations("/Users/ann", "/", 501));
    EXPECT_NE(l, Locations("/Users/ann", "/", 502));

    test::TempDir dir;
    test::makeDirs(dir / "realhome");
    ASSERT_EQ(::symlink((dir / "realhome").c_str(), (dir / "homelink").c_str()), 0);
    // The old value is copied into a string because a later setenv may invalidate the pointer
    // getenv returned.
    std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", (dir / "homelink").c_str(), 1);
    auto cur = Locations::current();
    ::setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(cur.home(), dir / "realhome");
    EXPECT_EQ(cur.systemRoot(), "/");
    EXPECT_EQ(cur.userID(), ::getuid());
    EXPECT_TRUE(cur.ownSupportFolder().ends_with("Library/Application Support/Kiv Tidewell"));
}
