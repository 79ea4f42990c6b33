// The duplicate stage as the engine runs it: after the real walk, against jdupes, and with the
// digest cache in a real database file.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ClutterEngine/ClutterEngine.h"
#include "ClutterEngine/Duplicates.h"
#include "ClutterEngine/FileDigests.h"
#include "ClutterEngine/HomeWalk.h"
#include "FileSystemKit/FileFacts.h"
#include "Fixtures.h"
#include "Storage/CleanerDatabase.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::PathSets;

ClutterEngine engineFor(const ScanContext& context, std::shared_ptr<HashCaching> cache, int processors = 4) {
    auto gate = std::make_shared<RemovalGate>(ProtectedPaths(context.locations), false, nullptr);
    return ClutterEngine(std::make_shared<ItemCleaner>(gate, nullptr, context.locations.userID()), std::move(cache),
                         ClutterServices::current(), processors);
}

PathSets scanDuplicates(const std::string& home, std::shared_ptr<HashCaching> cache = nullptr, int processors = 4) {
    ScanContext context = test::contextFor(home);
    context.preferences.duplicateMinBytes = 1;
    CancellationFlag cancel;
    ScanResult result = engineFor(context, std::move(cache), processors)
                            .scan(context, ClutterParts{ClutterParts::duplicates}, nullptr, cancel);
    std::optional<ScanCategory> category;
    for (const auto& c : result.categories)
        if (c.id == "duplicates") category = c;
    return test::pathSets(category);
}

PathSets jdupes(const std::string& home) {
    auto out = test::shell("jdupes -r -q " + test::quote(home));
    EXPECT_EQ(out.status, 0);
    PathSets sets;
    std::set<std::string> current;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            current.insert(line);
        } else if (!current.empty()) {
            sets.insert(current);
            current.clear();
        }
    }
    if (!current.empty()) sets.insert(current);
    return sets;
}

// Nested folders of originals, exact copies and copies that differ in one byte, at sizes around
// the partial digest's ranges; some empty files, which neither side compares.
void generateTree(const std::string& home, unsigned seed) {
    std::mt19937 rng(seed);
    const std::int64_t sizes[] = {1, 2, 100, 4096, 65'535, 65'536, 65'537, 100'000, 131'072, 131'073, 131'074, 300'000};
    const char* folders[] = {"a", "b", "Docs", "Mixed Case", "deep/er/still"};
    std::vector<std::string> made;
    for (int i = 0; i < 160; ++i) {
        std::string folder = home + "/" + folders[rng() % 5];
        if (rng() % 2) folder += "/" + std::string(folders[rng() % 5]);
        const std::string path = folder + "/f" + std::to_string(i) + ".bin";
        unsigned pick = rng() % 100;
        if (pick < 3) {
            test::writeFile(path);
        } else if (pick < 45 || made.empty()) {
            test::randomFile(path, sizes[rng() % 12], static_cast<unsigned>(rng()));
            made.push_back(path);
        } else {
            std::string bytes = test::readFile(made[rng() % made.size()]);
            if (pick >= 75 && !bytes.empty()) {
                const size_t at[] = {0, bytes.size() / 2, bytes.size() - 1, std::min<size_t>(65'536, bytes.size() - 1)};
                bytes[at[rng() % 4]] ^= 1;
            }
            test::writeFile(path, bytes);
            made.push_back(path);
        }
    }
}

TEST(DuplicateSets, EqualThoseOfJdupesOnGeneratedTrees) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        test::TempDir home{"kiv-dup-tree"};
        generateTree(home.path(), seed);
        PathSets expected = jdupes(home.path());
        ASSERT_FALSE(expected.empty());
        for (int processors : {1, 2, 16}) EXPECT_EQ(scanDuplicates(home.path(), nullptr, processors), expected);
    }
}

