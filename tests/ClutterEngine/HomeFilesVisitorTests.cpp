// The visitor on a fixture home through the real walker, and on listings built here for what
// Linux never reports (cloud-only entries) and for the root folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "ClutterEngine/FileKind.h"
#include "ClutterEngine/HomeWalk.h"
#include "FileSystemKit/FileFacts.h"
#include "Fixtures.h"
#include "PlatformKit/FileFlags.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

constexpr std::int64_t minimum = 1000;

// A set, because several threads fill the result and the order of the files isn't fixed.
std::set<std::string> pathsOf(const std::vector<FoundFile>& files) {
    std::set<std::string> out;
    for (const FoundFile& f : files) out.insert(f.path);
    return out;
}
std::set<std::string> pathsOf(const std::vector<FoundPackage>& packages) {
    std::set<std::string> out;
    for (const FoundPackage& p : packages) out.insert(p.path);
    return out;
}

class FixtureHome : public ::testing::Test {
protected:
    // Each path stands for one rule of the walk. The files under .cache, Library, the photo
    // library, the framework, the backup folder and the packages are all big enough, so their
    // absence from the result comes from where they lie and not from their size. Documents/Library
    // shows that a folder called Library is skipped by its place in the home and not by its name.
    void SetUp() override {
        const std::string h = home.path();
        for (const char* big : {"exact.bin", ".hidden.bin", "Documents/Library/kept.mov", "Documents/a/b/c/deep.zip",
                                ".cache/big.bin", "Pictures/Trip.photoslibrary/big.heic", "Kit.framework/big.bin",
                                "Setup.pkg/big.bin", "Library/Caches/big.bin", "Documents/Backups.backupdb/big.bin",
                                "Documents/Own.pkg/big.bin"})
            test::sizedFile(home / big, minimum + 5);
        // Made again with 1000 bytes instead of 1005, so it sits right on the limit, which counts
        // as large enough. Its neighbour with 999 bytes does not.
        test::sizedFile(home / "exact.bin", minimum);
        test::sizedFile(home / "short.bin", minimum - 1);
        // Packages without contents: the walk reports them all the same, so weighing a package is
        // left to a later stage.
        test::makeDirs(home / "Budget.numbers");
        test::makeDirs(home / "Tool.APP");
        // Were links followed, the same files would turn up again as link.bin or below docs-link,
        // and those paths are not in the expected sets.
        ASSERT_EQ(::symlink((h + "/exact.bin").c_str(), (home / "link.bin").c_str()), 0);
        ASSERT_EQ(::symlink((h + "/Documents").c_str(), (home / "docs-link").c_str()), 0);
    }

    // The policy protects Documents/Own.pkg, so that package must be missing from the results
    // although Setup.pkg, with the same extension, is reported.
    HomeWalkResult walk(int threads) {
        Locations locations(home.path(), home / "system-root", 501);
        ProtectedPaths policy(locations, {home / "Documents/Own.pkg"});
        CancellationFlag cancel;
        return walkHome(locations, policy, minimum, cancel, threads);
    }

    test::TempDir home{"kiv-home"};
};

TEST_F(FixtureHome, CollectsCandidatesAndPackagesAtEveryThreadCount) {
    const std::string h = home.path();
    const std::set<std::string> files = {h + "/exact.bin", h + "/.hidden.bin", h + "/Documents/Library/kept.mov",
                                         h + "/Documents/a/b/c/deep.zip"};
    const std::set<std::string> packages = {h + "/Setup.pkg", h + "/Budget.numbers", h + "/Tool.APP"};
    for (int threads : {2, 3, 8}) {
        // Repeated because the way threads share the folders differs from run to run; a result
        // that depends on timing may need several tries to show.
        for (int round = 0; round < 3; ++round) {
            HomeWalkResult r = walk(threads);
            EXPECT_EQ(pathsOf(r.files), files) << threads;
            EXPECT_EQ(pathsOf(r.packages), packages) << threads;
            EXPECT_FALSE(r.stats.cancelled);
        }
    }
    EXPECT_EQ(fileKind::of(h + "/Tool.APP"), FileKind::apps);

    HomeWalkResult r = walk(2);
    auto exact = std::find_if(r.files.begin(), r.files.end(), [&](const FoundFile& f) { return f.path == h + "/exact.bin"; });
    ASSERT_NE(exact, r.files.end());
    struct stat st;
    ASSERT_EQ(::lstat(exact->path.c_str(), &st), 0);
    // The honest size is the allocated space, in blocks of 512 bytes. The file is sparse, so that
    // may be far below the minimum, and still the file is a candidate: the limit applies to the
    // logical size. The last field is copied from the result itself, so this comparison proves
    // nothing about it; the two lines below do.
    EXPECT_EQ(*exact, (FoundFile{exact->path, minimum, static_cast<std::int64_t>(st.st_blocks) * 512,
                                 static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_dev),
                                 st.st_ino, 1, exact->changedNanoseconds}));
    ASSERT_TRUE(exact->changedNanoseconds);
    // The identity put together from the recorded numbers must equal the one taken from the file's
    // status, or a later check of the file would see a different one.
    EXPECT_EQ(FileFacts::identity(exact->device, exact->fileID, *exact->changedNanoseconds), FileFacts::identity(st));
}

