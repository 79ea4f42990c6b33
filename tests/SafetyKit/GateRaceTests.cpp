// Links swapped in while the gate works: whatever the timing, nothing outside the item is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SafetyKit/RemovalGate.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::exists;
using test::makeDirs;
using test::writeFile;
using K = GateRefusal::Kind;

// Builds a small system tree in a temporary folder and a gate that takes that folder as its root.
// The order of the members matters, since each path is made from the ones above it. The canary
// lies outside the home folder, so no removal asked for in these tests has a reason to reach it.
struct Fixture {
    test::TempDir t{"kiv-race"};
    std::string root = t.path();
    std::string home = root + "/Users/ann";
    std::string caches = home + "/Library/Caches";
    std::string canary = root + "/canary";

    Fixture() {
        makeDirs(caches);
        makeDirs(home + "/.Trash");
    }
    RemovalGate gate() const {
        return RemovalGate(ProtectedPaths(Locations(home, root, ::getuid()), {}, {}), false, nullptr);
    }
};

// The names match those plantTree writes, both at the top and under target/. A gate that followed
// a link to the canary would therefore find files it was about to delete, whether the link
// replaced the subfolder or the parent of the item.
const char* const canaryFiles[] = {"target/f1", "target/f2", "target/inner/g", "f1", "f2", "inner/g"};

void plantCanary(const std::string& canary) {
    for (auto name : canaryFiles) writeFile(canary + "/" + name, name);
}

// Each canary file holds its own relative name, so a file that was changed or exchanged for
// another shows up as well.
bool canaryIntact(const std::string& canary) {
    for (auto name : canaryFiles)
        if (test::readFile(canary + "/" + name) != name) return false;
    return true;
}

void plantTree(const std::string& at) {
    for (auto name : {"f1", "f2", "inner/g", "inner/h", "f3"}) writeFile(at + "/" + name, "doomed");
}

// Keeps swapping the folder at `victim` for a link to `decoy` and back until told to stop.
class Swapper {
public:
    // The thread starts in the constructor's body, after all members are initialised, because it
    // reads stop_ and both paths at once.
    Swapper(std::string victim, std::string decoy) : victim_(std::move(victim)), decoy_(std::move(decoy)) {
        thread_ = std::thread([this] {
            std::string aside = victim_ + ".aside";
            while (!stop_.load(std::memory_order_relaxed)) {
                // Fails when the victim is gone, for instance once the gate has removed it; the
                // loop then tries again until it is stopped.
                if (::rename(victim_.c_str(), aside.c_str()) != 0) continue;
                (void)::symlink(decoy_.c_str(), victim_.c_str());
                // Gives the gate a chance to run while the link is in place, which is the moment
                // the tests are after.
                std::this_thread::yield();
                ::unlink(victim_.c_str());
                (void)::rename(aside.c_str(), victim_.c_str());
            }
        });
    }
    // Joins even when a test leaves early by an exception; destroying a thread that can still be
    // joined would end the whole process.
    ~Swapper() { stop(); }
    void stop() {
        // The thread finishes its current round before it ends, so a folder it had moved aside is
        // moved back first. The joinable check lets the destructor call this again after a test
        // has done so.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::string victim_, decoy_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A race test ends at 2000 runs or after 8 seconds, whichever comes first. The closing check for
// more than 50 runs keeps a slow machine from passing with hardly any races tried.
constexpr int maxRuns = 2000;
constexpr auto timeBudget = std::chrono::seconds(8);

TEST(GateRaces, ASubfolderSwappedForALinkNeverLeadsOutOfTheItem) {
    Fixture f;
    plantCanary(f.canary);
    auto gate = f.gate();
    auto started = std::chrono::steady_clock::now();
    int runs = 0;
    for (; runs < maxRuns && std::chrono::steady_clock::now() - started < timeBudget; ++runs) {
        // A new name for each run, so whatever an interrupted removal leaves behind cannot affect
        // the next one.
        std::string target = f.caches + "/t" + std::to_string(runs);
        plantTree(target + "/sub");
        Swapper swapper(target + "/sub", f.canary);
        RemovalMethod method = runs % 2 ? RemovalMethod::deleteContents : RemovalMethod::delete_;
        auto r = gate.remove({target, f.caches, method});
        swapper.stop();
        // What is swapped lies inside the item, while the item and the path to it stay real
        // folders, so a refusal would be wrong here. The text after << is evaluated only on
        // failure, when the pointer is not null.
        ASSERT_EQ(r.asRefused(), nullptr) << r.asRefused()->refusal.text();
        ASSERT_TRUE(canaryIntact(f.canary)) << "after run " << runs;
    }
    EXPECT_GT(runs, 50);
}

TEST(GateRaces, AParentSwappedForALinkNeverLeadsOutOfTheItem) {
    Fixture f;
    plantCanary(f.canary);
    auto gate = f.gate();
    auto started = std::chrono::steady_clock::now();
    int runs = 0, removed = 0;
    for (; runs < maxRuns && std::chrono::steady_clock::now() - started < timeBudget; ++runs) {
        // The canary holds a "target" of its own, where a followed link would land.
        std::string parent = f.caches + "/p" + std::to_string(runs);
        plantTree(parent + "/target");
        Swapper swapper(parent, f.canary);
        RemovalMethod methods[] = {RemovalMethod::delete_, RemovalMethod::deleteContents, RemovalMethod::trash};
        // The runs take the three methods in turn: run 0 deletes, run 1 deletes the contents, run
        // 2 moves to the Trash.
        auto r = gate.remove({parent + "/target", f.caches, methods[runs % 3]});
        // Stopped before the results are examined, so the canary is compared while nothing is
        // moving.
        swapper.stop();
        if (r.asRemoved()) ++removed;
        if (auto refused = r.asRefused()) {
            // Both refusals fit the swap: linkInPath when the gate meets the link, and missing
            // when it looks between the rename and the symlink, while nothing has that name.
            ASSERT_TRUE(refused->refusal.kind == K::linkInPath || refused->refusal.kind == K::missing)
                << refused->refusal.text();
        }
        ASSERT_TRUE(canaryIntact(f.canary)) << "after run " << runs;
    }
    EXPECT_GT(runs, 50);
    // Without this, a gate that refused every request would pass the test.
    EXPECT_GT(removed, 0);
}

// A file whose identity was checked, swapped for a folder before it goes: the folder is never
// emptied in its place.
TEST(GateRaces, AFileSwappedForAFolderIsNeverEmptied) {
    Fixture f;
    auto gate = f.gate();
    auto started = std::chrono::steady_clock::now();
    int runs = 0;
    for (; runs < maxRuns && std::chrono::steady_clock::now() - started < timeBudget; ++runs) {
        std::string item = f.caches + "/f" + std::to_string(runs);
        std::string folder = f.caches + "/d" + std::to_string(runs);
        std::string aside = item + ".aside";
        writeFile(item, "doomed");
        writeFile(folder + "/keep", "keep");
        struct stat st {};
        ASSERT_EQ(::lstat(item.c_str(), &st), 0);
        // The device and inode of the file as it is now. The folder that takes its name has
        // another inode, so the gate can tell the two apart although the path is the same.
        FileIdentity id{static_cast<std::int64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), std::nullopt};
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                // One round moves the file aside, gives the folder the file's name, then undoes
                // both. Once the file has been removed this rename fails and the loop idles until
                // it is told to stop.
                if (::rename(item.c_str(), aside.c_str()) != 0) continue;
                (void)::rename(folder.c_str(), item.c_str());
                std::this_thread::yield();
                (void)::rename(item.c_str(), folder.c_str());
                (void)::rename(aside.c_str(), item.c_str());
                // Counts finished rounds; the main thread waits for the first, so the gate is not
                // asked before the swapping is under way.
                ++swaps;
            }
        });
        while (swaps.load() == 0) std::this_thread::yield();
        // Asked again while the swap makes it look missing or changed, until the file goes.
        for (int tries = 0; tries < 200; ++tries) {
            auto r = gate.remove({item, f.caches, RemovalMethod::delete_, id});
            // A refusal is expected while the folder holds the name, so the request is repeated,
            // at most 200 times, until the gate answers with something else.
            if (!r.asRefused()) break;
        }
        stop = true;
        swapper.join();
        // The folder's file may be found under either name, since what counts is that it was not
        // deleted.
        ASSERT_TRUE(exists(folder + "/keep") || exists(item + "/keep")) << "after run " << runs;
    }
    EXPECT_GT(runs, 50);
}

