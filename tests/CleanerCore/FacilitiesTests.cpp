/*
 * Exercises the helpers that the rest of the program leans on: size texts, logging with private
 * arguments, a pool for blocking jobs, the memory of the program's own moves to the Trash, and
 * cancellation. The tests of the pool, the moves and the flag use real threads, and some would
 * hang rather than fail if jobs could not run side by side. The log sink is shared by the whole
 * process, so a test that replaces it has to put the old one back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include <sys/resource.h>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Bytes.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Log.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;

// File sizes count in thousands and memory in steps of 1024, so 1,500,000 bytes is 1.5 MB as a
// file but 1.43, shown as 1.4 MB, as memory. KB has no decimals, MB up to one and larger units up
// to two, with trailing zeros dropped. Rounding can carry into the next unit: 999,999 bytes would
// be 1000 KB and becomes 1 MB. Zero and negative counts both read "0 KB".
TEST(Bytes, FileAndMemoryTexts) {
    struct Case {
        std::int64_t bytes;
        const char* file;
        const char* memory;
    };
    const Case cases[] = {
        {0, "0 KB", "0 KB"},
        {-5, "0 KB", "0 KB"},
        {1, "1 byte", "1 byte"},
        {999, "999 bytes", "999 bytes"},
        {1000, "1 KB", "1000 bytes"},
        {1024, "1 KB", "1 KB"},
        {1500000, "1.5 MB", "1.4 MB"},
        {1000000, "1 MB", "977 KB"},
        {999999, "1 MB", "977 KB"},
        {1073741824, "1.07 GB", "1 GB"},
        {1250000000, "1.25 GB", "1.16 GB"},
        {2000000000000, "2 TB", "1.82 TB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB", "8 EB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Bytes::string(c.bytes), c.file);
        EXPECT_EQ(Bytes::memory(c.bytes), c.memory);
    }
}

TEST(Log, CategoriesAndPrivateArguments) {
    EXPECT_EQ(Log::subsystem, "com.kiv.tidewell.mac");
    const Logger* all[] = {&Log::scan, &Log::clean, &Log::privileged, &Log::rules, &Log::app, &Log::monitor, &Log::storage};
    const char* names[] = {"scan", "clean", "privileged", "rules", "app", "monitor", "storage"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(all[i]->category(), names[i]);

    ScopedLogCapture capture;
    // The record keeps the private argument itself and masks it only when rendered, so the same
    // record yields both texts below. Arguments not wrapped in priv appear in full.
    Log::clean.error("Removed {} ({} bytes): {}", priv("/Users/ann/secret"), 42, "done");
    auto records = capture.sink().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].rendered(), "Removed <private> (42 bytes): done");
    EXPECT_EQ(records[0].rendered(true), "Removed /Users/ann/secret (42 bytes): done");
    EXPECT_EQ(capture.sink().lines(), std::vector<std::string>{"[clean] Removed <private> (42 bytes): done"});
}

TEST(Log, SilentSinkWritesNothingToStandardError) {
    auto previous = Log::sink();
    Log::setSink(makeSilentLogSink());
    testing::internal::CaptureStderr();
    Log::privileged.fault("nothing {}", "here");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Log::setSink(previous);
}

// The job's result or exception crosses from the pool back to the caller of run. The counter is
// raised inside the job, so a second run would show in it.
TEST(BlockingIO, DeliversValuesAndErrorsOnce) {
    std::atomic<int> calls{0};
    EXPECT_EQ(BlockingIO::run([&] { return ++calls * 10; }), 10);
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(BlockingIO::run([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    try {
        BlockingIO::run([] { throw std::logic_error("same error"); });
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "same error");
    }
}

TEST(BlockingIO, JobsRunSideBySideAndNestedWaitsDoNotStarve) {
    // 32 jobs that all wait for each other can only finish if they run at the same time.
    constexpr int n = 32;
    // Each job blocks until all 32 have arrived. With fewer workers than jobs, those already
    // waiting would hold every worker and the test would hang here.
    std::latch all(n);
    std::vector<std::future<int>> futures;
    for (int i = 0; i < n; ++i)
        futures.push_back(BlockingIO::async([&all, i] {
            all.arrive_and_wait();
            return i;
        }));
    for (int i = 0; i < n; ++i) EXPECT_EQ(futures[static_cast<size_t>(i)].get(), i);

    // A job that waits for another job of the pool, several levels deep.
    std::function<int(int)> nest = [&](int depth) { return depth == 0 ? 1 : 1 + BlockingIO::run([&, depth] { return nest(depth - 1); }); };
    // One outer job and twenty nested ones, each waiting for the next, add up to 21. A pool with a
    // fixed smaller number of threads would lock up, as waiting jobs keep theirs.
    EXPECT_EQ(BlockingIO::run([&] { return nest(20); }), 21);
}

TEST(BlockingIO, AJobWhoseThreadCouldNotStartNeverRuns) {
    // Root is not held to a process limit, so the child runs as an ordinary user with room for no
    // further thread; a pool of its own, since the shared one may have workers from other tests.
    int status = test::asOrdinaryUser([] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NPROC, &limit) != 0) return 10;
        rlimit none = limit;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets an ordinary
        // user raise the soft one again further down.
        none.rlim_cur = 1;
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) return 11;
        auto* pool = new BlockingIO::Pool;  // never destroyed: its worker outlives the test
        std::atomic<bool> refusedRan{false};
        bool threw = false;
        try {
            pool->submit([&] { refusedRan = true; });
        } catch (const std::system_error&) {
            threw = true;
        }
        if (!threw) return 12;
        if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return 13;
        // A later job gets a worker; the refused one, queued first, would run before it.
        std::promise<void> done;
        pool->submit([&] { done.set_value(); });
        done.get_future().get();
        return refusedRan ? 14 : 0;
    });
    EXPECT_EQ(status, 0);
}

// Only the last part of a noted path counts, without its trailing slash. A name matches if it is
// the same, or if it has the same extension and its stem is the noted stem followed by a space and
// anything, even nothing. That accepts "Foo 10.24.31.app" and "Foo .app" but not "Foobar.app".
// Case matters, while the two Unicode spellings of "é" are equal.
TEST(OwnTrashMoves, NameMatchingAndMemory) {
    OwnTrashMoves moves;
    Date t0 = dateFromSeconds(1000);
    EXPECT_FALSE(moves.contains("Foo.app", t0));
    moves.note("/Users/ann/Downloads/Foo.app/", t0);
    moves.note("/tmp/Notes", t0);
    moves.note("/tmp/Caf\x65\xCC\x81.app", t0);
    struct Case {
        const char* name;
        bool matches;
    };
    const Case cases[] = {{"Foo.app", true},   {"Foo 10.24.31.app", true}, {"Foobar.app", false}, {"Foo.zip", false},
                          {"foo.app", false},  {"Notes 2", true},          {"Notes", true},       {"Notes2", false},
                          {"Caf\xC3\xA9.app", true}, {"Caf\xC3\xA9 1.app", true}, {"Foo .app", true}};
    // A note holds for 600 seconds, the last second included; the line after the loop shows it
    // gone at 601.
    for (const auto& c : cases) EXPECT_EQ(moves.contains(c.name, t0 + Seconds(600)), c.matches) << c.name;
    EXPECT_FALSE(moves.contains("Foo.app", t0 + Seconds(601)));
    EXPECT_EQ(pathExtension("a.tar.gz"), "gz");
    EXPECT_EQ(deletingPathExtension("a.tar.gz"), "a.tar");
    EXPECT_EQ(pathExtension("Notes"), "");

    // Old notes are pruned on the next note; until then contains ignores them.
    moves.note("/x/Bar.app", t0 + Seconds(700));
    EXPECT_FALSE(moves.contains("Foo.app", t0 + Seconds(700)));
    EXPECT_TRUE(moves.contains("Bar.app", t0 + Seconds(700)));
}

TEST(OwnTrashMoves, HammeredFromManyThreads) {
    OwnTrashMoves moves;
    Date t0 = dateFromSeconds(0);
    std::vector<std::thread> threads;
    std::atomic<int> misses{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                std::string name = "T" + std::to_string(t) + "-" + std::to_string(i) + ".app";
                // The dates reach at most 49.9 seconds, well inside the 600 a note lasts, so a
                // miss can only come from threads disturbing each other and not from a note that
                // expired.
                Date when = t0 + Seconds(i * 0.1);
                moves.note("/a/" + name, when);
                if (!moves.contains(name, when)) ++misses;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(misses, 0);
}

TEST(CancellationFlag, ThreadsAndObservers) {
    CancellationFlag flag;
    EXPECT_FALSE(flag.isCancelled());
    std::atomic<int> woken{0};
    auto id = flag.addObserver([&] { ++woken; });
    std::vector<std::thread> threads;
    // Eight threads race to cancel, yet the observer must run exactly once. Removing it after it
    // has run is allowed, and a further cancel wakes nobody.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { flag.cancel(); });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(flag.isCancelled());
    EXPECT_EQ(woken, 1);
    flag.removeObserver(id);
    flag.cancel();
    EXPECT_EQ(woken, 1);
    // Registered after the fact: runs at once.
    flag.addObserver([&] { ++woken; });
    EXPECT_EQ(woken, 2);

    CancellationFlag other;
    {
        // The scoped observer is registered only for the length of this block, so the cancel that
        // follows leaves the count at 2.
        CancellationObserver scoped(&other, [&] { ++woken; });
    }
    other.cancel();
    EXPECT_EQ(woken, 2);
}
