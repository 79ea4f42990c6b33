// The walker against real trees: what `find -xdev` sees, at every thread count, again and again;
// cancellation from inside and outside; unreadable folders as an ordinary user; mount points in a
// private mount namespace; and the hard-link ledger.
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/HardLinkLedger.h"
#include "FileSystemKit/Walker.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;

// The third argument is mount crossing, off here, and the last is the skip list, empty here; tests
// that need either build their own options.
WalkOptions plain(int threads) { return WalkOptions(threads, false, false, {}); }

// Descends everywhere, recording what it saw; the context of a folder is its depth.
class Recorder : public WalkVisitor {
public:
    // Called on the walker's threads outside the recorder's lock, so calls can overlap and the
    // function has to guard whatever it shares.
    std::function<WalkAnswer(const DirectoryListing&)> answer;  // default: every subfolder

    WalkAnswer visit(const DirectoryListing& l) override {
        // Raised on entry and lowered on the way out; a count of 0 after the walk shows that no
        // visit is still running.
        inside_.fetch_add(1);
        char kernelName[32] = {};
        pthread_getname_np(pthread_self(), kernelName, sizeof kernelName);
        {
            // The lock covers the recording alone. The pause and the answer below run without it,
            // so one slow or blocked visitor does not hold up the others.
            std::lock_guard<std::mutex> g(m);
            visited.push_back(l.path);
            contexts[l.path] = l.context;
            depths[l.path] = l.depth;
            for (const RawEntry& e : l.files) files.push_back(joinPath(l.path, e.name));
            for (const RawEntry& e : l.directories)
                if (e.type != EntryType::directory) wrongType = true;
            for (const RawEntry& e : l.files)
                if (e.type == EntryType::directory) wrongType = true;
            // A thread has two names, the walker's own and the one the kernel shows; both are kept
            // so that a test can match them up.
            threadNames.insert(FileWalker::currentThreadName());
            kernelNames.insert(kernelName);
            threadIDs.insert(std::this_thread::get_id());
        }
        // Some folders take a little longer, so that workers overtake one another.
        if (std::hash<std::string>{}(l.path) % 7 == 0) std::this_thread::sleep_for(100us);
        WalkAnswer a;
        if (answer) {
            a = answer(l);
        } else {
            // With a root context of 0 this makes the context equal to the depth, so a context
            // handed to the wrong folder shows up.
            a.assign(l.directories.size(), l.context + 1);
        }
        inside_.fetch_sub(1);
        return a;
    }

    void unreadable(const std::string& path, std::int64_t context, std::int32_t error) override {
        std::lock_guard<std::mutex> g(m);
        failures.emplace_back(path, context, error);
    }

    int inside() const { return inside_.load(); }

    // Guards the records below while the walk runs. Tests read them without it once the walk has
    // returned.
    std::mutex m;
    // A list and not a set, so that a second visit to the same folder leaves a trace.
    std::vector<std::string> visited;
    std::vector<std::string> files;
    std::map<std::string, std::int64_t> contexts;
    std::map<std::string, std::int64_t> depths;
    std::vector<std::tuple<std::string, std::int64_t, std::int32_t>> failures;
    std::set<std::string> threadNames;
    std::set<std::string> kernelNames;
    std::set<std::thread::id> threadIDs;
    bool wrongType = false;

private:
    // Changed outside the lock, hence atomic.
    std::atomic<int> inside_{0};
};

// A hung walk cannot be cleaned up after: the watchdog ends the whole test program instead.
WalkStats guardedWalk(const std::vector<WalkRoot>& roots, const WalkOptions& options, WalkVisitor& visitor,
                      CancellationFlag& cancel, std::chrono::seconds limit = 30s) {
    // The walk gets its own thread so that this one can keep time. The future's destructor would
    // wait for that thread, so after a timeout there is no way to return and leave it behind.
    auto result = std::async(std::launch::async, [&] { return FileWalker::walk(roots, options, visitor, cancel); });
    if (result.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: walk did not finish within %lld s\n", static_cast<long long>(limit.count()));
        std::abort();
    }
    // Also passes on an exception thrown by the walk.
    return result.get();
}

// Reads the output of find -print0, where a NUL ends each name, so names with spaces or bytes that
// are not UTF-8 come through whole. "a\0b\0" gives a and b; text after the last NUL is dropped.
std::set<std::string> splitNul(const std::string& text) {
    std::set<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            out.insert(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// A random tree of folders, files, links to folders (never followed), dangling links, pipes,
// hard links and names that are not valid UTF-8.
void makeRandomTree(const std::string& root, unsigned seed, int folders) {
    // The seed fixes the draws, so a failing tree can be built again.
    std::mt19937 rng(seed);
    std::vector<std::string> dirs{root};
    // The parent is one of the 13 newest folders, fewer while the list is short: the draw runs
    // from 0 to 12 steps back from the end.
    for (int i = 0; i < folders; ++i) {
        // Prefer recent folders so the tree gets deep as well as wide.
        std::size_t pick = dirs.size() - 1 - std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(dirs.size() - 1, 12))(rng);
        // The index keeps names unique. Index 5 gets bytes that are not UTF-8, index 3 gets a name
        // with spaces, and index 4 is plain "d4".
        std::string name = (i % 37 == 5) ? "bad\xff\xfe" + std::to_string(i) : (i % 23 == 3) ? "with space " + std::to_string(i) : "d" + std::to_string(i);
        std::string dir = dirs[pick] + "/" + name;
        test::makeDirs(dir);
        dirs.push_back(dir);
    }
    // Shared by files and hard links across the whole tree, so no two of them get the same number.
    int n = 0;
    for (const std::string& dir : dirs) {
        int files = std::uniform_int_distribution<int>(0, 5)(rng);
        for (int f = 0; f < files; ++f) test::writeFile(dir + "/f" + std::to_string(n++), "x");
        // Four draws in ten add a special entry. The link to ".." would send a walker that follows
        // links round in circles.
        switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
            case 0: ::symlink("..", (dir + "/up").c_str()); break;
            case 1: ::symlink("/nowhere/at/all", (dir + "/dangling").c_str()); break;
            case 2: ::mkfifo((dir + "/pipe").c_str(), 0644); break;
            case 3: ::link((root + "/f0").c_str(), (dir + "/hard" + std::to_string(n++)).c_str()); break;
            default: break;
        }
    }
    // The root ends up with f0 even when it drew no files of its own.
    test::writeFile(root + "/f0", "x");
}

