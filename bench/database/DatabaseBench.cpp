// Times CleanerDatabase on one file beside two others doing the same statements on that file: a
// bare loop of prepared statements (the floor) and the sqlite3 command line running them from a
// script (a peer). Phases: storeHashes of 100,000 entries, cachedHashes of the same keys, 2,000
// appends of 50 details each, and one records(area: none, limit: 2000). The appends go to one
// history that all three fill in turns, 100 appends at a time.
//
// Usage: kiv-bench-database [folder] [rounds] [entries] [appends]
// The three take turns in a new order each round, so a busy machine slows all of them alike; the
// ratios printed last are the medians of the per-round ratios, of wall time and of CPU time.
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "Storage/CleanerDatabase.h"

// POSIX leaves this declaration to the program. It stands outside the unnamed namespace, where it
// would name a different variable from the C library's.
extern char** environ;

namespace {

using namespace kiv;

// Both values are seconds. They start at zero because the append phase adds up the timings of its
// blocks in them.
struct Timing {
    double wall = 0, cpu = 0;
};

// Covers user and system time of all threads in this process, but not of child processes, which is
// why the command line is measured another way.
double processCPU() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

template <typename F>
Timing timeHere(F&& work) {
    // The results of `work` leave through its captures, so only the call itself lies between the
    // clock readings.
    auto w0 = std::chrono::steady_clock::now();
    double c0 = processCPU();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count(), processCPU() - c0};
}

// The command line reading a script on its standard input; its CPU time comes from wait4.
Timing timeCommandLine(const std::string& file, const std::string& script) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The script becomes standard input and the answers go to /dev/null, so neither a terminal nor
    // a pipe slows the peer. Standard error stays open for its messages.
    posix_spawn_file_actions_addopen(&actions, 0, script.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // With -bail the shell stops at the first failing statement and exits with an error, which the
    // status check below relies on.
    const char* argv[] = {"sqlite3", "-batch", "-bail", file.c_str(), nullptr};
    // The clock starts before the spawn, so the peer's wall time includes starting the process,
    // opening the database and parsing the script.
    auto w0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "sqlite3", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::fprintf(stderr, "cannot start sqlite3\n");
        std::exit(1);
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    posix_spawn_file_actions_destroy(&actions);
    // A shell killed by a signal has no exit status, so WIFEXITED is asked first. Either failure
    // ends the benchmark, since the time of a broken run means nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sqlite3 failed on %s\n", script.c_str());
        std::exit(1);
    }
    auto sec = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
    return {wall, sec(ru.ru_utime) + sec(ru.ru_stime)};
}

