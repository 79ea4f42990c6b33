/*
 * Checks how duplicateCategory turns a list of found files into sets of identical ones: which
 * files end up together, how sets and their copies are ordered, what texts they carry, and what
 * happens when files vanish, the cache fails or the scan is stopped. Tests on the fixture write
 * real files into a temporary directory, record them as FoundFile, run the stage and compare what
 * it returns. Where a test alters the disk, it does so after recording, because the stage is then
 * working from a stale list. One test without the fixture passes hand-made items to
 * sortOldestFirst and needs no disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CleanerCore/Bytes.h"
#include "CleanerCore/Cancelled.h"
#include "ClutterEngine/Duplicates.h"
#include "FileSystemKit/FileFacts.h"
#include "Fixtures.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::PathSets;

// Members are initialised in declaration order and build on each other: home is taken from dir,
// and context from home, so dir has to stay first. GoogleTest makes a new fixture for each test,
// so reports gathers what record receives over the runs of one test; a test that counts reports
// should run the stage once.
class DuplicateStage : public ::testing::Test {
protected:
    test::TempDir dir{"kiv-dups"};
    std::string home = dir.path();
    ScanContext context = test::contextFor(home);
    CancellationFlag cancel;
    std::vector<ScanProgress> reports;
    ProgressCallback record = [this](const ScanProgress& p) { reports.push_back(p); };

    // Records the files as they are on disk now and scans them straight away, in the order given,
    // which stands for the order of the walk. A test that needs to change a file or its record
    // between the two steps has to call duplicateCategory itself.
    std::optional<ScanCategory> run(const std::vector<std::string>& paths, HashCaching* cache = nullptr,
                                    int jobs = 4) {
        std::vector<FoundFile> files;
        for (const auto& p : paths) files.push_back(test::foundFile(p));
        return duplicateCategory(files, context, record, cancel, cache, jobs);
    }
    // Copies are made by repeating size and seed under another name; another seed at the same size
    // gives files that share only their size.
    std::string file(const std::string& name, std::int64_t bytes, unsigned seed) {
        return test::randomFile(dir / name, bytes, seed);
    }
};

TEST_F(DuplicateStage, FindsNothingWithoutASharedSizeAndTouchesNoCache) {
    test::RecordingCache cache;
    EXPECT_EQ(run({}, &cache), std::nullopt);
    // The seed is the same but the sizes are 10, 11 and 12, so no file has a partner to be
    // compared with.
    EXPECT_EQ(run({file("a", 10, 1), file("b", 11, 1), file("c", 12, 1)}, &cache), std::nullopt);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(cache.reads + cache.writes, 0);
}

// Which pairs the digests call equal around the sizes the partial digest covers whole.
TEST_F(DuplicateStage, ComparesByPartialDigestAloneOnlyWhereItCoversEveryByte) {
    struct Case {
        std::int64_t size;
        std::int64_t changedAt;  // -1: identical copies
        bool aSet;
        // Judged by the stored cache entries: a full digest is present there only if the partial
        // one could not settle the pair.
        bool fullRead;
    };
    // 131'072 is twice 65'536, so the first and last 64 KiB meet and leave nothing out. At 131'073
    // they cover bytes 0 to 65'535 and 65'537 to 131'072, so a change at 65'536 hits the one byte
    // the partial digest misses. There, and in the 10'000'000 row, only the full digest tells the
    // files apart.
    for (Case c : {Case{100'000, -1, true, false}, Case{131'072, -1, true, false}, Case{131'073, -1, true, true},
                   Case{131'073, 65'536, false, true}, Case{10'000'000, 5'000'000, false, true}}) {
        SCOPED_TRACE(std::to_string(c.size) + " changed at " + std::to_string(c.changedAt));
        // The name holds both size and offset because 131'073 appears in two rows and the rows
        // share one directory.
        const std::string a = file("a" + std::to_string(c.size) + std::to_string(c.changedAt), c.size, 9);
        std::string bytes = test::readFile(a);
        // XOR with a nonzero value is sure to change the byte, whatever the random data put there.
        if (c.changedAt >= 0) bytes[static_cast<size_t>(c.changedAt)] ^= 0x5a;
        const std::string b = test::writeFile(a + ".copy", bytes);
        test::RecordingCache cache;
        auto category = run({a, b}, &cache);
        EXPECT_EQ(category.has_value(), c.aSet);
        // Has to end the test on a mismatch, since the comparison further down steps from the
        // first entry to the second.
        ASSERT_EQ(cache.stored.size(), 2u);
        for (const auto& [key, entry] : cache.stored) {
            EXPECT_TRUE(entry.partial);
            EXPECT_EQ(entry.full.has_value(), c.fullRead);
        }
        // Equal partial digests prove that the changed byte was out of their reach, so it was the
        // full digests that kept the pair from becoming a set.
        if (c.changedAt >= 0 && c.fullRead) {
            const auto& entries = cache.stored;
            EXPECT_EQ(entries.begin()->second.partial, std::next(entries.begin())->second.partial);
        }
    }
}

TEST_F(DuplicateStage, BuildsGroupsOldestFirstWithTheirTexts) {
    const std::string older = test::writeFile(dir / "Documents/Reports/q1.pdf", std::string(100'000, 'x'));
    const std::string newer = test::writeFile(dir / "Desktop/q1 copy.pdf", std::string(100'000, 'x'));
    test::setModified(older, dateFromSeconds(1'600'000'000));
    test::setModified(newer, dateFromSeconds(1'700'000'000));
    // The newer file goes in first, so the older one can lead the group only through its
    // modification date, not through its place in the input.
    auto category = run({newer, older});
    ASSERT_TRUE(category);
    EXPECT_EQ(category->id, "duplicates");
    EXPECT_EQ(category->title, "Duplicates");
    EXPECT_EQ(category->symbol, "doc.on.doc");
    EXPECT_EQ(category->explanation,
              "Files with exactly the same contents. Keep one of each set; the oldest copy is listed first.");
    EXPECT_FALSE(category->lock || category->section);
    ASSERT_EQ(category->groups.size(), 1u);
    const ScanGroup& g = category->groups[0];
    // The set takes its id and title from its oldest copy, hence q1.pdf and not "q1 copy.pdf".
    EXPECT_EQ(g.id, "dup." + older);
    EXPECT_EQ(g.title, "q1.pdf");
    EXPECT_EQ(g.subtitle, "2 copies, " + Bytes::string(100'000) + " each");
    ASSERT_EQ(g.items.size(), 2u);
    const ScanItem& first = g.items[0];
    EXPECT_EQ(first.path, older);
    EXPECT_EQ(first.id, "files.duplicates|" + older);
    EXPECT_EQ(first.title, "q1.pdf");
    EXPECT_EQ(first.subtitle, "~/Documents/Reports");
    EXPECT_EQ(first.anchor, dir / "Documents/Reports");
    EXPECT_EQ(first.reason, "Has exactly the same contents as the other files in this set. It goes to the Trash.");
    EXPECT_EQ(first.bytes, 100'000);
    EXPECT_EQ(first.modified, dateFromSeconds(1'600'000'000));
    EXPECT_EQ(first.identity, FileFacts::identity(older));
    EXPECT_EQ(g.items[1].subtitle, "~/Desktop");
    for (const ScanItem& item : g.items) {
        EXPECT_EQ(item.safety, SafetyLevel::review);
        EXPECT_EQ(item.method, RemovalMethod::trash);
        EXPECT_EQ(item.privilege, Privilege::user);
        EXPECT_EQ(item.flags, ItemFlags{ItemFlags::strictIdentity});
        EXPECT_FALSE(item.lastOpened || item.iconPath);
    }

    // The stage's reports: the same-size count, then the fraction after each size group.
    ASSERT_EQ(reports.size(), 2u);
    // The two files share one size and so make one size group: an opening report without a
    // fraction, then a closing one at 1.0. The test that stops the scan relies on this difference
    // to count finished groups.
    EXPECT_EQ(reports[0], (ScanProgress{"Comparing files", "2 files have the same size as another", std::nullopt, 2, 0}));
    EXPECT_EQ(reports[1], (ScanProgress{"Comparing files", std::nullopt, 1.0, 1, 0}));
}

TEST(DuplicateOrder, UndatedCopiesComeFirstAndEqualDatesGoByPath) {
    // Leaves modified unset when no date is passed, which is what makes an item undated.
    auto item = [](const char* path, std::optional<double> modified) {
        ScanItem i;
        i.path = path;
        if (modified) i.modified = dateFromSeconds(*modified);
        return i;
    };
    // The same copies in two orders, as two walks may leave them.
    for (std::vector<ScanItem> items :
         {std::vector<ScanItem>{item("/c", 20), item("/a", 10), item("/u1", std::nullopt), item("/b", 10),
                                item("/u2", std::nullopt)},
          std::vector<ScanItem>{item("/u2", std::nullopt), item("/b", 10), item("/c", 20), item("/u1", std::nullopt),
                                item("/a", 10)}}) {
        duplicates::sortOldestFirst(items);
        std::vector<std::string> order;
        for (const auto& i : items) order.push_back(i.path);
        // The date decides before the path: /a and /b tie at 10 and fall back to their paths, /c
        // follows with 20, and the two undated items lead, ordered by path between themselves.
        EXPECT_EQ(order, (std::vector<std::string>{"/u1", "/u2", "/a", "/b", "/c"}));
    }
}

TEST_F(DuplicateStage, LeavesOutWhatVanishedOrIsIgnoredAndSortsByWhatASetFrees) {
    // Vanished after the walk: a pair loses its set, a triple keeps two.
    const std::string p1 = file("pair/1", 4000, 1), p2 = file("pair/2", 4000, 1);
    const std::string t1 = file("triple/1", 5000, 2), t2 = file("triple/2", 5000, 2), t3 = file("triple/3", 5000, 2);
    std::vector<FoundFile> files;
    // Recorded while all five files exist; the unlinks must come after this, so that the list
    // names two files that are gone. p1 is then left without a partner, while t1 and t2 still
    // match.
    for (const auto& p : {p1, p2, t1, t2, t3}) files.push_back(test::foundFile(p));
    ASSERT_EQ(::unlink(p2.c_str()), 0);
    ASSERT_EQ(::unlink(t3.c_str()), 0);
    EXPECT_EQ(test::pathSets(duplicateCategory(files, context, nullptr, cancel, nullptr, 2)), (PathSets{{t1, t2}}));

    // All copies but one ignored: no group.
    const std::string i1 = file("keep/1", 6000, 3), i2 = file("ignored/2", 6000, 3), i3 = file("ignored/3", 6000, 3);
    // The rule names the directory, yet covers i2 and i3 inside it. That leaves i1 alone, and one
    // file makes no set.
    context.ignoreRules.push_back(IgnoreRule{std::nullopt, IgnoreRule::Kind::path, dir / "ignored", "", Date{}});
    EXPECT_EQ(run({i1, i2, i3}), std::nullopt);
    context.ignoreRules.clear();

    // Clones that hold little of their own space say so and come after a set that frees more.
    const std::string s1 = file("shared/1", 900'000, 4), s2 = file("shared/2", 900'000, 4);
    const std::string o1 = file("own/1", 200'000, 5), o2 = file("own/2", 200'000, 5);
    files.clear();
    for (const auto& p : {s1, s2, o1, o2}) files.push_back(test::foundFile(p));
    // 449'999 is one below half of 900'000, enough to switch the reason text, yet more than the
    // 200'000 that an "own" copy frees, so the shared set still comes first. Text and order are
    // decided separately.
    files[0].honest = files[1].honest = 449'999;  // just under half
    auto category = duplicateCategory(files, context, nullptr, cancel, nullptr, 2);
    ASSERT_TRUE(category);
    ASSERT_EQ(category->groups.size(), 2u);
    EXPECT_EQ(category->groups[0].items[0].path.substr(0, (dir / "shared").size()), dir / "shared");
    EXPECT_EQ(category->groups[0].items[0].reason,
              "A copy that shares its space with the others, so removing it frees little. It goes to the Trash.");
    // Now a shared copy frees 10 bytes against 200'000 for the other set, so the order flips. Only
    // the records are edited; the files on disk stay as they were.
    files[0].honest = files[1].honest = 10;
    category = duplicateCategory(files, context, nullptr, cancel, nullptr, 2);
    ASSERT_TRUE(category);
    const ScanGroup& last = category->groups[1];
    EXPECT_EQ(last.items[0].bytes, 10);
    EXPECT_EQ(last.items[0].reason,
              "A copy that shares its space with the others, so removing it frees little. It goes to the Trash.");
    EXPECT_EQ(category->groups[0].items[0].reason,
              "Has exactly the same contents as the other files in this set. It goes to the Trash.");
}

TEST_F(DuplicateStage, SetsThatFreeAsMuchGoByTheirIdsWhereverTheyFirstDiffer) {
    // Names past the home folder that agree on their first 8 or 16 bytes, one a prefix of another;
    // every set frees the same, so only the ids order them.
    const std::vector<std::string> names = {"a/b/c/d/e/f/g/h/2", "abcdefgh-2", "a/b/c/d/e/f/g/h/1", "abcdefg",
                                            "abcdefgh-1", "abcdefgh-1x", "b", "abcdefghijklmnopq", "abcdefghijklmnop"};
    test::TempDir outside{"kiv-dups-outside"};
    for (const bool oneOutside : {false, true}) {
        std::vector<std::string> paths;
        // Both copies of a name get one seed, and the increment after the second gives the next
        // name other contents. The files are all 3000 bytes long, so the seeds alone keep the nine
        // sets apart.
        unsigned seed = oneOutside ? 100 : 10;
        for (const std::string& name : names) {
            const std::string first = file((oneOutside ? "o/" : "") + name, 3000, seed);
            paths.push_back(first);
            paths.push_back(test::randomFile(first + "~copy", 3000, seed++));
        }
        // The loop leaves a seed that no name has used, so x and y form a tenth set, whose id does
        // not begin with the home path as the others do.
        if (oneOutside) {
            paths.push_back(test::randomFile(outside / "x", 3000, seed));
            paths.push_back(test::randomFile(outside / "y", 3000, seed));
        }
        auto category = run(paths);
        ASSERT_TRUE(category);
        std::vector<std::string> ids, sorted;
        for (const ScanGroup& g : category->groups) ids.push_back(g.id);
        sorted = ids;
        // Plain string order over the whole ids is the expected result, since no set here frees
        // more than another.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(ids.size(), names.size() + (oneOutside ? 1 : 0));
        EXPECT_EQ(ids, sorted) << "one set outside the home: " << oneOutside;
    }
}

TEST_F(DuplicateStage, ManySetsComeInOneOrderHoweverTheWorkIsShared) {
    // Enough sets for the groups to be built and put in order in many parts at once: three sizes
    // that free three amounts, pairs and triples, so that most sets tie with hundreds of others.
    const std::int64_t sizes[] = {100, 5000, 9000};
    std::vector<std::string> paths;
    // Every fifth set is a triple, which gives 320 triples and 1280 pairs, 3520 files in 40
    // directories. The copies of a set share the seed 1000 + i, so sets of equal size still differ
    // in contents.
    for (unsigned i = 0; i < 1600; ++i) {
        const std::string name = "m/" + std::to_string(i % 40) + "/s" + std::to_string(i) + "-";
        for (int c = 0; c < (i % 5 == 0 ? 3 : 2); ++c) paths.push_back(file(name + std::to_string(c), sizes[i % 3], 1000 + i));
    }
    std::vector<std::vector<std::string>> orders;
    for (int jobs : {1, 4, 16}) {
        auto category = run(paths, nullptr, jobs);
        ASSERT_TRUE(category);
        ASSERT_EQ(category->groups.size(), 1600u) << jobs;
        std::vector<std::pair<std::int64_t, std::string>> expected;
        std::vector<std::string> ids;
        for (const ScanGroup& g : category->groups) {
            std::int64_t freed = 0;
            // Starts at 1 because one copy is kept: a pair frees one copy's bytes, a triple two.
            for (size_t i = 1; i < g.items.size(); ++i) freed += g.items[i].bytes;
            // Negated so that an ascending sort puts the largest amount first while equal amounts
            // still go by ascending id.
            expected.emplace_back(-freed, g.id);
            ids.push_back(g.id);
        }
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> expectedIDs;
        for (const auto& e : expected) expectedIDs.push_back(e.second);
        EXPECT_EQ(ids, expectedIDs) << jobs << " jobs";
        orders.push_back(std::move(ids));
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(orders[0], orders[2]);
}

TEST_F(DuplicateStage, AFileSwappedForAFifoAfterTheWalkEndsTheScanAndAStopEndsItAtOnce) {
    const std::string a = file("a", 200'000, 1), b = file("b", 200'000, 1), c = file("c", 200'000, 1);
    std::vector<FoundFile> files;
    // The records describe c as a regular file, and the swap comes afterwards. Opening a FIFO for
    // reading normally waits until a writer appears, so a stage that trusted its record could hang
    // here.
    for (const auto& p : {a, b, c}) files.push_back(test::foundFile(p));
    ASSERT_EQ(::unlink(c.c_str()), 0);
    ASSERT_EQ(::mkfifo(c.c_str(), 0600), 0);
    bool blocked = test::releasedAFifoReader(c, [&] {
        EXPECT_EQ(test::pathSets(duplicateCategory(files, context, nullptr, cancel, nullptr, 2)), (PathSets{{a, b}}));
    });
    EXPECT_FALSE(blocked) << "the scan waited on the FIFO";

    CancellationFlag stopped;
    // Raised before the call, so the stage has to throw although a and b would still form a set.
    stopped.cancel();
    blocked = test::releasedAFifoReader(
        c, [&] { EXPECT_THROW(duplicateCategory(files, context, nullptr, stopped, nullptr, 2), Cancelled); });
    EXPECT_FALSE(blocked) << "the stopped scan waited on the FIFO";
}

TEST_F(DuplicateStage, TakesOneHardLinkOfAFileTheFirstByPath) {
    const std::string a = file("a", 3000, 1);
    ASSERT_EQ(::link(a.c_str(), (dir / "a2").c_str()), 0);
    ASSERT_EQ(::link(a.c_str(), (dir / "a3").c_str()), 0);
    // Three names of one file are not copies: removing one of them would free nothing.
    EXPECT_EQ(run({a, dir / "a2", dir / "a3"}), std::nullopt);
    // With a real copy present, the linked file is represented once, by a, the first of its three
    // paths, even where a comes last in the input.
    const std::string copy = file("copy", 3000, 1);
    // Whichever link the walk meets first.
    for (const auto& order : {std::vector<std::string>{dir / "a2", a, copy, dir / "a3"},
                              std::vector<std::string>{dir / "a3", copy, dir / "a2", a}})
        EXPECT_EQ(test::pathSets(run(order)), (PathSets{{a, copy}}));
}

TEST_F(DuplicateStage, CacheFailuresNeitherStopNorChangeTheResult) {
    const std::string a = file("a", 200'000, 1), b = file("b", 200'000, 1);
    for (bool failReads : {false, true}) {
        for (bool failWrites : {false, true}) {
            test::RecordingCache cache;
            cache.failReads = failReads;
            cache.failWrites = failWrites;
            auto category = run({a, b}, &cache);
            EXPECT_EQ(test::pathSets(category), (PathSets{{a, b}}));
            // One read and one write in each of the four combinations: a failed read does not keep
            // the stage from storing its results, and a failed call is not tried again.
            EXPECT_EQ(cache.reads, 1);
            EXPECT_EQ(cache.writes, 1);
        }
    }
}

TEST_F(DuplicateStage, AStopDuringAnySizeGroupThrowsAndWritesNoCache) {
    const std::string a = file("a", 300'000, 1), b = file("b", 300'000, 1);
    const std::string c = file("c", 400'000, 2), d = file("d", 400'000, 2);
    // The report closing the first size group, then the one closing the last: a flag raised
    // there has no further group to notice it.
    for (int stopAt : {1, 2}) {
        SCOPED_TRACE(stopAt);
        CancellationFlag flag;
        int groupsDone = 0;
        ProgressCallback stop = [&](const ScanProgress& p) {
            // The opening report has no fraction, so only the reports that close a size group are
            // counted.
            if (p.fraction && ++groupsDone == stopAt) flag.cancel();
        };
        test::RecordingCache cache;
        std::vector<FoundFile> files;
        for (const auto& p : {a, b, c, d}) files.push_back(test::foundFile(p));
        EXPECT_THROW(duplicateCategory(files, context, stop, flag, &cache, 2), Cancelled);
        // No further group is reported once the flag is up. The cache was read before the stop,
        // but the throw comes ahead of the write, even when the last group had already closed.
        EXPECT_EQ(groupsDone, stopAt);
        EXPECT_EQ(cache.reads, 1);
        EXPECT_EQ(cache.writes, 0);
    }
}

}  // namespace
}  // namespace kiv