TEST(FileWalker, MatchesAnIndependentWalkAtEveryThreadCountAgainAndAgain) {
    // The seeds give trees of 160, 200 and 240 folders below the root.
    for (unsigned seed : {1u, 2u, 3u}) {
        test::TempDir dir("kiv-walk");
        std::string root = dir / "tree";
        test::makeDirs(root);
        makeRandomTree(root, seed, 120 + 40 * static_cast<int>(seed));
        // The expected sets come from find, which shares no code with the walker. Its -xdev
        // matches a walk that does not cross mount points.
        std::set<std::string> expectedDirs =
            splitNul(test::shell("find " + test::quote(root) + " -xdev -type d -print0").out);
        // Whatever is not a folder counts as a file here: links, pipes and dangling links
        // included, as in the walker's own count.
        std::set<std::string> expectedFiles =
            splitNul(test::shell("find " + test::quote(root) + " -xdev -mindepth 1 ! -type d -print0").out);
        // Stops if find failed or the tree came out too small to put several workers to use.
        ASSERT_GT(expectedDirs.size(), 100u);
        ASSERT_GT(expectedFiles.size(), 200u);

        // A mistake in the order of threads may show only now and then, so each thread count gets
        // four rounds, each with a new recorder and flag.
        for (int threads = 1; threads <= 15; ++threads) {
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", threads " + std::to_string(threads) + ", round " +
                             std::to_string(round));
                Recorder r;
                CancellationFlag cancel;
                WalkStats stats = guardedWalk({{root, 0}}, plain(threads), r, cancel);
                // Every visitor call has returned by the time the walk does.
                EXPECT_EQ(r.inside(), 0);
                // Turning the list into a set drops repeats, so a difference in size means a
                // double visit even where the set itself is right.
                std::set<std::string> visited(r.visited.begin(), r.visited.end());
                EXPECT_EQ(visited.size(), r.visited.size()) << "a folder was visited twice";
                EXPECT_EQ(visited, expectedDirs);
                std::set<std::string> files(r.files.begin(), r.files.end());
                EXPECT_EQ(files.size(), r.files.size());
                EXPECT_EQ(files, expectedFiles);
                EXPECT_EQ(stats.directories, static_cast<std::int64_t>(expectedDirs.size()));
                EXPECT_EQ(stats.files, static_cast<std::int64_t>(expectedFiles.size()));
                EXPECT_EQ(stats.unreadable, 0);
                EXPECT_FALSE(stats.cancelled);
                EXPECT_GT(stats.seconds, 0.0);
                EXPECT_FALSE(r.wrongType);
                EXPECT_TRUE(r.failures.empty());
                // Fewer threads than asked for may turn up, as a worker can find the work gone
                // before it visits anything.
                EXPECT_LE(r.threadIDs.size(), static_cast<std::size_t>(threads));
                for (const auto& [path, depth] : r.depths) {
                    // The depth is the number of slashes after the root: root/d1/d4 has two.
                    // Slashes in the root's own path are left out by starting past it.
                    auto below = std::count(path.begin() + static_cast<std::ptrdiff_t>(root.size()), path.end(), '/');
                    ASSERT_EQ(depth, below) << path;
                    // The recorder answers with the parent's context plus one, so this holds only
                    // if each answer reached the right subfolder.
                    ASSERT_EQ(r.contexts[path], depth) << path;
                }
                // One broken round is enough; going on would repeat the same failure for the
                // remaining thread counts.
                if (HasFailure()) return;
            }
        }
    }
}

// Names of a folder in the order the system lists them, split as the walker splits them.
struct Listed {
    // Kept as lists, so that the comparison covers the order of names as well as the names.
    std::vector<std::string> files, directories;
    bool operator==(const Listed&) const = default;
};

Listed listedByTheSystem(const std::string& folder) {
    Listed out;
    // A folder that cannot be opened comes back as an empty listing, without failing the test
    // here.
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // Looked up from the open folder and without following, so a link to a folder is listed
        // among the files. An entry that vanished since readdir is left out.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        (S_ISDIR(st.st_mode) ? out.directories : out.files).push_back(name);
    }
    ::closedir(d);
    return out;
}

// A flat folder of `count` entries: mostly files, a subfolder (with a file in it) every 997th, a
// link to a folder every 1009th; long and short names mixed.
void makeHugeFolder(const std::string& folder, int count) {
    test::makeDirs(folder);
    for (int i = 0; i < count; ++i) {
        // Two names in three are long, so entries take up different amounts of room in the
        // system's listing.
        std::string name = (i % 3 ? "entry-with-a-longer-name-" : "e") + std::to_string(i);
        std::string path = folder + "/" + name;
        // Entry 0 qualifies too, since 0 % 997 is 0, so 50000 entries hold 51 subfolders: 0, 997
        // and so on to 49850. This is tested before 1009, so entry 0 becomes a folder and not a
        // link.
        if (i % 997 == 0) {
            test::writeFile(path + "/inside", "x");
        } else if (i % 1009 == 0) {
            ::symlink("..", path.c_str());
        } else {
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            // A failed ASSERT leaves only this helper; the calling test goes on and has to notice
            // the short folder itself.
            ASSERT_GE(fd, 0) << path;
            ::close(fd);
        }
    }
}

// Keeps every listing whole, to hold it against the system's own listing.
class ListingRecorder : public WalkVisitor {
public:
    // Runs on the walker's threads before the lock below is taken, so calls for different folders
    // can overlap.
    std::function<void(const DirectoryListing&)> also;

