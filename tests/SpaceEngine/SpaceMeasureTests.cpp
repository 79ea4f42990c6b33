/*
 * Checks how a folder on disk becomes a measured tree, from single directory listings up to whole
 * runs of the engine. The builder test feeds made-up listings and compares the nodes; the engine
 * tests write real files and compare totals with a separate count made by find. Others cover
 * permissions, mounts, progress reports and cancelling. The last two steer the ticker through a
 * wait function that the test controls, so the number of ticks does not hang on the clock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "CleanerCore/Cancelled.h"
#include "FileSystemKit/Volumes.h"
#include "PlatformKit/FileFlags.h"
#include "SpaceEngine/SpaceEngine.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Kind = SpaceNode::Kind;
using test::writeFile;

// The sizes below sit on either side of the 1,000,000 byte limit for a node of its own: 245 blocks
// are 1,003,520 bytes and 244 are 999,424.
constexpr std::int64_t block = 4096;

// A file of exactly `blocks` allocated blocks of 4 KiB (the honest size is the allocated one).
std::string blocksFile(const std::string& path, std::int64_t blocks) {
    // Real bytes are written because a file merely extended to this length could be sparse and
    // occupy fewer blocks.
    writeFile(path, std::string(static_cast<std::size_t>(blocks * block), 'x'));
    return path;
}

std::int64_t allocated(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    // st_blocks counts units of 512 bytes whatever the block size of the file system, so 245
    // blocks of 4 KiB show up as 1,960 units.
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// Bytes and files as find counts them: every entry that is not a folder, each inode once, on the
// root's file system alone, hidden entries and the given folders pruned when asked.
std::pair<std::int64_t, std::int64_t> independentCount(const std::string& root, bool withHidden,
                                                       const std::vector<std::string>& pruned = {}) {
    // The root is left out by -mindepth 1, so its own name is not tested against the hidden
    // pattern. The group always opens with a test, -false if hidden entries count, so that each
    // pruned path can be appended with -o.
    std::string cmd = "find " + test::quote(root) + " -xdev -mindepth 1 \\(";
    cmd += withHidden ? " -false" : " -name '.*'";
    for (const std::string& p : pruned) cmd += " -o -path " + test::quote(p);
    // Sorting by inode with -u keeps one line per file, however many names it has. A file of 75
    // blocks with two links prints two lines of 600 units and adds 307,200 bytes and one file.
    // Adding 0 at the end prints 0 and not an empty field when nothing was found.
    cmd += " \\) -prune -o ! -type d -printf '%i %b\\n' | sort -u -k1,1 | awk '{b += $2 * 512; n++} END {print b + 0, n + 0}'";
    std::istringstream in(test::shell(cmd).out);
    // If the command prints nothing, both stay at -1, which differs from a true count of zero.
    std::int64_t bytes = -1, files = -1;
    in >> bytes >> files;
    return {bytes, files};
}

// Answers every tick at once for the first `ticks` waits, then waits for the stop.
class SteppedTicks {
public:
    explicit SteppedTicks(int ticks, std::function<void()> onWait = {}) : ticks_(ticks), onWait_(std::move(onWait)) {}
    // The returned function keeps a pointer to this object, so the object must outlive the measure
    // that calls it.
    TickWait wait() {
        return [this](Seconds interval, std::stop_token stop) {
            intervals_.push_back(interval.count());
            if (onWait_) onWait_();
            // This wait is already in the list, so with ticks_ at 3 the first three waits answer
            // true and the fourth goes on to block.
            if (static_cast<int>(intervals_.size()) <= ticks_) return true;
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock<std::mutex> g(m);
            // The condition is never true and nobody notifies, so a stop request is what ends the
            // wait. The _any variant is used because it accepts a stop token.
            cv.wait(g, stop, [] { return false; });
            stopped_ = true;
            return false;
        };
    }
    const std::vector<double>& intervals() const { return intervals_; }
    bool stopped() const { return stopped_; }

private:
    int ticks_;
    std::function<void()> onWait_;
    std::vector<double> intervals_;  // touched by the ticker thread alone until it is joined
    std::atomic<bool> stopped_{false};
};

struct Fixture {
    test::TempDir t{"kiv-space"};
    std::string home = t / "Users/me";
    Locations locations{home, t.path(), 0};

    Fixture() { test::makeDirs(home); }

    // By default hidden entries are shown and cloud folders skipped; a test passes the flags when
    // it wants another mix.
    ScanContext context(bool showHidden = true, bool skipCloud = true) const {
        ScanContext c{locations, false, {}, {}, {}};
        c.preferences.showHiddenInStorageMap = showHidden;
        c.preferences.skipCloudFolders = skipCloud;
        return c;
    }
    std::shared_ptr<ItemCleaner> cleaner() const {
        auto gate = std::make_shared<RemovalGate>(ProtectedPaths(locations), false, nullptr,
                                                  std::make_shared<platform::UserTrash>(home, 0));
        return std::make_shared<ItemCleaner>(gate, nullptr, 0);
    }
    // The default ticker is a temporary that lives until the caller's whole expression ends, so
    // the pointer inside its wait function stays valid during the measure.
    SpaceTree measure(const std::string& path, const ScanContext& c, TickWait ticks = SteppedTicks(0).wait()) const {
        SpaceEngine engine(cleaner(), std::move(ticks));
        CancellationFlag cancel;
        return engine.measure(path, c, nullptr, cancel);
    }
};

RawEntry entry(std::string name, EntryType type, std::int64_t allocatedSize, std::int64_t modified = 0) {
    RawEntry e;
    e.name = std::move(name);
    e.type = type;
    e.allocatedSize = allocatedSize;
    e.logicalSize = allocatedSize;
    e.modified = modified;
    e.device = 1;
    // Each entry gets a fresh id, so two made-up files are not taken for links to one inode. A
    // copy of an entry keeps the id, which is how the test makes a hard link.
    static std::uint64_t nextID = 100;
    e.fileID = nextID++;
    return e;
}

// The same listings go through two builders, one leaving hidden entries out and one showing them.
// The node order matters, since the answer of a visit names subfolders by node index.
TEST(SpaceTreeBuilder, TurnsListingsIntoNodes) {
    std::unordered_set<std::string> skip = {"/data/skipped"};
    SpaceTreeBuilder hiddenOff("data", false, skip), hiddenOn("data", true, skip);

    RawEntry dataless = entry("cloud.bin", EntryType::file, 9'000'000);
    // With this flag the file's 9,000,000 bytes count as 0, so it lands among the small files.
    dataless.flags = platform::fileflags::dataless;
    RawEntry flagged = entry("flagged.bin", EntryType::file, 5'000'000);
    flagged.flags = platform::fileflags::hidden;
    RawEntry linked = entry("linked", EntryType::file, 300'000);
    linked.linkCount = 2;
    RawEntry mount = entry("mnt", EntryType::directory, 0);
    mount.isMountPoint = true;

    DirectoryListing top{"/data", 0, 0,
                         {entry("almost", EntryType::file, 999'999, 50), entry("exact", EntryType::file, 1'000'000, 40),
                          dataless, flagged, entry(".dot.bin", EntryType::file, 2'000'000, 900),
                          entry("link", EntryType::symlink, 0, 30), linked},
                         {entry("sub", EntryType::directory, 0, 70), mount, entry("skipped", EntryType::directory, 0),
                          entry(".cache", EntryType::directory, 0, 80)}};
    RawEntry linkedAgain = linked;
    linkedAgain.name = "linked-again";

    for (SpaceTreeBuilder* b : {&hiddenOff, &hiddenOn}) {
        const bool on = b == &hiddenOn;
        SCOPED_TRACE(on ? "hidden shown" : "hidden left out");
        WalkAnswer answer = b->visit(top);
        // The subfolder follows the folder's files. With hidden entries shown, the root, three
        // large files and the small-files node take 0 to 4, which makes it 5; without them the
        // root, one file and the small-files node take 0 to 2.
        const std::int64_t sub = on ? 5 : 3;
        // One answer per subfolder, in listing order; an absent one means do not descend. That
        // holds for the mount point and the skipped path in both runs, and for `.cache` when
        // hidden entries are left out.
        EXPECT_EQ(answer, (WalkAnswer{sub, std::nullopt, std::nullopt, on ? std::optional<std::int64_t>(6) : std::nullopt}));
        // The second name of the linked file was already counted in the parent, so just `one` with
        // its 10 bytes adds to this folder.
        DirectoryListing inner{"/data/sub", sub, 1, {linkedAgain, entry("one", EntryType::file, 10, 60)}, {}};
        EXPECT_EQ(b->visit(inner), WalkAnswer{});
        // Reported after the visit, this marks the existing node and raises the count without
        // adding a node.
        b->unreadable("/data/sub", sub, EACCES);

        auto [list, unreadable] = b->take();
        EXPECT_EQ(unreadable, 1);
        std::vector<SpaceNode> nodes;
        for (std::size_t i = 0; i < list.size(); ++i) nodes.push_back(list.node(i));
        // Folders leave the builder with 0 bytes and 0 files, as the sums are made on assembly.
        // The time is the newest among the files counted in the listing: 50 from `almost`, or 900
        // once `.dot.bin` counts. The small-files node carries that same time, even though
        // `.dot.bin` has its own node.
        std::vector<SpaceNode> expected = {{"data", -1, Kind::folder, 0, 0, false, false, on ? 900 : 50},
                                           {"exact", 0, Kind::file, 1'000'000, 1, false, false, 40}};
        if (on) {
            expected.push_back({"flagged.bin", 0, Kind::file, 5'000'000, 1, true, false, 0});
            expected.push_back({".dot.bin", 0, Kind::file, 2'000'000, 1, true, false, 900});
        }
        // almost, the cloud-only file (0 bytes), the link and the first sighting of the linked file.
        expected.push_back({"4 small files", 0, Kind::smallFiles, 999'999 + 300'000, 4, false, false, on ? 900 : 50});
        expected.push_back({"sub", 0, Kind::folder, 0, 0, false, true, 70});
        if (on) expected.push_back({".cache", 0, Kind::folder, 0, 0, true, false, 80});
        expected.push_back({"1 small file", static_cast<std::int32_t>(sub), Kind::smallFiles, 10, 1, false, false, 60});
        EXPECT_EQ(nodes, expected);
    }
}

TEST(SpaceEngine, MeasuresAFixtureHomeAsAnIndependentCountDoes) {
    Fixture f;
    const std::string& h = f.home;
    blocksFile(h + "/Documents/big", 245);
    blocksFile(h + "/Documents/almost", 244);
    writeFile(h + "/Documents/note.txt", "x");
    writeFile(h + "/Music/one.txt", "x");
    blocksFile(h + "/.hidden.bin", 1300);
    blocksFile(h + "/.cache/pip/wheel", 25);
    blocksFile(h + "/Links/a/shared", 75);
    test::makeDirs(h + "/Links/b");
    ASSERT_EQ(::link((h + "/Links/a/shared").c_str(), (h + "/Links/b/shared").c_str()), 0);
    blocksFile(h + "/Library/Mobile Documents/doc.bin", 300);
    blocksFile(h + "/Library/CloudStorage/Drive/x.bin", 300);
    ASSERT_EQ(::symlink("Documents", (h + "/docs").c_str()), 0);
    // The limit is tested one block apart, so the test stops here if the file system does not
    // allocate exactly what was written.
    ASSERT_EQ(allocated(h + "/Documents/big"), 245 * block) << "this file system allocates otherwise";
    ASSERT_EQ(allocated(h + "/Documents/almost"), 244 * block);
    const std::vector<std::string> cloud = {h + "/Library/Mobile Documents", h + "/Library/CloudStorage"};

    struct Case {
        bool showHidden, skipCloud;
    };
    // The two preferences are independent, so the four combinations are each measured and counted
    // anew.
    for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.showHidden ? "hidden in" : "hidden out") + (c.skipCloud ? ", cloud skipped" : ""));
        SpaceTree t = f.measure(h, f.context(c.showHidden, c.skipCloud));
        auto [bytes, files] = independentCount(h, c.showHidden, c.skipCloud ? cloud : std::vector<std::string>{});
        EXPECT_EQ(t.rootPath(), h);
        EXPECT_EQ(t.node(0).name, "me");
        EXPECT_EQ(t.totalBytes(), bytes);
        EXPECT_EQ(t.node(0).fileCount, files);
        EXPECT_EQ(t.unreadableFolders(), 0);

        auto big = t.index(h + "/Documents/big");
        ASSERT_TRUE(big);
        // The modification time is whatever the disk gave, so it is copied from the node under
        // test and is not really checked.
        EXPECT_EQ(t.node(*big), (SpaceNode{"big", *t.index(h + "/Documents"), Kind::file, 245 * block, 1, false, false,
                                           t.node(*big).modified}));
        EXPECT_EQ(t.index(h + "/Documents/almost"), std::nullopt);
        std::vector<std::string> documents, music;
        for (int i : t.children(*t.index(h + "/Documents"))) documents.push_back(t.node(i).name);
        for (int i : t.children(*t.index(h + "/Music"))) music.push_back(t.node(i).name);
        // 244 blocks and one block hold as much as 245: the node made later comes first.
        EXPECT_EQ(documents, (std::vector<std::string>{"2 small files", "big"}));
        EXPECT_EQ(music, (std::vector<std::string>{"1 small file"}));

        // The hard-linked file counts once, in one of its two folders.
        int links = *t.index(h + "/Links");
        EXPECT_EQ(t.node(links).bytes, 75 * block);
        EXPECT_EQ(t.node(links).fileCount, 1);

        EXPECT_EQ(t.index(h + "/.cache").has_value(), c.showHidden);
        EXPECT_EQ(t.index(h + "/.hidden.bin").has_value(), c.showHidden);
        if (c.showHidden) {
            EXPECT_TRUE(t.node(*t.index(h + "/.cache")).isHidden);
            EXPECT_TRUE(t.node(*t.index(h + "/.hidden.bin")).isHidden);
        }
        // A skipped cloud folder has no node at all, as opposed to a node of 0 bytes.
        EXPECT_EQ(t.index(h + "/Library/Mobile Documents").has_value(), !c.skipCloud);
        EXPECT_EQ(t.index(h + "/Library/CloudStorage/Drive").has_value(), !c.skipCloud);
    }
}

// Tests the plan alone, without measuring: the cleaned path, the root's display name and the
// folders to leave out.
TEST(SpaceEngine, NamesTheRootAndSkipsTheSystemsOwnFoldersOfTheStartupDisk) {
    Fixture f;
    SpaceEngine::Plan disk = SpaceEngine::plan("/", f.context(true, false));
    EXPECT_EQ(disk, (SpaceEngine::Plan{"/", Volumes::startupDiskName(),
                                       {"/System/Volumes", "/private/var/vm", "/dev", "/Volumes"}}));
    // The trailing `/./` must vanish, as the root path and the skipped paths are compared as text.
    SpaceEngine::Plan home = SpaceEngine::plan(f.home + "/./", f.context(true, true));
    EXPECT_EQ(home, (SpaceEngine::Plan{f.home, "me",
                                       {f.home + "/Library/Mobile Documents", f.home + "/Library/CloudStorage"}}));
    EXPECT_GE(SpaceEngine::walkerThreads(), 2);
    EXPECT_LE(SpaceEngine::walkerThreads(), 8);
}

// The superuser can read folders whatever their mode, so the measure runs as an ordinary user. The
// temporary folder is opened with 0755 first, or that user could not reach the tree.
TEST(SpaceEngine, UnreadableFoldersAndRootsAsAnOrdinaryUser) {
    Fixture f;
    const std::string base = f.t / "tree";
    ASSERT_EQ(::chmod(f.t.path().c_str(), 0755), 0);
    writeFile(base + "/open/a.txt", "x");
    blocksFile(base + "/locked/inside.bin", 400);
    test::makeDirs(base + "/noread/sub");
    ASSERT_EQ(::chmod((base + "/locked").c_str(), 0000), 0);
    // With 0311 the folder can be entered but not listed, which must count as unreadable just like
    // mode 0000.
    ASSERT_EQ(::chmod((base + "/noread").c_str(), 0311), 0);

    int code = test::asOrdinaryUser([&] {
        SpaceTree t = f.measure(base, f.context());
        int step = 1;
        // A passed check returns 0 and moves on to the next number; a failed one returns its own.
        // Code 3 therefore means that both folders were right but the totals were not.
        auto check = [&step](bool ok) { return ok ? (++step, 0) : step; };
        for (const std::string name : {"locked", "noread"}) {
            auto i = t.index(base + "/" + name);
            if (int bad = check(i && t.node(*i).isUnreadable && t.node(*i).bytes == 0 && t.children(*i).empty())) return bad;
        }
        if (int bad = check(t.unreadableFolders() == 2 && !t.node(0).isUnreadable && t.node(0).fileCount == 1)) return bad;
        SpaceTree root = f.measure(base + "/locked", f.context());
        if (int bad = check(root.nodeCount() == 1 && root.node(0).isUnreadable && root.totalBytes() == 0 &&
                            root.unreadableFolders() == 1 && root.node(0).name == "locked"))
            return bad;
        return 0;
    });
    EXPECT_EQ(code, 0) << "failed check " << code;

    // A root that does not exist gives a tree with one unreadable folder node and no exception.
    SpaceTree missing = f.measure(f.t / "missing", f.context());
    EXPECT_EQ(missing.nodes(), (std::vector<SpaceNode>{{"missing", -1, Kind::folder, 0, 0, false, true, 0}}));
    EXPECT_EQ(missing.unreadableFolders(), 1);
}

TEST(SpaceEngine, DoesNotCrossIntoAnotherFileSystem) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no mount namespace here";
    Fixture f;
    blocksFile(f.home + "/kept.bin", 300);
    test::makeDirs(f.home + "/mnt");
    // Written while the mount is in place, `other.bin` lands on the other file system. Code 1
    // means the mount point got a node, code 2 that the totals are off.
    int code = test::withMount(f.home + "/mnt", [&] {
        blocksFile(f.home + "/mnt/other.bin", 300);
        SpaceTree t = f.measure(f.home, f.context());
        auto [bytes, files] = independentCount(f.home, true);
        if (t.index(f.home + "/mnt")) return 1;
        // Compared with the fixed 300 blocks as well, so a mistake shared by the measure and find
        // would still show.
        if (t.totalBytes() != bytes || t.totalBytes() != 300 * block || t.node(0).fileCount != files) return 2;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(SpaceEngine, ReportsOnAStartAndEveryTickUntilTheMeasureEnds) {
    Fixture f;
    for (int i = 0; i < 20; ++i) writeFile(f.home + "/d" + std::to_string(i) + "/f", "x");
    SteppedTicks ticks(3);
    SpaceEngine engine(f.cleaner(), ticks.wait());
    std::mutex m;
    std::vector<ScanProgress> reports;
    CancellationFlag cancel;
    SpaceTree t = engine.measure(f.home, f.context(), [&](const ScanProgress& p) {
        // Reports can arrive from the ticker thread as well as from the measuring one, so the list
        // is guarded.
        std::lock_guard<std::mutex> g(m);
        reports.push_back(p);
    }, cancel);
    EXPECT_EQ(t.node(0).fileCount, 20);
    // One report at the start and one after each of the three answered ticks make four.
    EXPECT_EQ(reports, std::vector<ScanProgress>(4, ScanProgress{"Measuring me", std::nullopt, std::nullopt, 0, 0}));
    // Three waits were answered and the fourth was still blocking, so four intervals were asked
    // for.
    EXPECT_EQ(ticks.intervals(), std::vector<double>(4, 0.4));
    EXPECT_TRUE(ticks.stopped());  // the ticker was waiting and was stopped before the measure answered
}

// Covers a flag raised before the measure starts and one raised while it runs; both must end in
// the exception.
TEST(SpaceEngine, ARaisedFlagFailsTheMeasureWithNoTree) {
    Fixture f;
    for (int i = 0; i < 200; ++i) writeFile(f.home + "/d" + std::to_string(i % 20) + "/e" + std::to_string(i) + "/f", "x");
    for (bool beforehand : {true, false}) {
        SCOPED_TRACE(beforehand ? "raised before" : "raised by the first tick");
        CancellationFlag cancel;
        if (beforehand) cancel.cancel();
        // With 0 ticks the first wait raises the flag and then blocks, so no tick report can
        // follow.
        SteppedTicks ticks(0, [&cancel] { cancel.cancel(); });
        SpaceEngine engine(f.cleaner(), ticks.wait());
        int reports = 0;
        EXPECT_THROW(engine.measure(f.home, f.context(), [&](const ScanProgress&) { ++reports; }, cancel), Cancelled);
        // The start report comes even when the flag was already up, and nothing is reported after
        // it.
        EXPECT_EQ(reports, 1);
        // The ticker must also be stopped when the measure leaves by an exception.
        EXPECT_TRUE(ticks.stopped());
    }
}

}  // namespace
}  // namespace kiv
