/*
 * Makes real files on disk for the tests, in three ways: sparse ones that have a size but hardly
 * any blocks, filled ones that take up space, and seeded ones whose contents can be repeated.
 * Other helpers set a file's dates, turn its status into a walk record, or reduce a category to
 * sets of paths for comparison. The recording cache stands in front of an optional real cache and
 * can be told to fail, while the FIFO helper runs a body beside a watcher thread that frees a
 * blocked reader. The file helpers throw when a system call they check fails, so a broken fixture
 * doesn't pass for a result.
 */
#include "Fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TestSupport/TestSupport.h"

namespace kiv::test {

std::string sizedFile(const std::string& path, std::int64_t bytes) {
    writeFile(path);
    // Extending a file this way leaves a hole, so the logical size grows while hardly any blocks
    // are allocated.
    if (::truncate(path.c_str(), bytes) != 0) throw std::runtime_error("truncate " + path);
    return path;
}

std::string filledFile(const std::string& path, std::int64_t bytes) {
    return writeFile(path, std::string(static_cast<size_t>(bytes), 'k'));
}

void setModified(const std::string& path, Date when) {
    double s = secondsSince1970(when);
    // floor rounds towards the past on both sides of 1970: -0.5 becomes -1, where a bare cast
    // would give 0. The nanoseconds are zero, so a date with a fraction of a second reads back as
    // the whole second below it.
    timespec t{static_cast<time_t>(std::floor(s)), 0};
    timespec times[2] = {t, t};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path);
}

ScanContext contextFor(const std::string& home) {
    return ScanContext{Locations(home, home + "/system-root", 501), true, {}, {}, ScanPreferences()};
}

FoundFile foundFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path);
    // The size is given twice, as logical and as honest size, so a sparse file isn't taken for one
    // that frees little. The fields after the link count keep their defaults.
    return FoundFile{path,
                     st.st_size,
                     st.st_size,
                     st.st_mtim.tv_sec,
                     static_cast<std::int64_t>(st.st_dev),
                     st.st_ino,
                     static_cast<std::uint32_t>(st.st_nlink)};
}

std::string randomFile(const std::string& path, std::int64_t bytes, unsigned seed) {
    // The sequence of mt19937 is fixed by the standard, and each draw gives one byte. With the
    // same seed, a shorter file is therefore a prefix of a longer one.
    std::mt19937 rng(seed);
    std::string contents(static_cast<size_t>(bytes), '\0');
    for (char& c : contents) c = static_cast<char>(rng());
    return writeFile(path, contents);
}

// No category gives an empty set. Order is lost on purpose, and two groups with the same paths
// would merge into one.
PathSets pathSets(const std::optional<ScanCategory>& category) {
    PathSets out;
    if (!category) return out;
    for (const ScanGroup& g : category->groups) {
        std::set<std::string> paths;
        for (const ScanItem& item : g.items) paths.insert(item.path);
        out.insert(std::move(paths));
    }
    return out;
}

HashMap RecordingCache::cachedHashes(const std::vector<FileHashKey>& keys) {
    // Counted before the failure is thrown, so a test can see that a read was tried.
    ++reads;
    if (failReads) throw std::runtime_error("the cache cannot be read");
    return inner ? inner->cachedHashes(keys) : HashMap{};
}

CachedDigests RecordingCache::cachedDigests(const std::vector<FileHashKey>& keys) {
    ++reads;
    if (failReads) throw std::runtime_error("the cache cannot be read");
    return inner ? inner->cachedDigests(keys) : CachedDigests(keys.size());
}

void RecordingCache::storeHashes(const HashMap& entries) {
    ++writes;
    // Kept before the failure is thrown, so a refused write can still be inspected; the inner
    // cache doesn't get it.
    stored = entries;
    if (failWrites) throw std::runtime_error("the cache cannot be written");
    if (inner) inner->storeHashes(entries);
}

bool releasedAFifoReader(const std::string& fifo, const std::function<void()>& body) {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false, released = false;
    // The predicate is tested under the lock before each wait, so a body that ends before the
    // watcher starts waiting isn't missed. A non-blocking open for writing fails at once when the
    // FIFO has no reader. When it succeeds, closing the descriptor gives the reader an end of
    // file.
    std::thread watcher([&] {
        std::unique_lock<std::mutex> g(lock);
        // After the first minute, every reader that blocks after it is let go as well.
        for (auto wait = std::chrono::seconds(60); !finished.wait_for(g, wait, [&] { return done; });
             wait = std::chrono::seconds(1)) {
            // Succeeds only while a reader has the FIFO open or waits to.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                released = true;
                ::close(fd);
            }
        }
    });
    body();
    {
        std::lock_guard<std::mutex> g(lock);
        done = true;
    }
    finished.notify_all();
    watcher.join();
    // Read without the lock, since the join has already ended the only other thread that writes
    // it.
    return released;
}

}  // namespace kiv::test