    WalkAnswer visit(const DirectoryListing& l) override {
        // Collected before locking, so that copying tens of thousands of names does not make other
        // workers wait.
        Listed got;
        bool wrongType = false;
        for (const RawEntry& e : l.files) {
            got.files.push_back(e.name);
            wrongType |= e.type == EntryType::directory;
        }
        for (const RawEntry& e : l.directories) {
            got.directories.push_back(e.name);
            wrongType |= e.type != EntryType::directory;
        }
        if (also) also(l);
        std::lock_guard<std::mutex> g(m);
        // The listing of a second visit would replace the first without a trace, so visits are
        // counted separately.
        ++visits[l.path];
        listings[l.path] = std::move(got);
        wrongTypes |= wrongType;
        // A value for each subfolder means that the walk goes down everywhere; the context itself
        // is not used.
        return WalkAnswer(l.directories.size(), 0);
    }
    void unreadable(const std::string& path, std::int64_t, std::int32_t error) override {
        std::lock_guard<std::mutex> g(m);
        failures.emplace_back(path, error);
    }

    std::mutex m;
    std::map<std::string, Listed> listings;
    std::map<std::string, int> visits;
    std::vector<std::pair<std::string, std::int32_t>> failures;
    bool wrongTypes = false;
};

TEST(FileWalker, ListsHugeFoldersWholeAndInTheSystemsOrderAtEveryThreadCount) {
    test::TempDir dir("kiv-walk");
    std::string root = dir / "tree";
    makeRandomTree(root, 5, 40);
    for (int i = 0; i < 3; ++i) makeHugeFolder(root + "/huge" + std::to_string(i), 50000);
    // d3 is new here: the random tree calls the folder with index 3 "with space 3". It therefore
    // holds the medium folder and nothing else.
    makeHugeFolder(root + "/d3/medium", 6000);
    // Read once before the walks; nothing changes the tree afterwards, so the system's order has
    // to hold for each round.
    std::map<std::string, Listed> expected;
    for (const std::string& folder : splitNul(test::shell("find " + test::quote(root) + " -xdev -type d -print0").out))
        expected[folder] = listedByTheSystem(folder);
    // Shows that the reference listing is complete before the walker is measured against it.
    ASSERT_EQ(expected[root + "/huge0"].files.size() + expected[root + "/huge0"].directories.size(), 50000u);

    for (int threads = 1; threads <= 15; ++threads) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", round " + std::to_string(round));
            ListingRecorder r;
            CancellationFlag cancel;
            WalkStats stats = guardedWalk({{root, 0}}, plain(threads), r, cancel, 120s);
            EXPECT_FALSE(r.wrongTypes);
            EXPECT_TRUE(r.failures.empty());
            for (const auto& [path, count] : r.visits) ASSERT_EQ(count, 1) << path;
            // Has to come before the comparison: operator[] below adds an empty listing for a
            // folder that was not visited, which would match a folder that is really empty.
            ASSERT_EQ(r.listings.size(), expected.size());
            for (const auto& [path, listed] : expected) ASSERT_TRUE(r.listings[path] == listed) << path;
            std::int64_t files = 0;
            // The walker's file count covers the whole tree, so the expected one is the sum over
            // its folders.
            for (const auto& [path, listed] : expected) files += static_cast<std::int64_t>(listed.files.size());
            EXPECT_EQ(stats.directories, static_cast<std::int64_t>(expected.size()));
            EXPECT_EQ(stats.files, files);
        }
    }
}

TEST(FileWalker, ACancelDuringAHugeFolderStillDeliversItWholeAndOnce) {
    test::TempDir dir("kiv-walk");
    makeHugeFolder(dir / "huge", 50000);
    // A chain of small folders beside it, whose visits land while the huge one is being read.
    std::string chain = dir / "chain";
    // Each folder holds only the next, so the chain is read one level after another however many
    // workers there are, which spreads its visits over time.
    for (int i = 0; i < 60; ++i) chain += "/c" + std::to_string(i);
    test::makeDirs(chain);
    const Listed whole = listedByTheSystem(dir / "huge");

    int deliveredWhileCancelled = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // From 2 to 8 workers, so that one can go down the chain while others are busy with the
        // huge folder.
        const int threads = 2 + round % 7;
        // Runs from 1 to 47, so the cancel comes a little later in each round and falls at
        // different points in the reading of the huge folder.
        const std::int64_t stopAt = 1 + round * 2;  // depth in the chain at which to cancel
        CancellationFlag cancel;
        ListingRecorder r;
        // Written on a worker and read here after the walk.
        std::atomic<bool> cancelledBeforeHuge{false};
        r.also = [&](const DirectoryListing& l) {
            // Notes whether the flag was already up when the huge listing was handed over. That is
            // the case under test: reading started before the cancel and ended after it.
            if (l.path == dir / "huge") {
                cancelledBeforeHuge = cancel.isCancelled();
            } else if (l.depth == stopAt) {
                cancel.cancel();
            }
        };
        WalkStats stats = guardedWalk({{dir / "huge", 0}, {dir / "chain", 0}}, plain(threads), r, cancel, 120s);
        for (const auto& [path, count] : r.visits) ASSERT_EQ(count, 1) << path;
        // A folder that was counted but not delivered, or delivered but not counted, makes these
        // differ.
        EXPECT_EQ(stats.directories, static_cast<std::int64_t>(r.visits.size()));
        // A cancel may come before the huge folder is begun, and then no visit is right; a visit
        // with part of the listing is not.
        if (r.visits.count(dir / "huge")) {
            EXPECT_TRUE(r.listings[dir / "huge"] == whole);
            if (cancelledBeforeHuge) ++deliveredWhileCancelled;
        }
        // The chain is 60 levels deep and the latest stopping depth is 47, so a walk cannot finish
        // the chain without raising the flag.
        EXPECT_TRUE(stats.cancelled);
    }
    // Not a check of timing: only that the rounds did reach the case they are for.
    if (deliveredWhileCancelled == 0) std::fprintf(stderr, "note: no cancel landed during the huge folder\n");
}