// Hard links spread over many folders of a real walk, beside copies of the same size: each file
// is compared under its first name by path alone, however the folders fall to the threads.
TEST(DuplicateSets, ALinkedFileCountsOnceUnderItsFirstNameAcrossFolders) {
    test::TempDir home{"kiv-dup-links"};
    auto at = [&](int folder, const std::string& name) {
        char number[8];
        std::snprintf(number, sizeof number, "d%02d", folder);
        test::makeDirs(home / number);
        return home / (std::string(number) + "/" + name);
    };
    for (int folder = 0; folder < 40; ++folder) test::randomFile(at(folder, "filler"), 1000 + folder, folder);
    const std::string original = test::randomFile(at(5, "original"), 5000, 100);
    ASSERT_EQ(::link(original.c_str(), at(30, "link").c_str()), 0);
    ASSERT_EQ(::link(original.c_str(), at(2, "link").c_str()), 0);
    test::writeFile(at(20, "copy"), test::readFile(original));
    const std::string solo = test::randomFile(at(10, "solo"), 5000, 101);
    ASSERT_EQ(::link(solo.c_str(), at(11, "solo link").c_str()), 0);
    test::randomFile(at(1, "pair"), 5000, 102);
    test::writeFile(at(39, "pair"), test::readFile(at(1, "pair")));
    const PathSets expected{std::set<std::string>{at(2, "link"), at(20, "copy")},
                            std::set<std::string>{at(1, "pair"), at(39, "pair")}};
    for (int processors : {1, 16}) EXPECT_EQ(scanDuplicates(home.path(), nullptr, processors), expected);
}

// Every field of every set, in the order given: the walk's threads leave the files in no fixed
// order, and neither the copies of a set nor the sets may show it. Checks on the way that sets
// come largest saving first and oldest copy first.
std::string normalized(const std::optional<ScanCategory>& category) {
    if (!category) return "none";
    std::string out;
    std::int64_t previous = std::numeric_limits<std::int64_t>::max();
    for (const ScanGroup& g : category->groups) {
        std::int64_t freed = 0;
        for (size_t i = 1; i < g.items.size(); ++i) freed += g.items[i].bytes;
        EXPECT_LE(freed, previous) << g.id;
        previous = freed;
        EXPECT_TRUE(std::is_sorted(g.items.begin(), g.items.end(), [](const ScanItem& a, const ScanItem& b) {
            return a.modified < b.modified;
        })) << "oldest copy first in " << g.id;
        out += g.id + " " + g.title + " " + g.subtitle.value_or("") + "\n";
        for (const ScanItem& i : g.items)
            out += "  " + i.id + " " + i.title + " " + i.subtitle.value_or("") + " " + i.anchor + " " +
                   std::to_string(i.bytes) + " " + i.reason + " " + std::to_string(i.identity ? i.identity->inode : 0) +
                   " " + std::to_string(i.identity && i.identity->changeTime ? *i.identity->changeTime : 0) + " " +
                   std::to_string(i.modified ? secondsSince1970(*i.modified) : -1) + " " +
                   std::to_string(static_cast<int>(i.safety)) + std::to_string(i.flags.rawValue) + "\n";
    }
    return out;
}

// Sizes counted while the walk runs give what counting after it gives, over several runs of
// folders, hard links between them and files under the minimum; a counting at another minimum,
// or of another walk, is left aside for counting anew.
TEST(DuplicateSets, SizesCountedDuringTheWalkGiveWhatCountingAfterItGives) {
    test::TempDir home{"kiv-dup-counted"};
    auto at = [&](int folder, const std::string& name) {
        return home / ("d" + std::to_string(folder) + "/" + name);
    };
    for (int folder = 0; folder < 60; ++folder) {
        test::makeDirs(home / ("d" + std::to_string(folder)));
        for (int i = 0; i < 80; ++i) {
            const int k = folder * 80 + i;
            test::randomFile(at(folder, "f" + std::to_string(i)), 100 + k % 300, static_cast<unsigned>(k % 500));
        }
    }
    ASSERT_EQ(::link(at(3, "f7").c_str(), at(50, "link").c_str()), 0);
    ASSERT_EQ(::link(at(40, "f1").c_str(), at(2, "link").c_str()), 0);
    ASSERT_EQ(::link(at(40, "f1").c_str(), at(59, "link").c_str()), 0);

    ScanContext context = test::contextFor(home.path());
    CancellationFlag cancel;
    const ProtectedPaths protectedPaths(context.locations);
    auto walked = [&](WalkedFolderFeed* feed) {
        return walkHomeRecords(context.locations, protectedPaths, 1, cancel, 4, feed);
    };
    auto stage = [&](const HomeWalkRecords& walk, SizeCounting* counted) {
        return normalized(duplicateCategory(walk.files, 150, context, nullptr, cancel, nullptr, 4, counted));
    };
    SizeCounting counting(150);
    const HomeWalkRecords walk = walked(&counting);
    const std::string plain = stage(walk, nullptr);
    ASSERT_NE(plain, "none");
    EXPECT_EQ(stage(walk, &counting), plain);

    SizeCounting lower(100);
    EXPECT_EQ(stage(walked(&lower), &lower), plain);
    SizeCounting another(150);
    const HomeWalkRecords other = walked(&another);
    EXPECT_EQ(stage(walk, &another), plain);
}

