// Mail's index compacted on real SQLite files in a fixture home: which version's index is chosen,
// the refusals before anything is read, WAL mode, and a lock held by another process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CleanerCore/Bytes.h"
#include "CleanerCore/Log.h"
#include "EngineFixture.h"

// Real SQLite files are built with many deleted rows, the mail task is run through the engine, and
// file sizes from before and after show what was compacted. The sizes are read with stat once the
// connections are closed, since an open WAL database may hold data outside its main file. For the
// lock test a separate sqlite3 process is started with this process's environment.
extern char** environ;

namespace kiv {
namespace {

using test::SpeedFixture;
constexpr SpeedTask::Kind mail = SpeedTask::Kind::speedUpMail;

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The text belongs to SQLite and must be copied before it is freed.
        std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// An index of `rows` messages of which every `keepEvery`-th stays (all with 1); its size.
std::int64_t makeIndex(const std::string& path, bool wal, int rows = 1500, int keepEvery = 3) {
    test::makeDirs(path.substr(0, path.rfind('/')));
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open " + path);
    // Set before the table is made. The mode is stored in the file, so later connections use WAL
    // as well.
    if (wal) exec(db, "PRAGMA journal_mode=WAL;");
    exec(db, "CREATE TABLE messages(id INTEGER PRIMARY KEY, subject TEXT);");
    // Each blob of 1000 bytes becomes 2000 hex characters, so 1500 rows take about 3 MB, enough
    // for the shrinking to stand out.
    exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
                 ") INSERT INTO messages SELECT i, hex(randomblob(1000)) FROM n;");
    // Deleting leaves free pages inside the file and does not shorten it, which gives VACUUM
    // something to win. With 3, the ids 3, 6 and so on up to 1500 stay, 500 rows in all.
    if (keepEvery > 1) exec(db, "DELETE FROM messages WHERE id % " + std::to_string(keepEvery) + " != 0;");
    // Closing the last connection also moves the WAL's content into the main file, so the size
    // read next is complete.
    sqlite3_close(db);
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_size;
}

// A missing file gives -1, which no real file can have, so the result also serves as a test for
// absence.
std::int64_t sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

struct MailFixture : SpeedFixture {
    std::string mailFolder = home + "/Library/Mail";
    std::string index(const std::string& version) const { return mailFolder + "/" + version + "/MailData/Envelope Index"; }
    // Goes through the engine's run() with a single task, so anything but one outcome is an error
    // in the run and throws.
    SpeedTaskOutcome compact(bool mailIsOpen = false, bool access = true) {
        auto outcomes = engine().run({mail}, context(access), mailIsOpen);
        if (outcomes.size() != 1) throw std::runtime_error("not one outcome");
        return outcomes[0];
    }
    // Formats the saving with the same Bytes::string as the app, so the tests don't depend on how
    // sizes are worded.
    static SpeedTaskOutcome smaller(std::int64_t saved) {
        return {mail, true, "Mail's index is " + Bytes::string(saved) + " smaller."};
    }
};

TEST(MailIndex, TheNewestVersionWithAnIndexIsCompacted) {
    // Versions are compared as numbers: as text "V9" would beat "V10". In the second row V10 has
    // no index, so V9 is taken.
    struct Case {
        std::vector<std::string> withIndex;
        std::vector<std::string> withoutIndex;  // version folders holding MailData but no index
        std::string chosen;
    } cases[] = {
        {{"V8", "V10", "V9"}, {}, "V10"},
        {{"V9", "V8"}, {"V10"}, "V9"},
        // Not versions: no number, not only a number, not a V folder.
        {{"V2", "V", "Vx", "MailData", "V10.bak", "v11", "V 12"}, {}, "V2"},
    };
    for (const auto& c : cases) {
        MailFixture f;
        std::map<std::string, std::int64_t> sizes;
        // Recorded before the run, both to work out the saving and to show afterwards that the
        // other versions kept their size.
        for (const auto& v : c.withIndex) sizes[v] = makeIndex(f.index(v), false);
        for (const auto& v : c.withoutIndex) test::makeDirs(f.mailFolder + "/" + v + "/MailData");
        EXPECT_EQ(PerformanceEngine::envelopeIndexPath(f.home), f.index(c.chosen));
        auto outcome = f.compact();
        EXPECT_EQ(outcome, MailFixture::smaller(sizes[c.chosen] - sizeOf(f.index(c.chosen)))) << c.chosen;
        // Two thirds of the rows were deleted, so about a third of the size should remain, well
        // under half.
        EXPECT_LT(sizeOf(f.index(c.chosen)), sizes[c.chosen] / 2) << c.chosen;
        for (const auto& [v, size] : sizes) {
            if (v == c.chosen) continue;
            EXPECT_EQ(sizeOf(f.index(v)), size) << v << " is not the one to compact";
        }
    }
}

TEST(MailIndex, RefusalsComeBeforeAnythingIsRead) {
    MailFixture f;
    const std::int64_t size = makeIndex(f.index("V10"), false);
    // Both reasons apply here, and the open Mail is reported first.
    EXPECT_EQ(f.compact(true, false), (SpeedTaskOutcome{mail, false, "Quit Mail first, then run it again."}));
    EXPECT_EQ(f.compact(true, true), (SpeedTaskOutcome{mail, false, "Quit Mail first, then run it again."}));
    EXPECT_EQ(f.compact(false, false), (SpeedTaskOutcome{mail, false, "Needs Full Disk Access to reach Mail's files."}));
    EXPECT_EQ(sizeOf(f.index("V10")), size);

    MailFixture empty;
    // This home has no Mail folder at all. Below, the version folder exists but holds no index,
    // and the answer is the same success.
    EXPECT_EQ(empty.compact(), (SpeedTaskOutcome{mail, true, "Mail has no messages on this Mac yet."}));
    test::makeDirs(empty.mailFolder + "/V10/MailData");
    EXPECT_EQ(empty.compact(), (SpeedTaskOutcome{mail, true, "Mail has no messages on this Mac yet."}));
    // Something that SQLite cannot open for writing.
    test::makeDirs(empty.index("V10"));
    // A folder stands at the index's path, so it is found as the index but fails on opening. That
    // is a failure, unlike having no index.
    EXPECT_EQ(empty.compact(), (SpeedTaskOutcome{mail, false, "Mail's index could not be opened."}));
}

TEST(MailIndex, AlreadyCompactAndWALMode) {
    MailFixture f;
    const std::string path = f.index("V10");
    // With keepEvery at 1 nothing is deleted, so there are no free pages to give back.
    const std::int64_t size = makeIndex(path, false, 200, 1);
    EXPECT_EQ(f.compact(), (SpeedTaskOutcome{mail, true, "Mail's index was already compact."}));
    EXPECT_EQ(sizeOf(path), size);

    // Mail keeps its index in WAL mode: the main file shrinks only once the connection is closed.
    MailFixture w;
    const std::string walPath = w.index("V10");
    const std::int64_t before = makeIndex(walPath, true);
    auto outcome = w.compact();
    const std::int64_t after = sizeOf(walPath);
    EXPECT_LT(after, before / 2);
    // The reported saving must match the sizes seen from outside, so it has to be measured after
    // the engine has closed its connection.
    EXPECT_EQ(outcome, MailFixture::smaller(before - after));
    EXPECT_EQ(sizeOf(walPath + "-wal"), -1) << "the last connection checkpoints and removes the log";
    // The messages are all still there.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(walPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM messages;", -1, &count, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    // Of the 1500 rows every third was kept, and compacting must not lose one.
    EXPECT_EQ(sqlite3_column_int(count, 0), 500);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

// A sqlite3 shell that holds the database's write lock until it is told to let go.
class LockHolder {
public:
    // One pipe feeds the shell's input and the other carries its output back.
    explicit LockHolder(const std::string& path) {
        int in[2], out[2];
        // Close-on-exec keeps the original pipe ends out of the shell; the copies made by dup2
        // stay open. If the shell kept a writing end of its own input, it would not see the end of
        // input and the destructor would wait without end.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const char* argv[] = {"sqlite3", path.c_str(), nullptr};
        // posix_spawnp looks the program up in PATH and returns the error code itself.
        int rc = ::posix_spawnp(&pid_, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (rc != 0) throw std::runtime_error("sqlite3 cannot be started");
        // The shell works through its input in order, so the marker is printed after BEGIN has
        // been run.
        say("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        // The shell answers only once it holds the lock.
        std::string seen;
        // Read byte by byte up to the marker. If the shell exits early, read returns 0 and the
        // loop ends, so the check below reports it.
        char c;
        while (seen.find("locked\n") == std::string::npos && ::read(output_, &c, 1) == 1) seen += c;
        if (seen.find("locked\n") == std::string::npos) throw std::runtime_error("no lock: " + seen);
    }
    // Closing the input ends the shell, so it must come before waitpid. Waiting for the exit means
    // that the lock is gone once the holder is destroyed.
    ~LockHolder() {
        say("COMMIT;\n");
        ::close(input_);
        ::close(output_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

private:
    void say(std::string_view text) {
        if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) throw std::runtime_error("write");
    }
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
};

// Waits out the five seconds of the busy time-out once; nothing is measured.
TEST(MailIndex, ALockHeldByAnotherProcessIsInUse) {
    MailFixture f;
    const std::string path = f.index("V10");
    const std::int64_t size = makeIndex(path, true);
    // Capturing starts before the compaction so that its error record is caught.
    ScopedLogCapture log;
    {
        // The inner block limits the lock's life: at its end the shell has exited and the index
        // can be compacted again.
        LockHolder holder(path);
        EXPECT_EQ(f.compact(), (SpeedTaskOutcome{mail, false, "Mail's index is in use. Quit Mail and try again."}));
    }
    auto records = log.sink().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "monitor");
    EXPECT_EQ(records[0].level, LogLevel::error);
    // The log keeps SQLite's own wording, while the outcome tells the user what to do.
    EXPECT_EQ(records[0].rendered(), "Mail VACUUM failed: database is locked");
    EXPECT_EQ(sizeOf(path), size);

    // Once the other process has let go, the same index compacts.
    EXPECT_TRUE(f.compact().succeeded);
    // The index still had its deleted rows' pages, since the blocked try changed nothing, so this
    // second run has space to free.
    EXPECT_LT(sizeOf(path), size);
}

}  // namespace
}  // namespace kiv