TEST(FileWalker, AHugeFolderChangingDuringTheWalkListsEachEntryOnceAsItWasExamined) {
    test::TempDir dir("kiv-walk");
    const std::string huge = dir / "huge";
    makeHugeFolder(huge, 20000);
    // Names the churn turns from file to folder and back, or removes and makes again, while the
    // huge folder is read and examined in ranges; the other names stay as they are.
    std::vector<std::string> churned;
    // Takes 1, 38, 75 and so on, passing over the subfolders and links. The name is put together
    // exactly as in makeHugeFolder, and the two must stay alike or the churn would touch nothing.
    for (int i = 1; i < 20000; i += 37)
        if (i % 997 && i % 1009) churned.push_back(huge + "/" + (i % 3 ? "entry-with-a-longer-name-" : "e") + std::to_string(i));
    const Listed before = listedByTheSystem(huge);
    std::set<std::string> steady(before.files.begin(), before.files.end());
    steady.insert(before.directories.begin(), before.directories.end());
    // Cuts off the folder and its slash, since the listings hold bare names.
    for (const std::string& path : churned) steady.erase(path.substr(huge.size() + 1));

    std::atomic<bool> stop{false};
    std::thread churn([&] {
        for (unsigned turn = 0; !stop; ++turn) {
            // Even turns change the even positions and odd turns the odd ones, so half of the
            // names rest while the other half changes.
            for (std::size_t i = turn % 2; i < churned.size(); i += 2) {
                const char* path = churned[i].c_str();
                // unlink refuses a folder, so success means that the name was a file; otherwise
                // rmdir gets its try.
                if (::unlink(path) == 0) {
                    if (turn % 3 == 0) ::mkdir(path, 0755);
                } else if (::rmdir(path) == 0 && turn % 3 != 1) {
                    ::close(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                }
            }
        }
    });
    // Only EXPECT is used while the other thread runs. An ASSERT would return past the join, and
    // destroying a thread that is not joined ends the program.
    for (int round = 0; round < 12 && !::testing::Test::HasFailure(); ++round) {
        const int threads = 2 + round % 7;
        SCOPED_TRACE("threads " + std::to_string(threads) + ", round " + std::to_string(round));
        ListingRecorder r;
        CancellationFlag cancel;
        guardedWalk({{huge, 0}}, plain(threads), r, cancel, 120s);
        EXPECT_FALSE(r.wrongTypes);
        const Listed& got = r.listings[huge];
        std::set<std::string> names;
        // One set for both lists, so a name reported as a file and again as a folder is caught as
        // well.
        for (const auto* list : {&got.files, &got.directories})
            for (const std::string& name : *list) EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        // A name that the churn leaves alone has to be there, whatever happened around it.
        for (const std::string& name : steady) EXPECT_TRUE(names.count(name)) << "missing: " << name;
        // A churned name may be present or absent, depending on when the walk looked; one from
        // neither group was made up or cut short.
        for (const std::string& name : names)
            EXPECT_TRUE(steady.count(name) || std::find(churned.begin(), churned.end(), huge + "/" + name) != churned.end())
                << "unknown: " << name;
    }
    stop = true;
    churn.join();
}

TEST(FileWalker, AParentSwappedForALinkNeverLeadsTheWalkOutOfTheTree) {
    test::TempDir dir("kiv-walk");
    // Deep enough that pending parents overflow the shared set of open ones and the deepest
    // folders are opened from the root; a decoy of the same shape outside, marked in every folder.
    auto makeChain = [](const std::string& top, int depth, bool marked) {
        std::string path = top;
        for (int i = 0; i < depth; ++i) {
            // Each level adds one folder of the chain and three leaves, which gives the walker
            // several pending folders at each depth.
            path += "/d" + std::to_string(i);
            for (int leaf = 0; leaf < 3; ++leaf) test::makeDirs(path + "/leaf" + std::to_string(leaf));
            if (marked) test::writeFile(path + "/escaped", "x");
        }
    };
    const std::string root = dir / "tree";
    makeChain(root + "/a", 180, false);
    makeChain(dir / "decoy", 180, true);
    test::writeFile(root + "/a/own", "x");

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const std::string a = root + "/a", moved = root + "/a.moved";
        while (!stop.load()) {
            // Each state held a while, so that walks land in both.
            auto hold = [] {
                for (int i = 0; i < 200; ++i) std::this_thread::yield();
            };
            // The real folder moves aside and a link to the decoy takes its path, so a worker that
            // goes back to the path instead of an open parent arrives at the link.
            if (::rename(a.c_str(), moved.c_str()) != 0) continue;
            ::symlink((dir / "decoy").c_str(), a.c_str());
            swaps.fetch_add(1);
            hold();
            ::unlink(a.c_str());
            ::rename(moved.c_str(), a.c_str());
            hold();
        }
    });
    bool escaped = false;
    std::set<std::int32_t> errors;
    for (int round = 0; round < 40 && !escaped; ++round) {
        ListingRecorder r;
        // The marker files exist only in the decoy, so one such name in a listing proves that the
        // walk left the tree.
        r.also = [&](const DirectoryListing& l) {
            for (const RawEntry& e : l.files)
                if (e.name == "escaped") escaped = true;
        };
        CancellationFlag cancel;
        // From 1 to 8 workers. The swaps are not timed to the walks, so many rounds are needed to
        // hit different moments.
        guardedWalk({{root, 0}}, plain(1 + round % 8), r, cancel, 120s);
        // Failures are expected here, because a folder can be away just when it is opened; what
        // matters is which errors they carry.
        for (const auto& [path, error] : r.failures) errors.insert(error);
        for (const auto& [path, count] : r.visits) ASSERT_EQ(count, 1) << path;
    }
    // The swapper looks at this only at the top of its loop, after it has put the real folder
    // back, so the tree is whole again once it is joined.
    stop = true;
    swapper.join();
    EXPECT_FALSE(escaped) << "a listing of the decoy was visited";
    // Without a single swap the rounds above would have proved nothing.
    EXPECT_GT(swaps.load(), 0);
    // What a vanished or swapped folder may fail with, and nothing else.
    for (std::int32_t e : errors) EXPECT_TRUE(e == ENOENT || e == ELOOP || e == ENOTDIR) << e;

    // Left alone again, the whole tree is read, the deepest part included.
    ListingRecorder r;
    CancellationFlag cancel;
    WalkStats stats = guardedWalk({{root, 0}}, plain(4), r, cancel, 120s);
    EXPECT_EQ(stats.unreadable, 0);
    // The root and a make 2; each of the 180 levels adds its own folder and three leaves, 722 in
    // all.
    EXPECT_EQ(stats.directories, 2 + 180 * 4);
}