// The bare floor: the same statements through the C library, nothing around them.
class Bare {
public:
    explicit Bare(const std::string& file) {
        // There is no create flag, so the file must exist already; main constructs CleanerDatabase
        // first for this reason. NOMUTEX leaves out the connection's lock, so only one thread at a
        // time may use this object.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) die();
        // Other connections write to the same file, so a lock still held is waited for, up to 5000
        // milliseconds, instead of failing at once.
        exec("PRAGMA busy_timeout = 5000");
    }
    ~Bare() { sqlite3_close_v2(db_); }

    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die();
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        // The persistent flag tells SQLite that the statement will be kept and run many times. The
        // caller owns the result and has to finalize it.
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) die();
        return s;
    }
    void done(sqlite3_stmt* s) {
        // For statements that return no rows: anything but SQLITE_DONE ends the program. The reset
        // makes the statement ready for new values, while old bindings stay until they are
        // replaced.
        if (sqlite3_step(s) != SQLITE_DONE) die();
        sqlite3_reset(s);
    }
    [[noreturn]] void die() {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
        std::exit(1);
    }

    // Both hashes of each entry are dereferenced unchecked, so they must be set, as they are in
    // the map main builds. All rows go into one transaction, which costs one commit instead of one
    // for each row.
    void store(const HashMap& entries, double now) {
        auto* s = prepare("INSERT OR REPLACE INTO fileHash (device, inode, size, modified, partial, full, seen) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)");
        auto* purge = prepare("DELETE FROM fileHash WHERE seen < ?");
        exec("BEGIN IMMEDIATE");
        for (const auto& [k, h] : entries) {
            sqlite3_bind_int64(s, 1, k.device);
            sqlite3_bind_int64(s, 2, k.inode);
            sqlite3_bind_int64(s, 3, k.size);
            sqlite3_bind_int64(s, 4, k.modified);
            // SQLITE_STATIC makes no copy, so the text must stay alive until the statement has
            // run. Here it belongs to `entries`, which outlives the loop.
            sqlite3_bind_text(s, 5, h.partial->data(), static_cast<int>(h.partial->size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 6, h.full->data(), static_cast<int>(h.full->size()), SQLITE_STATIC);
            sqlite3_bind_double(s, 7, now);
            done(s);
        }
        // 7,776,000 seconds are 90 days of 86,400. The rows just written carry `now` and main
        // empties the table beforehand, so nothing is deleted, yet the search is still part of the
        // measured work.
        sqlite3_bind_double(purge, 1, now - 7'776'000);
        done(purge);
        exec("COMMIT");
        sqlite3_finalize(s);
        sqlite3_finalize(purge);
    }

    // Looks a file up by device and inode and compares size and modification time afterwards, so a
    // row for a changed file counts as not found. The enclosing transaction saves taking the read
    // lock again for each key.
    size_t read(const std::vector<FileHashKey>& keys) {
        auto* s = prepare("SELECT partial, full, size, modified FROM fileHash WHERE device = ? AND inode = ?");
        HashMap found;
        found.reserve(keys.size());
        exec("BEGIN");
        for (const auto& k : keys) {
            sqlite3_bind_int64(s, 1, k.device);
            sqlite3_bind_int64(s, 2, k.inode);
            if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 2) == k.size &&
                sqlite3_column_int64(s, 3) == k.modified)
                found.try_emplace(k, CachedHash{std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                                   std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)))});
            // The column pointers are valid only until this reset, so the strings are copied
            // before it. done() would not fit here, because a step that finds a row returns
            // SQLITE_ROW.
            sqlite3_reset(s);
        }
        exec("COMMIT");
        sqlite3_finalize(s);
        return found.size();
    }

    // Each record has a transaction of its own, so the commits dominate this phase. The command
    // line's script keeps the same boundaries; merging them on one side would spoil the
    // comparison.
    void append(std::span<const HistoryRecord> records) {
        auto* insert = prepare("INSERT INTO history (date, area, title, itemCount, bytes, failedCount, details) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)");
        // Keeps the 2,000 newest rows by date. The three contenders fill one table, so with the
        // default sizes it holds 1,800 rows after six blocks of 3 × 100, and the deletions begin
        // in the seventh.
        auto* trim = prepare("DELETE FROM history WHERE id NOT IN (SELECT id FROM history ORDER BY date DESC LIMIT 2000)");
        for (const auto& r : records) {
            // The encoding is timed here, while the script for the command line already holds its
            // result as a hex literal.
            std::string details = encodeHistoryDetails(r.details);
            exec("BEGIN IMMEDIATE");
            sqlite3_bind_double(insert, 1, secondsSince1970(r.date));
            // The area is fixed text, which matches the records because main gives them all
            // Area::cleanup.
            sqlite3_bind_text(insert, 2, "cleanup", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, r.title.data(), static_cast<int>(r.title.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 4, r.itemCount);
            sqlite3_bind_int64(insert, 5, r.bytes);
            sqlite3_bind_int64(insert, 6, r.failedCount);
            sqlite3_bind_blob(insert, 7, details.data(), static_cast<int>(details.size()), SQLITE_STATIC);
            done(insert);
            done(trim);
            exec("COMMIT");
        }
        sqlite3_finalize(insert);
        sqlite3_finalize(trim);
    }

    size_t records() {
        struct Row {
            std::int64_t id;
            double date;
            std::string area, title;
            std::int64_t itemCount, bytes, failedCount;
            std::string details;
        };
        // SELECT * returns columns in table order, and the code below reads them by position, from
        // the id at 0 to the details at 7.
        auto* s = prepare("SELECT * FROM history ORDER BY date DESC LIMIT ?");
        sqlite3_bind_int64(s, 1, 2000);
        std::vector<Row> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            // Takes the length from SQLite instead of looking for a terminator, so details that
            // contain zero bytes are copied whole.
            auto text = [&](int c) {
                return std::string(static_cast<const char*>(sqlite3_column_blob(s, c)),
                                   static_cast<size_t>(sqlite3_column_bytes(s, c)));
            };
            rows.push_back({sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1), text(2), text(3),
                            sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5), sqlite3_column_int64(s, 6), text(7)});
        }
        sqlite3_finalize(s);
        return rows.size();
    }

