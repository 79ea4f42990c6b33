/*
 * Tests opening, listing and removing folders against real files in temporary directories, so the
 * refusals come from the kernel itself. Removal tests open a parent folder, hand its descriptor
 * and an entry name to removeTree, then check the tally against what is left on disk. Both ways of
 * opening a folder run through the same cases and have to report the same errors. Ownership
 * changes, immutable flags and mounts need privileges; the immutable and mount tests skip
 * themselves where the system refuses.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include "SafetyKit/SafeFileSystem.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

namespace sfs = SafeFileSystem;
using test::TempDir;
using test::exists;
using test::makeDirs;
using test::writeFile;

using Opener = sfs::OpenResult (*)(std::string_view);

class OpenFolder : public ::testing::TestWithParam<Opener> {};

// A link (to a real folder with the same inside) or a plain file at every position of the path.
TEST_P(OpenFolder, RefusesALinkAtEveryPositionOfThePath) {
    TempDir t;
    makeDirs(t / "real/a/b/c");
    // Both decoy branches exist so that a swapped path still resolves: with real/a linked to decoy
    // the remaining b/c is found as decoy/b/c, and with real/a/b linked the remaining c is
    // decoy/c. Following links would therefore succeed, and a refusal can come only from noticing
    // the link.
    makeDirs(t / "decoy/b/c");
    makeDirs(t / "decoy/c");
    auto open = GetParam();
    auto ok = open(t / "real/a/b/c");
    ASSERT_TRUE(ok.ok());
    EXPECT_GE(ok.fd.get(), 0);

    const std::string components[] = {"real/a", "real/a/b", "real/a/b/c"};
    for (const auto& swapped : components) {
        SCOPED_TRACE(swapped);
        // Each round damages its own copy, so the next component is swapped in an intact tree.
        TempDir u;
        ASSERT_EQ(test::shell("cp -a " + test::quote(t / "real") + " " + test::quote(u.path())).status, 0);
        std::string victim = u.path() + "/" + swapped;
        ASSERT_EQ(test::shell("rm -rf " + test::quote(victim)).status, 0);
        ASSERT_EQ(::symlink((t / "decoy").c_str(), victim.c_str()), 0);
        auto r = open(u / "real/a/b/c");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(*r.error, sfs::OpenError::linkInPath());
        // The same with a plain file in that place.
        ::unlink(victim.c_str());
        writeFile(victim, "x");
        r = open(u / "real/a/b/c");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(*r.error, sfs::OpenError::linkInPath());
    }
    // A link above the fixture: the fixture root itself reached through a link.
    ASSERT_EQ(::symlink(t.path().c_str(), (t / "self").c_str()), 0);
    EXPECT_EQ(*open(t / "self/real/a").error, sfs::OpenError::linkInPath());
    EXPECT_EQ(*open(t / "real/a/nothing").error, sfs::OpenError::missing());
    EXPECT_EQ(*open(t / "nothing/a").error, sfs::OpenError::missing());
}

// The fixture root is opened to 0755 so that the refusal comes from locked, whose 0700 mode shuts
// out the ordinary user. The callback reports by number: 1 means the folder opened, 2 some other
// error.
TEST_P(OpenFolder, WithoutSearchPermissionFailsWithTheErrorNumber) {
    TempDir t;
    ::chmod(t.path().c_str(), 0755);
    makeDirs(t / "locked/inner");
    ::chmod((t / "locked").c_str(), 0700);
    auto open = GetParam();
    int code = test::asOrdinaryUser([&] {
        auto r = open(t / "locked/inner");
        if (r.ok()) return 1;
        return *r.error == sfs::OpenError::failed(EACCES) ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, OpenFolder, ::testing::Values(&sfs::openFolder, &sfs::openFolderByComponents),
                         [](const ::testing::TestParamInfo<Opener>& param) {
                             // Index 0 is the first entry of Values, so reordering the two openers
                             // would swap their test names.
                             return std::string(param.index == 0 ? "WholePath" : "ByComponents");
                         });

TEST(SafeFileSystem, ErrorTexts) {
    const std::string denied = "macOS did not allow it (Full Disk Access or administrator rights may be needed).";
    EXPECT_EQ(sfs::errorText(EPERM), denied);
    EXPECT_EQ(sfs::errorText(EACCES), denied);
    EXPECT_EQ(sfs::errorText(EBUSY), "It is in use.");
    EXPECT_EQ(sfs::errorText(EROFS), "The drive is read-only.");
    EXPECT_EQ(sfs::errorText(ENOTEMPTY), "Something inside could not be removed.");
    EXPECT_EQ(sfs::errorText(ENOENT), std::string(::strerrordesc_np(ENOENT)));
    EXPECT_EQ(sfs::errorText(sfs::tooDeep), "Its folders are nested too deeply to remove safely.");
}

TEST(SafeFileSystem, NamesListsFromTheStartAndLeavesTheDescriptorOpen) {
    TempDir t;
    writeFile(t / "d/a");
    writeFile(t / "d/b");
    makeDirs(t / "d/c");
    auto d = sfs::openFolder(t / "d");
    ASSERT_TRUE(d.ok());
    auto first = sfs::names(d.fd.get());
    // Reading a directory moves an offset kept with the open descriptor, so a listing that did not
    // rewind would come back empty here.
    auto second = sfs::names(d.fd.get());
    EXPECT_EQ(first, second);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(sfs::statAt(d.fd.get(), "a").has_value());
    EXPECT_FALSE(sfs::statAt(d.fd.get(), "..").has_value());
    // statAt takes a single name within the folder: c/../a would resolve to the existing a, yet it
    // is refused.
    EXPECT_FALSE(sfs::statAt(d.fd.get(), "c/../a").has_value());
}

TEST(SafeFileSystem, LinksAreRemovedAsLinksAndHardLinkedBlocksAreNotCounted) {
    TempDir t;
    writeFile(t / "target/keep", std::string(10000, 'k'));
    writeFile(t / "outside", std::string(10000, 'h'));
    makeDirs(t / "tree/sub");
    ASSERT_EQ(::symlink((t / "target").c_str(), (t / "tree/sub/link").c_str()), 0);
    ASSERT_EQ(::link((t / "outside").c_str(), (t / "tree/hard").c_str()), 0);
    writeFile(t / "tree/plain", std::string(10000, 'p'));
    struct stat plain {};
    ::stat((t / "tree/plain").c_str(), &plain);

    auto dir = sfs::openFolder(t.path());
    sfs::RemovalTally tally;
    sfs::removeTree(dir.fd.get(), "tree", tally);
    EXPECT_FALSE(exists(t / "tree"));
    EXPECT_EQ(test::readFile(t / "target/keep"), std::string(10000, 'k'));
    EXPECT_EQ(test::readFile(t / "outside"), std::string(10000, 'h'));
    EXPECT_EQ(tally.removed, 5);  // link, sub, hard, plain, tree
    EXPECT_EQ(tally.failed, 0);
    // Only plain counts, because the blocks of hard stay in use through outside. st_blocks is in
    // units of 512 bytes, so with 4096-byte blocks the 10000 bytes would occupy 12288, or 24
    // units.
    EXPECT_EQ(tally.bytes, plain.st_blocks * 512);

    // The link itself as the entry: only the link goes.
    ASSERT_EQ(::symlink((t / "target").c_str(), (t / "solo").c_str()), 0);
    sfs::RemovalTally linkTally;
    sfs::removeTree(dir.fd.get(), "solo", linkTally);
    EXPECT_FALSE(exists(t / "solo"));
    EXPECT_TRUE(exists(t / "target/keep"));
    EXPECT_EQ(linkTally, (sfs::RemovalTally{0, 1, 0, 0, false}));
}

TEST(SafeFileSystem, FailuresAreTalliedCauseFirstAsAnOrdinaryUser) {
    TempDir t;
    ::chmod(t.path().c_str(), 0755);
    makeDirs(t / "work/a/b");
    writeFile(t / "work/a/b/f", "f");
    writeFile(t / "work/a/g", "g");
    // Unlinking needs write permission on the containing folder, not on the file. Owning work/a
    // lets the user drop g, and owning work would let it drop a once emptied.
    for (auto p : {"work", "work/a", "work/a/g"}) test::chownPath(t / p, test::nobody);
    // b and f stay root's: f cannot be unlinked from b by the ordinary user.
    int code = test::asOrdinaryUser([&] {
        auto dir = sfs::openFolder(t / "work");
        if (!dir.ok()) return 10;
        sfs::RemovalTally tally;
        sfs::removeTree(dir.fd.get(), "a", tally);
        // Unlinking f fails first, then b and a fail because they are not empty, which makes 3; g
        // is the single removal. firstError keeps the EACCES of f, the cause, instead of the later
        // consequences.
        if (tally.failed != 3) return 11;
        if (tally.removed != 1) return 12;
        if (tally.firstError != EACCES) return 13;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(exists(t / "work/a/b/f"));
    EXPECT_FALSE(exists(t / "work/a/g"));
}

TEST(SafeFileSystem, AnImmutableFileRefusesEvenRoot) {
    TempDir t;
    writeFile(t / "tree/stuck", "s");
    writeFile(t / "tree/loose", "l");
    if (test::shell("chattr +i " + test::quote(t / "tree/stuck") + " 2>/dev/null").status != 0)
        GTEST_SKIP() << "chattr +i is not possible on this file system";
    auto dir = sfs::openFolder(t.path());
    sfs::RemovalTally tally;
    sfs::removeTree(dir.fd.get(), "tree", tally);
    // Cleared straight after the attempt, because the flag would also block deletion of the
    // fixture.
    test::shell("chattr -i " + test::quote(t / "tree/stuck"));
    EXPECT_EQ(tally.firstError, EPERM);
    EXPECT_EQ(tally.failed, 2);  // the file, then its folder
    EXPECT_EQ(tally.removed, 1);
    EXPECT_TRUE(exists(t / "tree/stuck"));
}

TEST(SafeFileSystem, ASetFlagStopsBeforeTheFirstEntry) {
    TempDir t;
    writeFile(t / "d/a");
    writeFile(t / "d/sub/b");
    auto d = sfs::openFolder(t / "d");
    CancellationFlag flag;
    flag.cancel();
    sfs::RemovalTally tally;
    sfs::removeContents(d.fd.get(), tally, &flag);
    // A stop is neither a removal nor a failure; it shows only in the last field, stopped.
    EXPECT_EQ(tally, (sfs::RemovalTally{0, 0, 0, 0, true}));
    EXPECT_TRUE(exists(t / "d/a"));
    EXPECT_TRUE(exists(t / "d/sub/b"));
    sfs::RemovalTally whole;
    auto parent = sfs::openFolder(t.path());
    sfs::removeTree(parent.fd.get(), "d", whole, &flag);
    EXPECT_TRUE(whole.stopped);
    EXPECT_TRUE(exists(t / "d"));
}

// A chain of `levels` folders named "d" below `dir`, built relative to descriptors because its
// path is longer than any path the system takes.
void makeChain(int dir, int levels, bool fileAtEachLevel) {
    // The duplicate belongs to the loop, which closes each level's descriptor as it steps down;
    // the caller's own stays open.
    int fd = ::dup(dir);
    for (int i = 0; i < levels; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        if (fileAtEachLevel) ::close(::openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
}

TEST(SafeFileSystem, DeepTreesEndAsFailuresNotCrashes) {
    TempDir t;
    auto root = sfs::openFolder(t.path());
    // Within the limit: everything goes.
    ASSERT_EQ(::mkdirat(root.fd.get(), "fits", 0755), 0);
    {
        sfs::UniqueFD fits(::openat(root.fd.get(), "fits", O_RDONLY | O_DIRECTORY));
        // fits plus maxDepth - 2 levels gives maxDepth - 1 nested folders, with a file in each but
        // the innermost.
        makeChain(fits.get(), sfs::maxDepth - 2, true);
    }
    sfs::RemovalTally fits;
    sfs::removeTree(root.fd.get(), "fits", fits);
    EXPECT_EQ(fits.failed, 0);
    EXPECT_FALSE(exists(t / "fits"));

    // Deeper than the limit.
    ASSERT_EQ(::mkdirat(root.fd.get(), "deep", 0755), 0);
    {
        sfs::UniqueFD deep(::openat(root.fd.get(), "deep", O_RDONLY | O_DIRECTORY));
        makeChain(deep.get(), sfs::maxDepth + 100, false);
    }
    sfs::RemovalTally deep;
    sfs::removeTree(root.fd.get(), "deep", deep);
    EXPECT_EQ(deep.firstError, sfs::tooDeep);
    EXPECT_EQ(deep.removed, 0);
    // deep and its chain make maxDepth + 101 folders. With maxDepth + 1 of them counted as
    // failures, the remaining 100 lie below the unreachable entry and appear in no count.
    EXPECT_EQ(deep.failed, sfs::maxDepth + 1);  // the entry out of reach, then each enclosing folder
    EXPECT_TRUE(exists(t / "deep/d"));
}

TEST(SafeFileSystem, NeverEmptiesAnotherFileSystemMountedBelow) {
    TempDir t;
    writeFile(t / "tree/a");
    makeDirs(t / "tree/mnt");
    int code = test::withMount(t / "tree/mnt", [&] {
        writeFile(t / "tree/mnt/precious", "p");
        auto dir = sfs::openFolder(t.path());
        sfs::RemovalTally tally;
        sfs::removeTree(dir.fd.get(), "tree", tally);
        if (test::readFile(t / "tree/mnt/precious") != "p") return 1;
        // The mount point refuses before tree fails for still holding it, so EBUSY is the first
        // error; the ordinary sibling a is removed all the same.
        if (tally.firstError != EBUSY) return 2;
        if (exists(t / "tree/a")) return 3;
        return 0;
    });
    // withMount gives 97 when it cannot set up the mount, a value the callback itself does not
    // return.
    if (code == 97) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kiv
