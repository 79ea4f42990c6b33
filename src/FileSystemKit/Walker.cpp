// The walker's workers share one stack of folders under one lock, taken twice per folder (to take
// a folder, to hand back its subfolders) and never while a folder is read or visited. The walk is
// over when the stack is empty and no folder is being read: only then can no new work appear.
#include "FileSystemKit/Walker.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "FileSystemKit/BulkReader.h"

namespace kiv {

void WalkVisitor::unreadable(const std::string&, std::int64_t, std::int32_t) {}

namespace {

struct Work {
    std::string path;
    std::int64_t context = 0;
    std::int64_t depth = 0;
};

struct WalkState {
    WalkState(const WalkOptions& o, WalkVisitor& v, CancellationFlag& c) : options(o), visitor(v), cancel(c) {}

    std::mutex lock;
    std::condition_variable condition;
    // Guarded by `lock`.
    std::vector<Work> stack;
    std::int64_t busy = 0;
    int workersLeft = 0;
    WalkStats stats;
    // Fixed for the whole walk.
    const WalkOptions& options;
    WalkVisitor& visitor;
    CancellationFlag& cancel;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

thread_local std::string currentName;

// Names the calling thread; the kernel gets the short form because it keeps 15 characters.
void nameThread(int number) {
    currentName = std::string(FileWalker::threadNamePrefix) + std::to_string(number);
    std::string shortName = std::string(FileWalker::kernelThreadNamePrefix) + std::to_string(number);
    shortName.resize(std::min<std::size_t>(shortName.size(), 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::optional<Work> takeWork(WalkState& s) {
    std::unique_lock<std::mutex> g(s.lock);
    for (;;) {
        // Read under our lock, so a cancel that lands while we decide to wait still wakes us:
        // the cancel observer takes this lock before it broadcasts.
        if (s.cancel.isCancelled()) {
            s.stack.clear();
            if (s.busy == 0) s.condition.notify_all();
            return std::nullopt;
        }
        if (!s.stack.empty()) {
            Work w = std::move(s.stack.back());
            s.stack.pop_back();
            ++s.busy;
            return w;
        }
        if (s.busy == 0) {
            s.condition.notify_all();
            return std::nullopt;
        }
        s.condition.wait(g);
    }
}

void handBack(WalkState& s, std::vector<Work>& batch) {
    {
        std::lock_guard<std::mutex> g(s.lock);
        for (Work& w : batch) s.stack.push_back(std::move(w));
        --s.busy;
    }
    // Outside the lock, so that woken workers do not stumble on it at once; the state they wait
    // for has already changed under it.
    s.condition.notify_all();
    batch.clear();
}

// Adds a worker's counts; the last one to finish closes the stats.
void finishWorker(WalkState& s, std::int64_t directories, std::int64_t files, std::int64_t unreadable) {
    std::lock_guard<std::mutex> g(s.lock);
    s.stats.directories += directories;
    s.stats.files += files;
    s.stats.unreadable += unreadable;
    if (--s.workersLeft == 0) {
        s.stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
        s.stats.cancelled = s.cancel.isCancelled();
    }
}

void runWorker(WalkState& s) {
    BulkReader reader(s.options.privateSize);
    std::int64_t directories = 0, files = 0, unreadable = 0;
    DirectoryListing listing;  // reused, so its lists keep their capacity from folder to folder
    std::vector<Work> batch;
    while (std::optional<Work> work = takeWork(s)) {
        int fd = openDirectory(work->path);
        if (fd < 0) {
            int error = errno;
            ++unreadable;
            s.visitor.unreadable(work->path, work->context, error);
            handBack(s, batch);
            continue;
        }
        listing.path = std::move(work->path);
        listing.context = work->context;
        listing.depth = work->depth;
        listing.files.clear();
        listing.directories.clear();
        std::int32_t status = reader.read(fd, [&listing](RawEntry& e) {
            (e.type == EntryType::directory ? listing.directories : listing.files).push_back(std::move(e));
        });
        ::close(fd);
        if (status != 0) {
            ++unreadable;
            s.visitor.unreadable(listing.path, listing.context, status);
        }
        ++directories;
        files += static_cast<std::int64_t>(listing.files.size());

        WalkAnswer answer = s.visitor.visit(listing);

        std::size_t n = std::min(answer.size(), listing.directories.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (!answer[i]) continue;
            const RawEntry& d = listing.directories[i];
            if (d.isMountPoint && !s.options.crossMountPoints) continue;
            std::string child = joinPath(listing.path, d.name);
            if (!s.options.skipPaths.empty() && s.options.skipPaths.count(child)) continue;
            batch.push_back(Work{std::move(child), *answer[i], listing.depth + 1});
        }
        handBack(s, batch);
    }
    finishWorker(s, directories, files, unreadable);
}

}  // namespace

namespace FileWalker {

const std::string& currentThreadName() { return currentName; }

WalkStats walk(const std::vector<WalkRoot>& roots, const WalkOptions& options, WalkVisitor& visitor,
               CancellationFlag& cancel) {
    WalkState s(options, visitor, cancel);
    s.stack.reserve(roots.size());
    for (const WalkRoot& r : roots) s.stack.push_back(Work{r.path, r.context, 0});
    const int count = std::max(1, options.threads);
    s.workersLeft = count;

    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    bool runHere = false;
    {
        // A cancel from any thread wakes every waiting worker at once instead of leaving them
        // asleep until some busy worker hands back its folder. The observer takes our lock, so
        // it is removed (end of this scope) only after the workers are gone and no lock is held.
        CancellationObserver wake(&cancel, [&s] {
            std::lock_guard<std::mutex> g(s.lock);
            s.condition.notify_all();
        });
        for (int i = 0; i < count; ++i) {
            try {
                threads.emplace_back([&s, i] {
                    nameThread(i);
                    runWorker(s);
                });
            } catch (const std::system_error&) {
                // The system would not give us more threads: the walk goes on with those it has,
                // or on this thread when it has none, rather than fail.
                std::lock_guard<std::mutex> g(s.lock);
                s.workersLeft -= count - i;
                if (threads.empty()) {
                    s.workersLeft = 1;
                    runHere = true;
                } else if (s.workersLeft == 0) {
                    s.stats.seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
                    s.stats.cancelled = cancel.isCancelled();
                }
                break;
            }
        }
        if (runHere) runWorker(s);
        for (std::thread& t : threads) t.join();
    }
    return s.stats;
}

}  // namespace FileWalker
}  // namespace kiv

std::size_t std::hash<kiv::WalkStats>::operator()(const kiv::WalkStats& s) const noexcept {
    std::size_t h = std::hash<std::int64_t>{}(s.directories);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::int64_t>{}(s.files));
    mix(std::hash<std::int64_t>{}(s.unreadable));
    mix(std::hash<double>{}(s.seconds));
    mix(std::hash<bool>{}(s.cancelled));
    return h;
}