private:
    sqlite3* db_ = nullptr;
};

std::string hex(std::string_view bytes) { return hexString(bytes); }

// Makes 32 bytes and returns them as 64 hex digits. For i = 0 and salt 'p' (112) the bytes are
// 112, 119, 126 and so on, so the text begins "70777e". Numbers 256 apart give the same digest,
// which does no harm since rows are found by their keys.
std::string digest(std::int64_t i, char salt) {
    std::string s(32, '\0');
    for (size_t b = 0; b < s.size(); ++b) s[b] = static_cast<char>((i * 131 + static_cast<std::int64_t>(b) * 7 + salt) & 0xff);
    return hex(s);
}

// Sorts its own copy, so the caller's order is kept. It needs at least one value; for an even
// count it takes the mean of the middle two, so 1, 2, 3, 4 give 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The values index `names` and the second level of `times`, so their order must match the names
// below.
enum Who { database, bare, commandLine };
constexpr const char* names[] = {"CleanerDatabase", "bare loop", "sqlite3"};
// The position of a phase is the first index of `times`: 0 for storing up to 3 for reading the
// history.
constexpr const char* phases[] = {"storeHashes", "cachedHashes", "append", "records"};

}  // namespace

int main(int argc, char** argv) {
    // Line buffering shows each round as soon as it ends, even when the output goes to a file or a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string folder = argc > 1 ? argv[1] : "/tmp";
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::int64_t entries = argc > 3 ? std::atoll(argv[3]) : 100'000;
    int appends = argc > 4 ? std::atoi(argv[4]) : 2000;
    // The process id gives parallel runs in one folder separate databases and scripts.
    std::string work = folder + "/kiv-bench-database." + std::to_string(::getpid());
    const std::string file = work + "/cleaner.sqlite";

    // Has to come first: nothing else here creates the work folder or the tables, and both the
    // bare connection and the scripts depend on them.
    CleanerDatabase db(file);
    Bare floor(file);

    HashMap map;
    std::vector<FileHashKey> keys;
    for (std::int64_t i = 0; i < entries; ++i) {
        // The inode alone makes each key unique. Entry 2 gets inode 1,000,002, size 6,096 and time
        // 1,700,000,002.
        FileHashKey k{16'777'220, 1'000'000 + i, 4096 + i * 1000, 1'700'000'000 + i};
        map[k] = {digest(i, 'p'), digest(i, 'f')};
        keys.push_back(k);
    }
    std::vector<HistoryRecord> records;
    for (int a = 0; a < appends; ++a) {
        HistoryRecord r;
        // Dates rise by one second per record, so the trimming by date drops the earliest appended
        // first.
        r.date = dateFromSeconds(1'700'000'000.0 + a);
        r.area = Area::cleanup;
        r.title = "Cleanup";
        r.itemCount = 50;
        r.bytes = 123'456'789;
        for (int d = 0; d < 50; ++d)
            r.details.push_back({"/Users/ann/Library/Caches/com.example.app" + std::to_string(a) + "/Cache.db-" + std::to_string(d),
                                 4096 * d, "Deleted"});
        records.push_back(std::move(r));
    }

    // The command line's scripts, written once; the statements are the ones the object runs.
    const double now = secondsSince1970(kiv::now());
    const std::string storeScript = work + "/store.sql", readScript = work + "/read.sql", recordsScript = work + "/records.sql";
    // The appends go in blocks that the three take turns at, so that the disk's flushes, which set
    // their pace and swing widely on a shared machine, weigh on all three alike.
    const size_t blockSize = 100, blocks = (records.size() + blockSize - 1) / blockSize;
    auto block = [&](size_t b) {
        return std::span<const HistoryRecord>(records).subspan(b * blockSize, std::min(blockSize, records.size() - b * blockSize));
    };
    auto appendScript = [&](size_t b) { return work + "/append" + std::to_string(b) + ".sql"; };
    {
        // The inner scope closes and flushes these files before any sqlite3 process reads them;
        // each append script is closed likewise at the end of its loop pass.
        std::ofstream s(storeScript), r(readScript), q(recordsScript);
        char nowText[64], purgeText[64];
        // Six fixed decimals, because a stream's default of six significant digits would shorten a
        // time such as 1700000000 to 1.7e+09.
        std::snprintf(nowText, sizeof nowText, "%.6f", now);
        std::snprintf(purgeText, sizeof purgeText, "%.6f", now - 7'776'000);
        s << "BEGIN IMMEDIATE;\n";
        for (const auto& [k, h] : map)
            s << "INSERT OR REPLACE INTO fileHash (device, inode, size, modified, partial, full, seen) VALUES (" << k.device
              << ", " << k.inode << ", " << k.size << ", " << k.modified << ", '" << *h.partial << "', '" << *h.full
              << "', " << nowText << ");\n";
        s << "DELETE FROM fileHash WHERE seen < " << purgeText << ";\nCOMMIT;\n";
        r << "BEGIN;\n";
        for (const auto& k : keys)
            r << "SELECT partial, full, size, modified FROM fileHash WHERE device = " << k.device << " AND inode = " << k.inode
              << ";\n";
        r << "COMMIT;\n";
        for (size_t b = 0; b < blocks; ++b) {
            std::ofstream a(appendScript(b));
            for (const auto& rec : block(b)) {
                char date[64];
                std::snprintf(date, sizeof date, "%.6f", secondsSince1970(rec.date));
                a << "BEGIN IMMEDIATE;\nINSERT INTO history (date, area, title, itemCount, bytes, failedCount, details) VALUES ("
                  << date << ", 'cleanup', '" << rec.title << "', " << rec.itemCount << ", " << rec.bytes << ", "
                  << rec.failedCount << ", X'" << hex(encodeHistoryDetails(rec.details)) << "');\n"
                  << "DELETE FROM history WHERE id NOT IN (SELECT id FROM history ORDER BY date DESC LIMIT 2000);\nCOMMIT;\n";
            }
        }
        q << "SELECT * FROM history ORDER BY date DESC LIMIT 2000;\n";
    }

    std::printf("%lld hash entries, %d appends of 50 details, %d rounds, file %s\n", static_cast<long long>(entries), appends,
                rounds, file.c_str());
    // times[phase][who][round]
    std::array<std::array<std::vector<Timing>, 3>, 4> times;
    for (int round = 0; round < rounds; ++round) {
        std::array<Who, 3> order{database, bare, commandLine};
        // Round 0 starts with the database, round 1 with the bare loop, round 2 with the command
        // line, so three rounds give each of them every position once.
        std::rotate(order.begin(), order.begin() + round % 3, order.end());

        for (Who w : order) {
            // Runs outside the timing, so each contender starts with an empty table in a compacted
            // file. The rows of the last one stay for the lookups that follow.
            floor.exec("DELETE FROM fileHash; VACUUM");
            Timing t = w == database      ? timeHere([&] { db.storeHashes(map); })
                       : w == bare        ? timeHere([&] { floor.store(map, now); })
                                          : timeCommandLine(file, storeScript);
            times[0][w].push_back(t);
        }
        for (Who w : order) {
            size_t found = 0;
            Timing t = w == database      ? timeHere([&] { found = db.cachedHashes(keys).size(); })
                       : w == bare        ? timeHere([&] { found = floor.read(keys); })
                                          : (found = keys.size(), timeCommandLine(file, readScript));
            // Catches a contender that looks fast because it misses rows. The command line's
            // answers are thrown away, so its count is simply set to the expected one and its exit
            // status is the only check.
            if (found != keys.size()) {
                std::fprintf(stderr, "%s found %zu of %zu\n", names[w], found, keys.size());
                return 1;
            }
            times[1][w].push_back(t);
        }
        // Done once per round and not once per contender, because all three add to the same
        // history.
        floor.exec("DELETE FROM history; VACUUM");
        std::array<Timing, 3> appended{};
        for (size_t b = 0; b < blocks; ++b) {
            for (Who w : order) {
                Timing t = w == database ? timeHere([&] {
                    for (const auto& r : block(b)) db.append(r);
                })
                           : w == bare   ? timeHere([&] { floor.append(block(b)); })
                                         : timeCommandLine(file, appendScript(b));
                appended[w].wall += t.wall;
                appended[w].cpu += t.cpu;
            }
            // The lead changes after each block as well. The order left at the end differs from
            // the round's first one, which is harmless since results are filed by contender and
            // not by position.
            std::rotate(order.begin(), order.begin() + 1, order.end());
        }
        for (Who w : order) times[2][w].push_back(appended[w]);
        for (Who w : order) {
            Timing t = w == database      ? timeHere([&] { (void)db.records(std::nullopt, 2000); })
                       : w == bare        ? timeHere([&] { (void)floor.records(); })
                                          : timeCommandLine(file, recordsScript);
            times[3][w].push_back(t);
        }
        for (int p = 0; p < 4; ++p)
            std::printf("round %d %-12s  %s %.3f s (cpu %.3f)  %s %.3f s (cpu %.3f)  %s %.3f s (cpu %.3f)\n", round + 1,
                        phases[p], names[0], times[p][0].back().wall, times[p][0].back().cpu, names[1],
                        times[p][1].back().wall, times[p][1].back().cpu, names[2], times[p][2].back().wall,
                        times[p][2].back().cpu);
    }

    std::printf("\nmedian ratios of CleanerDatabase to each, wall / cpu:\n");
    for (int p = 0; p < 4; ++p) {
        std::vector<double> wb, cb, wc, cc;
        for (int r = 0; r < rounds; ++r) {
            // Dividing within a round compares times taken under similar load: 1.2 s against 0.8 s
            // gives 1.5, and a value above 1 means CleanerDatabase was slower. The median then
            // keeps one disturbed round from deciding the result.
            wb.push_back(times[p][0][r].wall / times[p][1][r].wall);
            cb.push_back(times[p][0][r].cpu / times[p][1][r].cpu);
            wc.push_back(times[p][0][r].wall / times[p][2][r].wall);
            cc.push_back(times[p][0][r].cpu / times[p][2][r].cpu);
        }
        std::printf("%-12s  to bare loop %.3f / %.3f   to sqlite3 %.3f / %.3f\n", phases[p], median(wb), median(cb),
                    median(wc), median(cc));
    }
    // The files go first because rmdir removes only an empty folder.
    std::remove(storeScript.c_str());
    std::remove(readScript.c_str());
    for (size_t b = 0; b < blocks; ++b) std::remove(appendScript(b).c_str());
    std::remove(recordsScript.c_str());
    std::remove(file.c_str());
    ::rmdir(work.c_str());
    return 0;
}