TEST(FileWalker, RootsAreTakenAsGivenAndBadOnesReported) {
    test::TempDir dir("kiv-walk");
    test::makeDirs(dir / "a/inner");
    test::makeDirs(dir / "b");
    test::writeFile(dir / "file", "x");
    ::symlink((dir / "a").c_str(), (dir / "link").c_str());

    Recorder r;
    // Multiplying shows where a context came from: inner gets 70, from the 7 given to its parent.
    r.answer = [](const DirectoryListing& l) { return WalkAnswer(l.directories.size(), l.context * 10); };
    CancellationFlag cancel;
    // A root in the skip list is still read: skipping is for subfolders only.
    WalkOptions options(4, false, false, {dir / "a"});
    // Two good roots and three bad ones in a single walk: a bad root is reported with its own
    // context and does not stop the others.
    WalkStats stats = guardedWalk(
        {{dir / "a", 7}, {dir / "b", 9}, {dir / "missing", 1}, {dir / "file", 2}, {dir / "link", 3}}, options, r, cancel);

    // Also shows that nothing else was visited, the link to a included, although its target is a
    // readable folder.
    EXPECT_EQ(r.contexts, (std::map<std::string, std::int64_t>{{dir / "a", 7}, {dir / "a/inner", 70}, {dir / "b", 9}}));
    EXPECT_EQ(r.depths[dir / "a/inner"], 1);
    EXPECT_EQ(stats.directories, 3);
    EXPECT_EQ(stats.unreadable, 3);
    std::set<std::tuple<std::string, std::int64_t, std::int32_t>> failures(r.failures.begin(), r.failures.end());
    // Linux says ENOTDIR for a link opened as a folder without following; ask it directly.
    errno = 0;
    EXPECT_EQ(::open((dir / "link").c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC), -1);
    // Taken at once, before another call can change errno.
    int linkError = errno;
    EXPECT_EQ(failures, (std::set<std::tuple<std::string, std::int64_t, std::int32_t>>{
                            {dir / "missing", 1, ENOENT}, {dir / "file", 2, ENOTDIR}, {dir / "link", 3, linkError}}));
}