TEST_F(FixtureHome, CollectsEveryFileWhenTheMinimumIsZero) {
    // The engine never asks for less than one byte: empty files are no candidates.
    test::writeFile(home / "empty.txt");
    Locations locations(home.path(), home / "system-root", 501);
    CancellationFlag cancel;
    HomeWalkResult r = walkHome(locations, ProtectedPaths(locations), 0, cancel, 2);
    // The 999 bytes that miss the usual limit of 1000 are enough once the limit is zero.
    EXPECT_TRUE(pathsOf(r.files).count(home / "short.bin"));
    EXPECT_FALSE(pathsOf(r.files).count(home / "empty.txt"));
}

TEST_F(FixtureHome, DoesNotEnterAVolumeMountedInsideTheHome) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no private mount namespace here";
    test::makeDirs(home / "Media");
    const std::string h = home.path();
    // The body answers with a number: 0 is the expected outcome, 1 means the walk went into the
    // mounted volume, and 2 means it didn't even find exact.bin. Without the 2, a walk that found
    // nothing would pass. The movie is written inside the body so that it lands on the volume and
    // not in the folder beneath it.
    int status = test::withMount(home / "Media", [&] {
        test::sizedFile(home / "Media/movie.mov", minimum * 2);
        HomeWalkResult r = walk(4);
        auto paths = pathsOf(r.files);
        if (!paths.count(h + "/exact.bin")) return 2;
        return paths.count(h + "/Media/movie.mov") ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
}

// The allocated size is the same 4096 for each entry, unlike the logical sizes and the private
// size of 100 used below, so the honest size shows which number the visitor took.
RawEntry entry(std::string name, EntryType type, std::int64_t logical, std::uint32_t flags = 0) {
    RawEntry e;
    e.name = std::move(name);
    e.type = type;
    e.logicalSize = logical;
    e.allocatedSize = 4096;
    e.flags = flags;
    return e;
}

TEST(HomeFilesVisitor, DecidesFromTheListingAlone) {
    test::TempDir home{"kiv-home"};
    Locations locations(home.path(), home / "system-root", 501);
    HomeFilesVisitor visitor(minimum, locations, ProtectedPaths(locations));

    DirectoryListing root;
    root.path = "/";
    RawEntry shared = entry("shared.img", EntryType::file, minimum);
    shared.privateSize = 100;  // no extended flags: the blocks may be shared, so the private size counts
    RawEntry owned = entry("owned.img", EntryType::file, minimum);
    owned.privateSize = 100;
    // Extended flags that are present but carry no mark say the blocks are the file's own. The
    // private size is then passed over and the allocated 4096 bytes count.
    owned.extendedFlags = 0;
    // All of these reach the minimum, so nothing drops out for its size: the cloud-only file goes
    // by its flag, the FIFO and the link by their type. The hidden flag alone doesn't exclude a
    // file.
    root.files = {shared, owned, entry("cloud.mov", EntryType::file, minimum * 9, platform::fileflags::dataless),
                  entry("flagged.mov", EntryType::file, minimum, platform::fileflags::hidden),
                  entry("fifo", EntryType::other, minimum), entry("link", EntryType::symlink, minimum)};
    // The two lines after this list change entries by index, 3 for Old.app and 4 for Disk.app, so
    // a new folder belongs at the end.
    root.directories = {entry("work", EntryType::directory, 0),
                        entry("iCloud Folder", EntryType::directory, 0, platform::fileflags::dataless),
                        entry(".git", EntryType::directory, 0), entry("Old.app", EntryType::directory, 0),
                        entry("Disk.app", EntryType::directory, 0)};
    root.directories[3].flags = platform::fileflags::dataless;  // a cloud-only package is not offered
    root.directories[4].isMountPoint = true;  // nor a volume mounted under a package's name
    // One answer per folder, in the order of the listing. Just "work" gets a value; the other four
    // get none and so are not entered.
    EXPECT_EQ(visitor.visit(root), (WalkAnswer{0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));

    DirectoryListing empty;
    empty.path = home.path();
    EXPECT_TRUE(visitor.visit(empty).empty());

    std::vector<std::string> paths;
    std::map<std::string, std::int64_t> honest;
    for (const FoundFile& f : visitor.files()) {
        paths.push_back(f.path);
        honest[f.path] = f.honest;
    }
    // Kept as a vector because a single visitor records files in listing order. The paths also
    // show that joining a name to the root folder adds no second slash.
    EXPECT_EQ(paths, (std::vector<std::string>{"/shared.img", "/owned.img", "/flagged.mov"}));
    EXPECT_EQ(honest["/shared.img"], 100);
    EXPECT_EQ(honest["/owned.img"], 4096);
    EXPECT_TRUE(visitor.packages().empty());
}

}  // namespace
}  // namespace kiv
