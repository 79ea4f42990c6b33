// The floor the walker is held against: the barest parallel getdents64 + statx loop. Workers
// share one stack of open folder descriptors; each lists a folder, examines every name relative
// to it and opens each subfolder relative to it, pushing the descriptor. Nothing is kept per
// entry and no folder is shared among threads. Prints "seconds folders entries bytes".
// Usage: kiv-walk-floor ROOT THREADS
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Mirrors the fixed head of the record that getdents64 writes. The name follows d_type directly as
// a zero-terminated string, so it is reached by offset and has no member here.
struct Dirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
};
// The fields before d_type take 8 + 8 + 2 bytes, so the name starts at byte 19. sizeof(Dirent64)
// would give 24, because the struct is padded to a multiple of 8, and would cut off the first five
// characters.
constexpr std::size_t nameOffset = offsetof(Dirent64, d_type) + 1;
constexpr int folderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

struct Shared {
    std::mutex lock;
    std::condition_variable condition;
    std::vector<int> stack;
    // Workers that have taken a folder and not yet handed back its subfolders. Guarded by lock,
    // like stack; the walk is over only when stack is empty and this is 0.
    int busy = 0;
    std::atomic<std::int64_t> folders{0}, entries{0}, bytes{0};
};

void worker(Shared& s) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[262144]);
    std::vector<int> found;
    std::int64_t folders = 0, entries = 0, bytes = 0;
    for (;;) {
        int fd;
        {
            std::unique_lock<std::mutex> g(s.lock);
            // An empty stack alone is no reason to stop, since a busy worker may still push
            // subfolders.
            s.condition.wait(g, [&] { return !s.stack.empty() || s.busy == 0; });
            if (s.stack.empty()) break;
            fd = s.stack.back();
            s.stack.pop_back();
            ++s.busy;
        }
        ++folders;
        for (;;) {
            long n = ::syscall(SYS_getdents64, fd, buffer.get(), 262144);
            if (n <= 0) break;
            for (long off = 0; off < n;) {
                const auto* d = reinterpret_cast<const Dirent64*>(buffer.get() + off);
                // Advanced before any continue below, so a skipped entry cannot be read again
                // forever.
                off += d->d_reclen;
                const char* name = reinterpret_cast<const char*>(d) + nameOffset;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                struct statx sx;
                // An entry that vanished or cannot be examined is left out of all counts.
                if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                            STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_ATIME | STATX_MTIME | STATX_INO |
                                STATX_SIZE | STATX_BLOCKS | STATX_BTIME,
                            &sx) != 0)
                    continue;
                ++entries;
                if (S_ISDIR(sx.stx_mode)) {
                    // A subfolder that cannot be opened stays counted as an entry but is never
                    // listed.
                    int child = ::openat(fd, name, folderFlags);
                    if (child >= 0) found.push_back(child);
                } else {
                    // stx_blocks is in units of 512 bytes whatever the file system's block size: 8
                    // blocks are 4096 bytes. A file with several hard links is added once per
                    // name.
                    bytes += static_cast<std::int64_t>(sx.stx_blocks) * 512;
                }
            }
        }
        ::close(fd);
        {
            std::lock_guard<std::mutex> g(s.lock);
            // The push and the decrement share one locked section. Were busy lowered first on its
            // own, another worker could see an empty stack with nobody busy and quit early.
            s.stack.insert(s.stack.end(), found.begin(), found.end());
            --s.busy;
        }
        s.condition.notify_all();
        found.clear();
    }
    s.condition.notify_all();
    // Each worker adds its totals once, at its end, so the threads do not contend for these
    // counters during the walk.
    s.folders += folders;
    s.entries += entries;
    s.bytes += bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ROOT THREADS\n", argv[0]);
        return 64;
    }
    // Every folder waiting on the stack holds a descriptor.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Text that is no number gives 0 from atoi, and so one worker.
    const int threads = std::max(1, std::atoi(argv[2]));
    auto started = std::chrono::steady_clock::now();
    Shared s;
    int top = ::open(argv[1], folderFlags);
    if (top < 0) {
        std::perror(argv[1]);
        return 66;
    }
    s.stack.reserve(4096);
    s.stack.push_back(top);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back([&s] { worker(s); });
    for (std::thread& t : pool) t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%.4f %lld %lld %lld\n", seconds, static_cast<long long>(s.folders.load()),
                static_cast<long long>(s.entries.load()), static_cast<long long>(s.bytes.load()));
    return 0;
}