TEST(FileWalker, FollowsTheVisitorsAnswerPositionByPosition) {
    test::TempDir dir("kiv-walk");
    for (const char* d : {"a/x", "b/x", "c/x", "d/x"}) test::makeDirs(dir / d);

    struct Case {
        const char* name;
        std::function<WalkAnswer(std::size_t subfolders)> rootAnswer;
        // Positions and not names, because the order of the four folders is up to the file system.
        std::set<std::size_t> descended;  // positions in the root's listing that must be read
    };
    std::vector<Case> cases = {
        {"empty answer reads only the root", [](std::size_t) { return WalkAnswer{}; }, {}},
        {"a shorter answer leaves the rest", [](std::size_t) { return WalkAnswer{5, 6}; }, {0, 1}},
        {"no value at a position leaves that one",
         [](std::size_t n) {
             WalkAnswer a(n, 1);
             a[2] = std::nullopt;
             return a;
         },
         {0, 1, 3}},
        {"a longer answer changes nothing", [](std::size_t n) { return WalkAnswer(n + 3, 1); }, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root's subfolders in the order they were listed, which turns a position into a path
        // below. Only the one visit at depth 0 writes to it, so it needs no lock.
        std::vector<std::string> order;
        Recorder r;
        r.answer = [&](const DirectoryListing& l) {
            // An empty answer below the root keeps the x folders out of the result, so that only
            // the root's answer is under test.
            if (l.depth > 0) return WalkAnswer{};
            for (const RawEntry& e : l.directories) order.push_back(joinPath(l.path, e.name));
            return c.rootAnswer(l.directories.size());
        };
        CancellationFlag cancel;
        WalkStats stats = guardedWalk({{dir.path(), 0}}, plain(3), r, cancel);
        // Makes sure that the positions 0 to 3 used by the cases exist.
        ASSERT_EQ(order.size(), 4u);
        std::set<std::string> expected{dir.path()};
        for (std::size_t i : c.descended) expected.insert(order[i]);
        EXPECT_EQ(std::set<std::string>(r.visited.begin(), r.visited.end()), expected);
        EXPECT_EQ(stats.directories, static_cast<std::int64_t>(expected.size()));
    }
}

TEST(FileWalker, SkipPathsMatchWholePathsExactly) {
    test::TempDir dir("kiv-walk");
    // "ab" begins like "a" and "c/a" ends like it, so matching by prefix or by last name would
    // skip too much.
    for (const char* d : {"a/deep", "ab", "c/a"}) test::makeDirs(dir / d);
    struct Case {
        std::unordered_set<std::string> skip;
        std::set<std::string> visited;
    };
    // Skipping a also leaves out a/deep, because a is never listed; its sibling ab and the other a
    // under c stay.
    std::vector<Case> cases = {
        {{dir / "a"}, {dir.path(), dir / "ab", dir / "c", dir / "c/a"}},
        {{dir / "a/deep", dir / "c"}, {dir.path(), dir / "a", dir / "ab"}},
        // Only the exact text counts: no trailing "/", no prefix.
        {{dir / "a/", dir / "a/dee", dir.path() + "//c"}, {dir.path(), dir / "a", dir / "a/deep", dir / "ab", dir / "c", dir / "c/a"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        CancellationFlag cancel;
        guardedWalk({{dir.path(), 0}}, WalkOptions(2, false, false, c.skip), r, cancel);
        EXPECT_EQ(std::set<std::string>(r.visited.begin(), r.visited.end()), c.visited);
    }
}

TEST(FileWalker, JoinsChildrenOfTheSystemRootWithoutADoubledSlash) {
    // "/" is read but only one ordinary subfolder of it, and nothing below that.
    std::string picked;
    Recorder r;
    r.answer = [&](const DirectoryListing& l) {
        WalkAnswer a;
        if (l.depth == 0) {
            for (const RawEntry& e : l.directories) {
                // The answer is pushed before picked is filled. The other way round, the chosen
                // folder would find picked taken and get no value, and nothing would be read below
                // the root.
                a.push_back(picked.empty() && !e.isMountPoint ? std::optional<std::int64_t>(1) : std::nullopt);
                if (picked.empty() && !e.isMountPoint) picked = e.name;
            }
        }
        return a;
    };
    CancellationFlag cancel;
    WalkStats stats = guardedWalk({{"/", 0}}, plain(2), r, cancel);
    ASSERT_FALSE(picked.empty());
    // A doubled slash would show here as "//" before the picked name.
    EXPECT_EQ(std::set<std::string>(r.visited.begin(), r.visited.end()), (std::set<std::string>{"/", "/" + picked}));
    EXPECT_EQ(stats.directories, 2);

    // Any other root is joined as it stands, trailing "/" and all.
    test::TempDir dir("kiv-walk");
    test::makeDirs(dir / "sub");
    Recorder r2;
    // Nothing cancelled the flag in the walk above, so it can serve again.
    guardedWalk({{dir.path() + "/", 0}}, plain(1), r2, cancel);
    EXPECT_EQ(std::set<std::string>(r2.visited.begin(), r2.visited.end()),
              (std::set<std::string>{dir.path() + "/", dir.path() + "//sub"}));
}

// Declared ahead because walkerThreadsGone uses it before it is defined.
int walkerThreadsAlive();

// A joined thread can linger in /proc for a moment after it is gone.
bool walkerThreadsGone() {
    // Gives up after five seconds, so a thread that really stayed behind fails the test instead of
    // hanging it.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (walkerThreadsAlive() > 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Counts through the kernel's own list: /proc/self/task has a folder for each thread, and its comm
// file holds the thread's name. Threads without the walker's prefix, such as the test runner's,
// are not counted.
int walkerThreadsAlive() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::string comm = test::readFile(std::string("/proc/self/task/") + e->d_name + "/comm");
            if (comm.rfind(FileWalker::kernelThreadNamePrefix, 0) == 0) ++n;
        }
        ::closedir(d);
    }
    return n;
}

TEST(FileWalker, NamesItsThreadsAndNeverVisitsOnTheCallersThread) {
    test::TempDir dir("kiv-walk");
    makeRandomTree(dir.path(), 9, 60);
    // Counts below one are treated as one worker, so -3 and 0 must behave like 1.
    for (int threads : {-3, 0, 1, 5}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        int expected = std::max(1, threads);
        // A thread left over from an earlier walk would be counted as one of this walk's.
        ASSERT_TRUE(walkerThreadsGone());
        Recorder r;
        std::atomic<int> mostAlive{0};
        r.answer = [&](const DirectoryListing& l) {
            int alive = walkerThreadsAlive();
            // Raises the maximum without a lock. If another worker got in first, seen is loaded
            // again and the test repeated, so a 4 is not overwritten by a late 3.
            for (int seen = mostAlive.load(); alive > seen && !mostAlive.compare_exchange_weak(seen, alive);) {
            }
            return WalkAnswer(l.directories.size(), 0);
        };
        CancellationFlag cancel;
        // Called directly and not through guardedWalk, which would move the walk to another
        // thread; the check below is about the thread that calls it.
        WalkStats stats = FileWalker::walk({{dir.path(), 0}}, plain(threads), r, cancel);
        // The random tree adds 60 folders to the root, 61 in all.
        EXPECT_GT(stats.directories, 60);
        EXPECT_EQ(r.threadIDs.count(std::this_thread::get_id()), 0u);
        EXPECT_LE(mostAlive.load(), expected);
        for (const std::string& name : r.threadNames) {
            int number = std::stoi(name.substr(FileWalker::threadNamePrefix.size()));
            // Built again from the number, so that anything after the digits or a leading zero is
            // noticed.
            EXPECT_EQ(name, std::string(FileWalker::threadNamePrefix) + std::to_string(number));
            EXPECT_LT(number, expected);
            // The kernel keeps at most 15 characters of a thread name. "KivCleaner.walk.0" has 17,
            // so the kernel gets a shorter prefix with the same number.
            EXPECT_EQ(r.kernelNames.count(std::string(FileWalker::kernelThreadNamePrefix) + std::to_string(number)), 1u);
        }
        if (expected == 1) {
            EXPECT_EQ(r.threadNames, std::set<std::string>{"KivCleaner.walk.0"});
            EXPECT_EQ(r.kernelNames, std::set<std::string>{"KivWalk.0"});
        }
        EXPECT_TRUE(walkerThreadsGone());
        // Naming the workers must leave the calling thread without a walker name.
        EXPECT_EQ(FileWalker::currentThreadName(), "");
    }
}

TEST(FileWalker, EmptyRootsAndAFlagSetBeforehandReadNothing) {
    test::TempDir dir("kiv-walk");
    test::makeDirs(dir / "a/b");
    struct Case {
        std::vector<WalkRoot> roots;
        int threads;
        bool cancelFirst;
    };
    // Without roots the workers must find out by themselves that there is nothing to do. With the
    // flag up, even the root that does not exist goes unreported, which shows that no root was
    // opened.
    for (const Case& c : std::vector<Case>{{{}, 1, false}, {{}, 6, false}, {{{dir.path(), 0}}, 1, true},
                                           {{{dir.path(), 0}, {dir / "nope", 0}}, 8, true}}) {
        Recorder r;
        CancellationFlag cancel;
        if (c.cancelFirst) cancel.cancel();
        WalkStats stats = guardedWalk(c.roots, plain(c.threads), r, cancel);
        EXPECT_EQ(stats.directories, 0);
        EXPECT_EQ(stats.files, 0);
        EXPECT_EQ(stats.unreadable, 0);
        // Ending for lack of work is not the same as being cancelled.
        EXPECT_EQ(stats.cancelled, c.cancelFirst);
        EXPECT_TRUE(r.visited.empty());
        EXPECT_TRUE(r.failures.empty());
    }
}

TEST(FileWalker, AVisitorThatCancelsStopsTheWalkSoon) {
    test::TempDir dir("kiv-walk");
    // Far more folders than can be visited before the tenth call, so a walk that ignored the flag
    // would stand out.
    makeRandomTree(dir.path(), 4, 400);
    const int stopAt = 10;
    for (int threads : {1, 4, 15}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        CancellationFlag cancel;
        std::atomic<int> calls{0};
        Recorder r;
        r.answer = [&](const DirectoryListing& l) {
            // fetch_add returns the count before the call, so exactly one call, the tenth, raises
            // the flag.
            if (calls.fetch_add(1) + 1 == stopAt) cancel.cancel();
            return WalkAnswer(l.directories.size(), 0);
        };
        WalkStats stats = guardedWalk({{dir.path(), 0}}, plain(threads), r, cancel);
        EXPECT_TRUE(stats.cancelled);
        EXPECT_EQ(r.inside(), 0);
        // Only folders already being read when the flag went up are finished.
        EXPECT_GE(stats.directories, stopAt);
        // The tenth visitor cancels while each of the other workers may be finishing one more
        // folder: at most 13 with four workers, and exactly 10 with one.
        EXPECT_LE(stats.directories, stopAt + threads - 1);
        EXPECT_EQ(stats.directories, static_cast<std::int64_t>(r.visited.size()));
    }
}

TEST(FileWalker, ACallersCancelWakesWaitingWorkersWhileAVisitorBlocks) {
    test::TempDir dir("kiv-walk");
    test::makeDirs(dir / "block/below/further");
    std::mutex m;
    std::condition_variable cv;
    // Both are guarded by m: the visitor sets blocked and waits for release, the test does the
    // reverse.
    bool blocked = false, release = false;
    Recorder r;
    r.answer = [&](const DirectoryListing& l) {
        if (l.path == dir / "block") {
            std::unique_lock<std::mutex> g(m);
            blocked = true;
            cv.notify_all();
            // Waits outside the recorder's own lock, and gives up m while it waits, so the test
            // can see blocked and set release.
            cv.wait(g, [&] { return release; });
        }
        return WalkAnswer(l.directories.size(), 0);
    };
    CancellationFlag cancel;
    const int threads = 8;
    ASSERT_TRUE(walkerThreadsGone());
    // Not run through guardedWalk, because the test has to act while the walk is still going.
    auto result = std::async(std::launch::async, [&] { return FileWalker::walk({{dir.path(), 0}}, plain(threads), r, cancel); });
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, 20s, [&] { return blocked; }));
    }
    // The other workers have nothing to do but wait for the blocked one. Each names itself once it
    // runs, which on a busy machine can be well after it was started: all of them are counted
    // first, or one named only after the cancel would look like a worker that stayed.
    auto namedBy = std::chrono::steady_clock::now() + 10s;
    while (walkerThreadsAlive() < threads && std::chrono::steady_clock::now() < namedBy)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(walkerThreadsAlive(), threads);
    // Gives idle workers time to settle into their wait, so that the cancel has to wake them and
    // does not merely catch them on the way there.
    std::this_thread::sleep_for(30ms);
    cancel.cancel();
    // They must go at once, not when the blocked visitor finally hands back.
    // A listing of the threads taken while some exit can miss a few still there: three alike in
    // a row are believed.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (int alike = 0; alike < 3 && std::chrono::steady_clock::now() < deadline;) {
        alike = walkerThreadsAlive() <= 1 ? alike + 1 : 0;
        std::this_thread::sleep_for(1ms);
    }
    // The one that is left is the worker inside the blocked visitor.
    EXPECT_EQ(walkerThreadsAlive(), 1);
    // The walk waits for the visitor still running.
    EXPECT_EQ(result.wait_for(50ms), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> g(m);
        // Set under the lock, so that the visitor cannot test it, miss the change and then sleep
        // through the notification.
        release = true;
    }
    cv.notify_all();
    if (result.wait_for(20s) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: walk did not finish after release\n");
        std::abort();
    }
    WalkStats stats = result.get();
    EXPECT_TRUE(stats.cancelled);
    // The root and block. The released visitor did ask for the subfolder below, but the cancel
    // came first.
    EXPECT_EQ(stats.directories, 2);
    EXPECT_EQ(std::set<std::string>(r.visited.begin(), r.visited.end()), (std::set<std::string>{dir.path(), dir / "block"}));
}