// Without a race: a link at each position of the path, from the system root down to the item.
TEST(GateRaces, ALinkAtEveryPositionOfThePath) {
    Fixture f;
    const std::string item = f.caches + "/a/b/item";
    const std::string positions[] = {f.root + "/Users", f.home, f.home + "/Library", f.caches,
                                     f.caches + "/a", f.caches + "/a/b"};
    auto gate = f.gate();
    for (const auto& position : positions) {
        SCOPED_TRACE(position);
        plantTree(item);
        // The decoy has the same inside, so a followed link would find everything it looks for.
        std::string decoy = f.root + "/decoy";
        // The old decoy is removed first, because cp -a into a folder that exists would put the
        // copy inside it. The real folder is kept under the name .real while the link stands in
        // its place.
        ASSERT_EQ(test::shell("rm -rf " + test::quote(decoy) + " && cp -a " + test::quote(position) + " " +
                              test::quote(decoy) + " && mv " + test::quote(position) + " " +
                              test::quote(position + ".real")).status, 0);
        ASSERT_EQ(::symlink(decoy.c_str(), position.c_str()), 0);
        // One tree serves the three methods, since a refused request must leave everything where
        // it was.
        for (auto method : {RemovalMethod::delete_, RemovalMethod::deleteContents, RemovalMethod::trash})
            EXPECT_EQ(gate.remove({item, f.caches, method}), GateResult::refused(K::linkInPath));
        // The item's path as seen through the link: for the position ending in /a, the rest
        // "/b/item" is appended to the decoy. The file there must still exist after the three
        // requests.
        std::string decoyItem = decoy + item.substr(position.size());
        EXPECT_TRUE(exists(decoyItem + "/inner/g"));
        ::unlink(position.c_str());
        // Puts the real folder back, since the next position may lie inside it and needs a path
        // without links above it.
        ASSERT_EQ(::rename((position + ".real").c_str(), position.c_str()), 0);
    }
    // The item itself a link.
    ASSERT_EQ(test::shell("rm -rf " + test::quote(item)).status, 0);
    // Here the path down to the item is real and the last part is the link, which has a refusal of
    // its own, isLink and not linkInPath. The decoy left by the last round serves as its target.
    ASSERT_EQ(::symlink((f.root + "/decoy").c_str(), item.c_str()), 0);
    for (auto method : {RemovalMethod::delete_, RemovalMethod::deleteContents, RemovalMethod::trash})
        EXPECT_EQ(gate.remove({item, f.caches, method}), GateResult::refused(K::isLink));
    EXPECT_TRUE(exists(f.root + "/decoy"));
}

}  // namespace
}  // namespace kiv