std::optional<ScanCategory> duplicateCategoryOf(const std::string& home, std::shared_ptr<HashCaching> cache) {
    ScanContext context = test::contextFor(home);
    context.preferences.duplicateMinBytes = 1;
    CancellationFlag cancel;
    for (auto& c : engineFor(context, std::move(cache)).scan(context, ClutterParts{ClutterParts::duplicates}, nullptr, cancel).categories)
        if (c.id == "duplicates") return std::move(c);
    return std::nullopt;
}

// A scan over a warm cache gives exactly what a scan that reads every file gives, down to each
// item's identity, date, reason and the order of sets and copies: on a tree with links, hard
// links, a package, an unreadable folder, and again after files changed under the cache. As root
// the comparisons run again as an ordinary user, for whom the locked folder is locked.
TEST(DuplicateSets, ACachedRerunGivesWhatAScanReadingEveryFileGives) {
    const char* fixture = std::getenv("KIV_DUPLICATE_RERUN_FIXTURE");
    std::optional<test::TempDir> made;
    if (!fixture) made.emplace("kiv-dup-rerun");
    const std::string root = fixture ? fixture : made->path();
    const std::string home = root + "/home", database = root + "/db/cleaner.sqlite";
    auto compare = [&] {
        const auto plain = duplicateCategoryOf(home, nullptr);
        ASSERT_TRUE(plain);
        EXPECT_GT(plain->groups.size(), 5u);
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(normalized(duplicateCategoryOf(home, std::make_shared<CleanerDatabase>(database))),
                      normalized(plain))
                << "run " << run;
    };
    if (fixture) return compare();
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        if (::geteuid() != 0) return compare();
        ASSERT_EQ(test::shell("chmod -R a+rX " + test::quote(root) + " && chmod 0 " + test::quote(home + "/locked") +
                              " && chown -R 65534:65534 " + test::quote(root + "/db"))
                      .status,
                  0);
        test::rerunCurrentTestAsNobody("KIV_DUPLICATE_RERUN_FIXTURE", root);
    };
    generateTree(home, 4);
    test::makeDirs(root + "/db");
    const std::string original = test::randomFile(home + "/a/original", 200'000, 9);
    test::writeFile(home + "/b/copy", test::readFile(original));
    ASSERT_EQ(::link(original.c_str(), (home + "/Docs/hard link").c_str()), 0);
    ASSERT_EQ(::symlink(original.c_str(), (home + "/Docs/soft link").c_str()), 0);
    ASSERT_EQ(::symlink((home + "/a").c_str(), (home + "/linked folder").c_str()), 0);
    test::writeFile(home + "/Photos.app/Contents/copy", test::readFile(original));
    test::writeFile(home + "/locked/copy", test::readFile(original));
    check("first state");

    // Changed in place with the same size, removed, and copied anew, all under a warm cache.
    std::string bytes = test::readFile(home + "/b/copy");
    bytes[100'000] ^= 1;
    test::writeFile(home + "/b/copy", bytes);
    const timeval later[2] = {{2'000'000'000, 0}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimes((home + "/b/copy").c_str(), later), 0);
    ASSERT_EQ(test::shell("rm -f " + test::quote(home + "/a/f3.bin") + " " + test::quote(home + "/b/f10.bin")).status, 0);
    test::writeFile(home + "/Mixed Case/new copy", test::readFile(original));
    check("after the files changed");
}

class DuplicateCache : public ::testing::Test {
protected:
    test::TempDir dir{"kiv-dup-cache"};
    std::string home = dir / "home";
    std::string database = dir / "db/cleaner.sqlite";

    void makeHome() {
        test::randomFile(home + "/Documents/small-a", 100'000, 1);
        test::randomFile(home + "/Desktop/small-b", 100'000, 1);
        test::randomFile(home + "/Documents/big-a", 2'000'000, 2);
        test::randomFile(home + "/Movies/big-b", 2'000'000, 2);
        test::randomFile(home + "/Movies/big-c", 2'000'000, 2);
        test::randomFile(home + "/Documents/lone", 2'000'000, 3);
    }
};

std::string describe(const PathSets& sets) {
    std::string out;
    for (const auto& s : sets) {
        for (const auto& p : s) out += p + "\t";
        out += "\n";
    }
    return out;
}

// The second side runs as an ordinary user in a fresh process, so the files the first scan
// digested can be made unreadable to it.
TEST_F(DuplicateCache, ASecondScanOverUnchangedFilesReadsNoContent) {
    if (const char* fixture = std::getenv("KIV_DUPLICATE_CACHE_FIXTURE")) {
        const std::string root = fixture;
        const std::string someFile = root + "/home/Documents/big-a";
        ASSERT_EQ(digests::partialDigest(someFile, 2'000'000), std::nullopt) << "the files should be unreadable";
        auto cache = std::make_shared<test::RecordingCache>(std::make_shared<CleanerDatabase>(root + "/db/cleaner.sqlite"));
        EXPECT_EQ(describe(scanDuplicates(root + "/home", cache)), test::readFile(root + "/expected"));
        EXPECT_EQ(cache->reads, 1);
        EXPECT_EQ(cache->writes, 0);
        return;
    }
    makeHome();
    PathSets first = scanDuplicates(home, std::make_shared<CleanerDatabase>(database));
    ASSERT_EQ(first.size(), 2u);
    test::writeFile(dir / "expected", describe(first));
    ASSERT_EQ(test::shell("chmod -R a-r " + test::quote(home) + " && find " + test::quote(home) +
                          " -type d -exec chmod 0755 {} + && chmod 0755 " + test::quote(dir.path()) +
                          " && chown -R 65534:65534 " + test::quote(dir / "db") + " && chmod 0644 " +
                          test::quote(dir / "expected"))
                  .status,
              0);

    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto out = test::shell("KIV_DUPLICATE_CACHE_FIXTURE=" + test::quote(dir.path()) +
                           " setpriv --reuid=65534 --regid=65534 --clear-groups " + self + " --gtest_filter=" +
                           info->test_suite_name() + "." + info->name() + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.out;
    EXPECT_NE(out.out.find("[  PASSED  ] 1 test."), std::string::npos) << out.out;
}

TEST_F(DuplicateCache, DigestsAChangedFileAgainAndWritesOnlyWhatItComputed) {
    makeHome();
    auto cache = std::make_shared<test::RecordingCache>(std::make_shared<CleanerDatabase>(database));
    PathSets first = scanDuplicates(home, cache);
    EXPECT_EQ(cache->reads, 1);
    EXPECT_EQ(cache->writes, 1);
    EXPECT_EQ(cache->stored.size(), 6u);

    // Unchanged: everything comes from the file, nothing is written.
    cache->inner = std::make_shared<CleanerDatabase>(database);
    cache->reads = cache->writes = 0;
    EXPECT_EQ(scanDuplicates(home, cache), first);
    EXPECT_EQ(cache->reads, 1);
    EXPECT_EQ(cache->writes, 0);

    // One byte changed between the partial digest's ranges, with a later date: the old entry
    // would still call it a copy, so it must be digested again under its new key.
    const std::string changed = home + "/Movies/big-c";
    std::string bytes = test::readFile(changed);
    bytes[1'000'000] ^= 1;
    test::writeFile(changed, bytes);
    test::setModified(changed, dateFromSeconds(2'000'000'000));
    PathSets third = scanDuplicates(home, cache);
    EXPECT_EQ(third, (PathSets{{home + "/Documents/small-a", home + "/Desktop/small-b"},
                               {home + "/Documents/big-a", home + "/Movies/big-b"}}));
    EXPECT_EQ(cache->writes, 1);
    ASSERT_EQ(cache->stored.size(), 1u);
    const auto& [key, entry] = *cache->stored.begin();
    EXPECT_EQ(key, duplicates::cacheKey(test::foundFile(changed)));
    EXPECT_TRUE(entry.partial && entry.full);
}

// The cache key leaves the change time out, so a copy whose status changed is not digested again;
// its item must still carry the identity the file has now, or the clean would refuse it.
TEST_F(DuplicateCache, ACopyWhoseStatusChangedKeepsItsDigestsAndShowsItsNewIdentity) {
    makeHome();
    auto identities = [](const std::optional<ScanCategory>& category) {
        std::map<std::string, std::optional<FileIdentity>> out;
        if (category)
            for (const auto& g : category->groups)
                for (const auto& i : g.items) out[i.path] = i.identity;
        return out;
    };
    const auto first = identities(duplicateCategoryOf(home, std::make_shared<CleanerDatabase>(database)));
    const std::string changed = home + "/Movies/big-b";
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(first.at(changed), FileFacts::identity(changed));

    ASSERT_EQ(::chmod(changed.c_str(), 0600), 0);
    ASSERT_NE(FileFacts::identity(changed), first.at(changed)) << "the change time should have moved";
    auto cache = std::make_shared<test::RecordingCache>(std::make_shared<CleanerDatabase>(database));
    const auto second = identities(duplicateCategoryOf(home, cache));
    EXPECT_EQ(cache->writes, 0);
    ASSERT_EQ(second.size(), 5u);
    for (const auto& [path, identity] : second) EXPECT_EQ(identity, FileFacts::identity(path)) << path;
}

// Items are built after the last comparison: a copy removed by then is left out, and one whose
// status changed shows what it is now, with a warm cache as without one.
TEST_F(DuplicateCache, ACopyGoneOrChangedBeforeItsItemIsBuiltIsLeftOutOrShownAsItIsNow) {
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "warm cache" : "no cache");
        ASSERT_EQ(test::shell("rm -rf " + test::quote(home)).status, 0);
        makeHome();
        if (cached) {
            ASSERT_EQ(scanDuplicates(home, std::make_shared<CleanerDatabase>(database)).size(), 2u);
        }
        const std::string gone = home + "/Desktop/small-b", goneToo = home + "/Movies/big-c";
        const std::string changed = home + "/Movies/big-b";
        const auto walked = FileFacts::identity(changed);
        ProgressCallback lastComparison = [&](const ScanProgress& p) {
            if (p.phase != duplicates::comparingPhase || p.fraction != 1.0) return;
            ASSERT_EQ(::unlink(gone.c_str()), 0);
            ASSERT_EQ(::unlink(goneToo.c_str()), 0);
            ASSERT_EQ(::chmod(changed.c_str(), 0600), 0);
        };
        ScanContext context = test::contextFor(home);
        CancellationFlag cancel;
        std::shared_ptr<HashCaching> cache;
        if (cached) cache = std::make_shared<CleanerDatabase>(database);
        std::optional<ScanCategory> category;
        for (auto& c : engineFor(context, cache).scan(context, ClutterParts{ClutterParts::duplicates}, lastComparison, cancel).categories)
            if (c.id == "duplicates") category = std::move(c);
        EXPECT_EQ(test::pathSets(category), (PathSets{{home + "/Documents/big-a", changed}}));
        ASSERT_TRUE(category && category->groups.size() == 1);
        EXPECT_EQ(category->groups[0].subtitle.value_or("").substr(0, 9), "2 copies,");
        for (const ScanItem& i : category->groups[0].items)
            if (i.path == changed) {
                EXPECT_EQ(i.identity, FileFacts::identity(changed));
                EXPECT_NE(i.identity, walked) << "the change time should have moved";
            }
    }
}

TEST_F(DuplicateCache, KeysWithTheTopBitSetComeBackFromTheFile) {
    makeHome();
    std::vector<FoundFile> files = {test::foundFile(home + "/Documents/big-a"), test::foundFile(home + "/Movies/big-b")};
    files[0].fileID = 0x8000'0000'0000'0001ull;
    files[1].fileID = 0xffff'ffff'ffff'fffeull;
    for (auto& f : files) f.device = static_cast<std::int64_t>(0x8000'0000'0000'0103ull);
    ScanContext context = test::contextFor(home);
    CancellationFlag cancel;

    // No file here has such an inode, and the digests read only the file the walk saw: the
    // digests go in as a scan that saw these inodes would have stored them.
    HashMap computed;
    for (const auto& f : files)
        computed[duplicates::cacheKey(f)] = {digests::partialDigest(f.path, f.logical), digests::fullDigest(f.path, cancel)};
    test::RecordingCache first(std::make_shared<CleanerDatabase>(database));
    first.storeHashes(computed);
    EXPECT_EQ(first.stored.count(FileHashKey{static_cast<std::int64_t>(0x8000'0000'0000'0103ull), -2, 2'000'000,
                                             files[1].modified}),
              1u);
    auto rows = test::shell("sqlite3 " + test::quote(database) + " 'SELECT device, inode FROM fileHash ORDER BY inode'");
    EXPECT_EQ(rows.out, "-9223372036854775549|-9223372036854775807\n-9223372036854775549|-2\n");

    test::RecordingCache second(std::make_shared<CleanerDatabase>(database));
    EXPECT_TRUE(duplicateCategory(files, context, nullptr, cancel, &second, 2));
    EXPECT_EQ(second.reads, 1);
    EXPECT_EQ(second.writes, 0);
}

}  // namespace
}  // namespace kiv