// Runs `body` in a child process and returns what it wrote to its pipe, or "" with the test
// failed when the child did not end cleanly.
std::string inChild(const std::function<void(FILE* out)>& body) {
    // Dropping privileges and changing the mount namespace would stick to the whole test program,
    // so such bodies run in a child and hand their findings back as text through this pipe.
    int fds[2];
    if (::pipe(fds) != 0) return "";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        FILE* out = ::fdopen(fds[1], "w");
        // The child must never return into the test runner, whatever happens in it.
        int status = 0;
        try {
            body(out);
        } catch (...) {
            std::fprintf(out, "E exception\n");
            status = 1;
        }
        // _Exit does not flush streams, so what is still buffered would be lost without this.
        std::fflush(out);
        // Leaves without running destructors or exit handlers that were copied from the parent,
        // which still needs the things they would clean up.
        std::_Exit(status);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now; were it open, read would keep waiting after the
    // child is gone and never return 0.
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Waits only after the pipe is drained, since a child with more output than the pipe holds
    // would block and never exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return text;
}

// One line for each fact: V and a visited path, U with a path and its error, then S with the
// counts of read and unreadable folders. A line break ends a record, so the callers use paths
// without one.
void report(FILE* out, const Recorder& r, const WalkStats& stats) {
    for (const std::string& v : r.visited) std::fprintf(out, "V %s\n", v.c_str());
    for (const auto& [path, context, error] : r.failures) std::fprintf(out, "U %s %d\n", path.c_str(), error);
    std::fprintf(out, "S %lld %lld\n", static_cast<long long>(stats.directories), static_cast<long long>(stats.unreadable));
}

