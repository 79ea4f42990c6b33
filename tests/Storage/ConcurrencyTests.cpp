#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DatabaseFixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

class Concurrency : public DatabaseFile {};

TEST_F(Concurrency, CallsFromManyThreadsAllCompleteOneAtATime) {
    // Two calls overlapping on the one connection would fail: a transaction cannot begin inside
    // another, and statements would be reset under each other's feet.
    CleanerDatabase db(path);
    constexpr int threads = 8, rounds = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const std::int64_t n = t * rounds + i;
                try {
                    auto r = record(static_cast<double>(n), Area::cleanup, "T" + std::to_string(n), 3);
                    r.bytes = n;
                    db.append(r);
                    db.addIgnoreRule({std::nullopt, IgnoreRule::Kind::path, "/p/" + std::to_string(n), "P", dateFromSeconds(n)});
                    db.storeHashes({{{t, i, 1, 1}, {"p", "f"}}});
                    if (db.records(std::nullopt, 5).empty() || db.cachedHashes({{t, i, 1, 1}}).size() != 1) ++failures;
                    (void)db.ignoreRules();
                    (void)db.totalFreedBytes();
                } catch (const std::exception& e) {
                    ++failures;
                    ADD_FAILURE() << e.what();
                }
            }
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(failures, 0);

    constexpr std::int64_t total = threads * rounds;
    auto rs = db.records(std::nullopt, 2000);
    ASSERT_EQ(static_cast<std::int64_t>(rs.size()), total);
    for (const auto& r : rs) EXPECT_EQ(r.details.size(), 3u);
    EXPECT_EQ(db.totalFreedBytes(), total * (total - 1) / 2);
    EXPECT_EQ(static_cast<std::int64_t>(db.ignoreRules().size()), total);
    EXPECT_EQ(sql(path, "SELECT count(*) FROM fileHash"), std::to_string(total) + "\n");
}

// SQLite's lock bytes on POSIX systems: a writer that wants to commit takes the pending byte first
// and then waits for readers to leave the shared range.
constexpr off_t pendingByte = 0x40000000;

bool anotherProcessHoldsPending(int fd) {
    struct flock fl{};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = pendingByte;
    fl.l_len = 1;
    return ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type == F_WRLCK;
}

TEST_F(Concurrency, AnAppendWaitsForAnotherProcessesReadToEnd) {
    {
        CleanerDatabase db(path);
        db.append(record(1));
    }  // no connection is open in this process across the fork

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // The other process, as the MCP server would be: a read transaction held open until the
        // writer is seen waiting at its commit.
        ::close(ready[0]);
        sqlite3* c = nullptr;
        if (sqlite3_open_v2(path.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) ::_exit(2);
        if (sqlite3_exec(c, "BEGIN; SELECT count(*) FROM history;", nullptr, nullptr, nullptr) != SQLITE_OK) ::_exit(3);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // kept open: closing it would drop our locks
        (void)!::write(ready[1], "r", 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool sawWriter = false;
        while (!(sawWriter = anotherProcessHoldsPending(fd)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr);
        ::_exit(sawWriter ? 0 : 4);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    bool appended = false;
    try {
        CleanerDatabase db(path);
        db.append(record(2));
        appended = true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the append did not wait for the reader: " << e.what();
        ::kill(reader, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    if (appended) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(sql(path, "SELECT count(*) FROM history"), appended ? "2\n" : "1\n");
}

}  // namespace