TEST(FileWalker, ReportsFoldersAnOrdinaryUserCannotReadAndNeverVisitsThem) {
    test::TempDir dir("kiv-walk");
    // The child runs as another user and has to be able to enter the temporary folder itself.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const char* d : {"open", "locked/sub", "noread/sub", "deep/ok"}) test::makeDirs(dir / d);
    test::writeFile(dir / "open/a.txt", "x");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0000), 0);
    ASSERT_EQ(::chmod((dir / "noread").c_str(), 0311), 0);  // may pass through, may not list

    std::string text = inChild([&](FILE* out) {
        const uid_t nobody = 65534;
        // Groups go first, then the group id, then the user id: once the user id is given up, the
        // right to change the others goes with it. All three ids are set, so nothing is left to
        // switch back to.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0) {
            // This line is not among the expected ones, so a child that could not drop its
            // privileges fails the test.
            std::fprintf(out, "E cannot drop privileges\n");
            return;
        }
        Recorder r;
        CancellationFlag cancel;
        WalkStats stats = FileWalker::walk({{dir.path(), 0}}, plain(3), r, cancel);
        report(out, r, stats);
    });
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    // Compared as a set, because the order of visits differs from run to run. S 4 2 stands for the
    // root, open, deep and deep/ok read, and locked and noread refused; the two sub folders under
    // those do not appear at all.
    EXPECT_EQ(lines, (std::set<std::string>{
                         "V " + dir.path(), "V " + dir / "open", "V " + dir / "deep", "V " + dir / "deep/ok",
                         "U " + dir / "locked " + std::to_string(EACCES), "U " + dir / "noread " + std::to_string(EACCES),
                         "S 4 2"}));
}

TEST(FileWalker, CrossesMountPointsOnlyWhenAsked) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "cannot make a private mount namespace here";
    test::TempDir dir("kiv-walk");
    test::makeDirs(dir / "mnt");
    test::makeDirs(dir / "plain/sub");

    struct Case {
        std::string root;
        bool cross;
        // Without crossing, the mount point itself is missing too, not only what lies below it.
        std::set<std::string> visited;
    };
    std::vector<Case> cases = {
        {dir.path(), false, {dir.path(), dir / "plain", dir / "plain/sub"}},
        {dir.path(), true, {dir.path(), dir / "plain", dir / "plain/sub", dir / "mnt", dir / "mnt/inner"}},
        // A root is read whatever it is.
        {dir / "mnt", false, {dir / "mnt", dir / "mnt/inner"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root + (c.cross ? " crossing" : ""));
        std::string text = inChild([&](FILE* out) {
            // Made private before anything is mounted, so that the tmpfs does not spread to the
            // parent's namespace. The mount goes away with the child and needs no unmounting.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", (dir / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
                std::fprintf(out, "E cannot mount\n");
                return;
            }
            // Made after the mount, so inner lies inside the tmpfs and does not exist for the
            // parent.
            test::makeDirs(dir / "mnt/inner");
            Recorder r;
            CancellationFlag cancel;
            WalkStats stats = FileWalker::walk({{c.root, 0}}, WalkOptions(4, false, c.cross, {}), r, cancel);
            report(out, r, stats);
        });
        std::set<std::string> visited;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // A child that could not mount says so in a line starting with E; stopping here shows
            // that reason in place of a puzzling difference between the sets.
            ASSERT_NE(line[0], 'E') << line;
            if (line[0] == 'V') visited.insert(line.substr(2));
        }
        EXPECT_EQ(visited, c.visited);
    }
}

TEST(HardLinkLedger, CountsALinkedFileOnceAcrossThreads) {
    // Fills in what decides a sighting, the link count and the pair of device and file id; the
    // name plays no part.
    auto entry = [](std::uint32_t links, std::int64_t device, std::uint64_t id) {
        RawEntry e;
        e.type = EntryType::file;
        e.linkCount = links;
        e.device = device;
        e.fileID = id;
        return e;
    };
    struct Case {
        const char* name;
        std::vector<RawEntry> sightings;
        std::vector<bool> first;
    };
    // A count of 0 or 1 means that no second name exists, so such entries are new each time. In
    // the second case the count goes from 2 to 3 and the file is still known, because the count is
    // not part of the key.
    std::vector<Case> cases = {
        {"single links are always new", {entry(1, 1, 5), entry(1, 1, 5), entry(0, 1, 5)}, {true, true, true}},
        {"a linked file is new once", {entry(2, 1, 5), entry(2, 1, 5), entry(3, 1, 5)}, {true, false, false}},
        {"the device is part of the key", {entry(2, 1, 5), entry(2, 2, 5), entry(2, 1, 6)}, {true, true, true}},
    };
    for (const Case& c : cases) {
        HardLinkLedger ledger;
        std::vector<bool> got;
        for (const RawEntry& e : c.sightings) got.push_back(ledger.firstSighting(e));
        EXPECT_EQ(got, c.first) << c.name;
    }

    // From many threads at once, each key is new exactly once.
    HardLinkLedger shared;
    // The eight threads make 16000 calls with the same 2000 ids, so a key that two threads both
    // took for new would push this above 2000.
    std::atomic<int> firsts{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&] {
            for (std::uint64_t id = 0; id < 2000; ++id)
                if (shared.firstSighting(entry(2, 7, id))) firsts.fetch_add(1);
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(firsts.load(), 2000);

    // And through a walk: three names of one file in three folders count once.
    test::TempDir dir("kiv-walk");
    test::writeFile(dir / "a/one", "data");
    test::makeDirs(dir / "b");
    test::makeDirs(dir / "c/d");
    // Two links to the first name, so each of the three names carries a link count of 3.
    ASSERT_EQ(::link((dir / "a/one").c_str(), (dir / "b/two").c_str()), 0);
    ASSERT_EQ(::link((dir / "a/one").c_str(), (dir / "c/d/three").c_str()), 0);
    // Workers call visit at the same time, so the counter is atomic and the ledger takes
    // overlapping calls without a lock around it.
    class Counting : public WalkVisitor {
    public:
        HardLinkLedger ledger;
        std::atomic<int> counted{0};
        WalkAnswer visit(const DirectoryListing& l) override {
            for (const RawEntry& e : l.files)
                if (ledger.firstSighting(e)) counted.fetch_add(1);
            return WalkAnswer(l.directories.size(), 0);
        }
    } counting;
    CancellationFlag cancel;
    guardedWalk({{dir.path(), 0}}, plain(4), counting, cancel);
    // Whichever of the three names is reached first counts; the walk's order does not change the
    // total.
    EXPECT_EQ(counting.counted.load(), 1);
}

}  // namespace
}  // namespace kiv
