// The walker's workers share one stack of folders under one lock, taken twice per folder (to take
// a folder, to hand back its subfolders) and never while a folder is read or visited. The walk is
// over when the stack is empty and no folder is being read: only then can no new work appear.
//
// A folder is opened relative to its parent's descriptor, never by its path, so a parent swapped
// for a link cannot lead the walk elsewhere; the parents still awaited form a bounded shared set,
// and past it a folder is opened from its held root refusing links on the whole way. Each worker
// keeps its listing's storage (entries and long names) from folder to folder, so a walk allocates
// per folder at most, not per entry. A huge folder's names are read once and, while other workers
// are idle, examined by all of them in ranges; the owner visits the one listing when all are in.
#include "FileSystemKit/Walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "CleanerCore/BlockingIO.h"
#include "FileSystemKit/BulkReader.h"
#include "PlatformKit/Descriptors.h"

namespace kiv {

int activeProcessors() {
    // A process pinned to a few processors (taskset, a container's cpuset) gets no more out of
    // extra threads than it may run at once.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(std::min<long>(online, 1024)) : 1;
}

void WalkVisitor::unreadable(const std::string&, std::int64_t, std::int32_t) {}

namespace {

constexpr int folderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
constexpr std::uint32_t noParent = UINT32_MAX;
// Open parents shared by all workers of a walk; deeper pending folders open from their root.
constexpr std::size_t maximumSharedParents = 128;
// A folder is read alone up to this many entries, and offered to idle workers only past it.
constexpr std::size_t shareAfter = 4096;
constexpr std::size_t rangeSize = 256;
// Storage a worker keeps after a huge folder; beyond it is given back, so that a walk's memory
// follows the folders being read, not the largest ever seen.
constexpr std::size_t keptEntries = 1024;
constexpr std::size_t keptPaths = 1024;

struct Work {
    std::string path;
    std::int64_t context = 0;
    std::int64_t depth = 0;
    std::uint32_t root = 0;             // index into WalkState::roots
    std::uint32_t parent = noParent;    // index into WalkState::parents
    std::uint32_t nameOffset = 0;       // where the last component begins in `path`
};

struct Root {
    std::string path;
    int fd = -1;  // set by the worker that opens it, before any of its subfolders exist
};

struct Parent {
    int fd = -1;
    std::uint32_t waiting = 0;  // subfolders still to be opened from it
};

// The names of the folder being read that do not fit inside an entry, in blocks that stay put
// while the folder's listing lives, so that entries borrow them; kept from folder to folder. A
// huge folder's names past its first ones are gathered here too, before any entry is made, so
// that its listing grows once, to its size, instead of doubling on the way.
class NameArena {
public:
    static constexpr std::size_t blockSize = 64 * 1024;  // a name is at most 255 bytes
    static constexpr std::size_t keptBlocks = 1;

    struct Mark {
        std::size_t block = 0, offset = 0;
    };

    // Copies the name and a zero byte after it.
    const char* add(const char* text, std::size_t length) {
        if (inUse_ == 0 || used_ + length + 1 > blockSize) nextBlock();
        char* p = blocks_[inUse_ - 1].get() + used_;
        std::memcpy(p, text, length);
        p[length] = 0;
        used_ += length + 1;
        return p;
    }
    Mark mark() const { return inUse_ == 0 ? Mark{} : Mark{inUse_ - 1, used_}; }
    // Calls `each(text, length)` for every name added since the mark, in the order added.
    template <class Each>
    void forEachSince(Mark m, Each&& each) const {
        for (std::size_t b = m.block; b < inUse_; ++b) {
            const char* block = blocks_[b].get();
            const std::size_t end = b + 1 == inUse_ ? used_ : ends_[b];
            for (std::size_t at = b == m.block ? m.offset : 0; at < end;) {
                const std::size_t length = std::strlen(block + at);
                each(block + at, length);
                at += length + 1;
            }
        }
    }
    // Every name handed out before is gone.
    void clear() {
        inUse_ = 0;
        used_ = 0;
        if (blocks_.size() > keptBlocks) {
            blocks_.resize(keptBlocks);
            ends_.resize(keptBlocks);
        }
    }

private:
    void nextBlock() {
        if (inUse_ > 0) ends_[inUse_ - 1] = used_;
        if (inUse_ == blocks_.size()) {
            blocks_.emplace_back(new char[blockSize]);
            ends_.push_back(0);
        }
        ++inUse_;
        used_ = 0;
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::size_t> ends_;  // bytes used in each block before the last in use
    std::size_t inUse_ = 0, used_ = 0;
};

// What a huge folder's entries past its first ones carry between a failed examining and their
// putting right: no real type.
constexpr EntryType vanishedMark = static_cast<EntryType>(0xFF);

// A huge folder being examined in ranges. Its gathered entries are, in listing order, the
// listed non-folders from files[firstFile] on and the listed folders from
// directories[firstDirectory] on; a range index counts the first kind, then the second.
struct SharedFolder {
    int fd = -1;
    DirectoryListing* listing = nullptr;
    const BulkReader* reader = nullptr;
    std::size_t firstFile = 0, firstDirectory = 0, fileCount = 0, total = 0;
    std::atomic<std::size_t> next{0};
    int helpers = 0;  // guarded by the walk's lock

    RawEntry& at(std::size_t i) const {
        return i < fileCount ? listing->files[firstFile + i] : listing->directories[firstDirectory + i - fileCount];
    }
};

struct WalkState {
    WalkState(const WalkOptions& o, WalkVisitor& v, CancellationFlag& c) : options(o), visitor(v), cancel(c) {}

    std::mutex lock;
    // Workers waiting for a folder; and, apart, those waiting for the huge listing or for the
    // helpers of their shared folder, so that waking one for a new folder never lands on them.
    std::condition_variable condition;
    std::condition_variable hugeCondition;
    // Guarded by `lock`.
    std::vector<Work> stack;
    std::int64_t busy = 0;
    int waitingForWork = 0;
    int workersLeft = 0;
    WalkStats stats;
    std::vector<Root> roots;
    std::vector<Parent> parents;
    std::vector<std::uint32_t> freeParents;
    std::vector<SharedFolder*> shared;
    // One huge listing is made at a time; the others wait with their names gathered. Its
    // storage is handed on from one holder to the next.
    bool hugeHeld = false;
    std::vector<RawEntry> spareFiles, spareDirectories;
    // Workers waiting for work; read without the lock as a hint only.
    std::atomic<int> idle{0};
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

// Under the lock; gives the descriptor to close once the lock is let go (a close is a system
// call, and every worker waits on this lock), or -1.
int releaseParent(WalkState& s, std::uint32_t parent) {
    if (parent == noParent || --s.parents[parent].waiting > 0) return -1;
    int fd = s.parents[parent].fd;
    s.parents[parent].fd = -1;
    s.freeParents.push_back(parent);
    return fd;
}

// Examines names of a shared folder in ranges until none are left; `always` is the owner, who
// finishes the folder whatever happens, while a helper stops at a cancel.
void examineRanges(WalkState& s, SharedFolder& f, bool always, int fd) {
    BulkReader::FolderDevice folderDevice;
    for (;;) {
        if (!always && s.cancel.isCancelled()) return;
        std::size_t begin = f.next.fetch_add(rangeSize, std::memory_order_relaxed);
        if (begin >= f.total) return;
        std::size_t end = std::min(f.total, begin + rangeSize);
        for (std::size_t i = begin; i < end; ++i) {
            RawEntry& e = f.at(i);
            if (!f.reader->examine(fd, e.name.c_str(), e, folderDevice)) e.type = vanishedMark;
        }
    }
}

// Helps with the latest shared folder; called and returning with the lock held.
void helpShared(WalkState& s, std::unique_lock<std::mutex>& g) {
    // Registered under the lock, so the owner, who withdraws the folder under it, knows to wait
    // for us before it visits the listing.
    SharedFolder& f = *s.shared.back();
    ++f.helpers;
    g.unlock();
    // Our own open of the folder: statx against one descriptor from many threads makes them all
    // count references on the same kernel file.
    int own = ::openat(f.fd, ".", folderFlags);
    examineRanges(s, f, false, own >= 0 ? own : f.fd);
    if (own >= 0) ::close(own);
    g.lock();
    if (--f.helpers == 0) s.hugeCondition.notify_all();
    // The folder is spent, or we were cancelled: either way it is no longer ours to take.
    auto it = std::find(s.shared.begin(), s.shared.end(), &f);
    if (it != s.shared.end() && f.next.load(std::memory_order_relaxed) >= f.total) s.shared.erase(it);
}

std::optional<Work> takeWork(WalkState& s) {
    std::unique_lock<std::mutex> g(s.lock);
    for (;;) {
        // Read under our lock, so a cancel that lands while we decide to wait still wakes us:
        // the cancel observer takes this lock before it broadcasts.
        if (s.cancel.isCancelled()) {
            std::vector<int> closing;
            for (const Work& w : s.stack)
                if (int fd = releaseParent(s, w.parent); fd >= 0) closing.push_back(fd);
            s.stack.clear();
            if (s.busy == 0) s.condition.notify_all();
            g.unlock();
            for (int fd : closing) ::close(fd);
            return std::nullopt;
        }
        if (!s.stack.empty()) {
            Work w = std::move(s.stack.back());
            s.stack.pop_back();
            ++s.busy;
            // A wake meant for a waiting worker may have been spent by a busy one: pass it on
            // while folders are left over.
            const bool more = !s.stack.empty() && s.waitingForWork > 0;
            g.unlock();
            if (more) s.condition.notify_one();
            return w;
        }
        if (!s.shared.empty()) {
            helpShared(s, g);
            continue;
        }
        if (s.busy == 0) {
            s.condition.notify_all();
            return std::nullopt;
        }
        s.idle.fetch_add(1, std::memory_order_relaxed);
        ++s.waitingForWork;
        s.condition.wait(g);
        --s.waitingForWork;
        s.idle.fetch_sub(1, std::memory_order_relaxed);
    }
}

// Hands back the subfolders of the folder just read, sharing its descriptor with them when there
// is room (else it is closed here), and lets go of the parent it was opened from.
void handBack(WalkState& s, std::vector<Work>& batch, std::uint32_t openedFrom, int fd) {
    int closing = -1, wake = 0;
    const int found = static_cast<int>(batch.size());
    bool over = false;
    {
        std::lock_guard<std::mutex> g(s.lock);
        closing = releaseParent(s, openedFrom);
        if (fd >= 0 && !batch.empty() && !s.freeParents.empty()) {
            std::uint32_t slot = s.freeParents.back();
            s.freeParents.pop_back();
            s.parents[slot] = Parent{fd, static_cast<std::uint32_t>(batch.size())};
            for (Work& w : batch) w.parent = slot;
            fd = -1;
        }
        for (Work& w : batch) s.stack.push_back(std::move(w));
        --s.busy;
        over = s.busy == 0 && s.stack.empty() && s.shared.empty();
        // We take one of the new folders ourselves next; the waiting take the rest.
        wake = std::min(found - 1, s.waitingForWork);
    }
    if (fd >= 0) ::close(fd);
    if (closing >= 0) ::close(closing);
    // Outside the lock, so that woken workers do not stumble on it at once; the state they wait
    // for has already changed under it.
    if (over || wake >= s.options.threads - 1) {
        s.condition.notify_all();
    } else {
        for (int i = 0; i < wake; ++i) s.condition.notify_one();
    }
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

int openWork(WalkState& s, const Work& w) {
    if (w.depth == 0) return openDirectory(w.path);
    if (w.parent != noParent) return ::openat(s.parents[w.parent].fd, w.path.c_str() + w.nameOffset, folderFlags);
    const Root& root = s.roots[w.root];
    std::size_t from = root.path.size();
    while (from < w.path.size() && w.path[from] == '/') ++from;
    return platform::openFolderBelowWithoutLinks(root.fd, w.path.substr(from), s.options.crossMountPoints);
}

// One worker's reader and the storage it keeps from folder to folder.
class Worker {
public:
    Worker(WalkState& s) : s_(s), reader_(s.options.privateSize) {}

    void run() {
        std::int64_t directories = 0, files = 0, unreadable = 0;
        std::vector<Work> batch;
        while (std::optional<Work> work = takeWork(s_)) {
            int fd = openWork(s_, *work);
            if (fd < 0) {
                int error = errno;
                ++unreadable;
                s_.visitor.unreadable(work->path, work->context, error);
                handBack(s_, batch, work->parent, -1);
                continue;
            }
            if (work->depth == 0) {
                std::lock_guard<std::mutex> g(s_.lock);
                s_.roots[work->root].fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            }
            // The last folder's path string serves a subfolder's path next.
            std::swap(listing_.path, work->path);
            keepPath(work->path);
            listing_.context = work->context;
            listing_.depth = work->depth;
            std::int32_t status = read(fd);
            if (status != 0) {
                ++unreadable;
                s_.visitor.unreadable(listing_.path, listing_.context, status);
            }
            ++directories;
            files += static_cast<std::int64_t>(listing_.files.size());

            WalkAnswer answer = s_.visitor.visit(listing_);

            std::size_t n = std::min(answer.size(), listing_.directories.size());
            for (std::size_t i = 0; i < n; ++i) {
                if (!answer[i]) continue;
                const RawEntry& d = listing_.directories[i];
                if (d.isMountPoint && !s_.options.crossMountPoints) continue;
                std::string child = takePath();
                joinPath(child, listing_.path, d.name);
                if (!s_.options.skipPaths.empty() && s_.options.skipPaths.count(child)) {
                    keepPath(child);
                    continue;
                }
                auto offset = static_cast<std::uint32_t>(child.size() - d.name.size());
                batch.push_back(Work{std::move(child), *answer[i], listing_.depth + 1, work->root, noParent, offset});
            }
            recycle();
            releaseHuge();
            handBack(s_, batch, work->parent, fd);
        }
        finishWorker(s_, directories, files, unreadable);
    }

private:
    std::string takePath() {
        if (paths_.empty()) return {};
        std::string p = std::move(paths_.back());
        paths_.pop_back();
        return p;
    }
    void keepPath(std::string& p) {
        // Only strings past their own small buffer are worth keeping.
        if (p.capacity() > std::string().capacity() && paths_.size() < keptPaths) paths_.push_back(std::move(p));
    }

    // Gives the entry its name: a short one inside it, a long one borrowed from the arena.
    void name(RawEntry& e, const char* text, std::size_t length) {
        e.name.borrow(length > EntryName::inlineCapacity ? arena_.add(text, length) : text, length);
    }

    // Empties the listing just visited, keeping its storage unless a huge folder left it large;
    // a huge listing's storage goes back to the walk for the next huge one.
    void recycle() {
        listing_.files.clear();
        listing_.directories.clear();
        if (holdsHuge_) {
            std::lock_guard<std::mutex> g(s_.lock);
            s_.spareFiles.swap(listing_.files);
            s_.spareDirectories.swap(listing_.directories);
        }
        for (std::vector<RawEntry>* list : {&listing_.files, &listing_.directories})
            if (list->capacity() > keptEntries) std::vector<RawEntry>().swap(*list);
        arena_.clear();
        if (types_.capacity() > keptEntries) std::vector<unsigned char>().swap(types_);
    }

    std::int32_t read(int fd) {
        BulkReader::FolderDevice folderDevice;
        types_.clear();
        NameArena::Mark gatheredFrom;
        std::size_t seen = 0;
        std::int32_t status = 0;
        for (;;) {
            long n = reader_.listNames(fd, [&](const char* text, unsigned char type) {
                std::size_t length = std::strlen(text);
                if (seen < shareAfter) {
                    ++seen;
                    examineAlone(fd, text, length, folderDevice);
                    return;
                }
                if (types_.empty()) gatheredFrom = arena_.mark();
                arena_.add(text, length);
                types_.push_back(type);
            });
            if (n < 0) status = static_cast<std::int32_t>(-n);
            if (n <= 0) break;
        }
        if (!types_.empty()) {
            holdHuge();
            SharedFolder f;
            place(f, gatheredFrom);
            share(fd, f);
            putRight(f);
        }
        return status;
    }

    // Waits for the walk's one huge listing, helping whoever shares theirs meanwhile, so that
    // the walk's memory follows its largest folder rather than the sum of its huge ones.
    void holdHuge() {
        std::unique_lock<std::mutex> g(s_.lock);
        while (s_.hugeHeld) {
            if (!s_.shared.empty() && !s_.cancel.isCancelled()) {
                helpShared(s_, g);
                continue;
            }
            s_.idle.fetch_add(1, std::memory_order_relaxed);
            s_.hugeCondition.wait(g);
            s_.idle.fetch_sub(1, std::memory_order_relaxed);
        }
        s_.hugeHeld = true;
        holdsHuge_ = true;
    }

    // Makes room for `more` entries, in the storage an earlier huge listing left when it is large
    // enough; else that storage goes first, so that the two are never held at once. The walk's
    // spare storage is ours while we hold the huge listing.
    static void makeRoom(std::vector<RawEntry>& mine, std::vector<RawEntry>& spare, std::size_t more) {
        const std::size_t needed = mine.size() + more;
        if (spare.capacity() >= needed && spare.capacity() > mine.capacity()) {
            std::move(mine.begin(), mine.end(), std::back_inserter(spare));
            mine.swap(spare);
            spare.clear();
        } else {
            std::vector<RawEntry>().swap(spare);
        }
        mine.reserve(needed);
    }

    void releaseHuge() {
        if (!holdsHuge_) return;
        holdsHuge_ = false;
        {
            std::lock_guard<std::mutex> g(s_.lock);
            s_.hugeHeld = false;
        }
        s_.hugeCondition.notify_all();
    }

    bool examineAlone(int fd, const char* text, std::size_t length, BulkReader::FolderDevice& folderDevice) {
        if (!reader_.examine(fd, text, scratch_, folderDevice)) return false;
        std::vector<RawEntry>& list = scratch_.type == EntryType::directory ? listing_.directories : listing_.files;
        RawEntry& e = list.emplace_back(std::move(scratch_));
        name(e, text, length);
        return true;
    }

    // Makes an entry, named but not yet examined, for each gathered name, in the list its listed
    // type gives it (a name listed without a type goes with the files until it is examined).
    void place(SharedFolder& f, NameArena::Mark gatheredFrom) {
        const std::size_t total = types_.size();
        const auto folders = static_cast<std::size_t>(std::count(types_.begin(), types_.end(), DT_DIR));
        makeRoom(listing_.files, s_.spareFiles, total - folders);
        makeRoom(listing_.directories, s_.spareDirectories, folders);
        f.listing = &listing_;
        f.firstFile = listing_.files.size();
        f.firstDirectory = listing_.directories.size();
        f.fileCount = total - folders;
        f.total = total;
        std::size_t i = 0;
        arena_.forEachSince(gatheredFrom, [&](const char* text, std::size_t length) {
            std::vector<RawEntry>& list = types_[i++] == DT_DIR ? listing_.directories : listing_.files;
            list.emplace_back().name.borrow(text, length);
        });
    }

    // Examines the gathered entries with whichever workers are idle now or become idle before
    // the ranges run out.
    void share(int fd, SharedFolder& f) {
        f.fd = fd;
        f.reader = &reader_;
        // Offered even when nobody is idle now: a worker that runs out of folders later joins in.
        {
            std::lock_guard<std::mutex> g(s_.lock);
            s_.shared.push_back(&f);
        }
        if (s_.idle.load(std::memory_order_relaxed) > 0) {
            s_.condition.notify_all();
            s_.hugeCondition.notify_all();
        }
        examineRanges(s_, f, true, fd);
        std::unique_lock<std::mutex> g(s_.lock);
        auto it = std::find(s_.shared.begin(), s_.shared.end(), &f);
        if (it != s_.shared.end()) s_.shared.erase(it);
        s_.hugeCondition.wait(g, [&f] { return f.helpers == 0; });
    }

    // Drops the entries that vanished before they were examined and moves those whose type
    // changed since the listing (or that were listed without one) to the right list, keeping
    // both lists in listing order. Rare: nothing is moved when every entry is as listed.
    void putRight(const SharedFolder& f) {
        bool asListed = true;
        for (std::size_t i = 0; i < f.total && asListed; ++i)
            asListed = f.at(i).type != vanishedMark && (f.at(i).type == EntryType::directory) == (i >= f.fileCount);
        if (asListed) return;

        std::vector<RawEntry> files, directories;
        std::size_t nextFile = f.firstFile, nextDirectory = f.firstDirectory;
        for (unsigned char type : types_) {
            RawEntry& e = type == DT_DIR ? listing_.directories[nextDirectory++] : listing_.files[nextFile++];
            if (e.type == vanishedMark) continue;
            (e.type == EntryType::directory ? directories : files).push_back(std::move(e));
        }
        listing_.files.resize(f.firstFile);
        listing_.directories.resize(f.firstDirectory);
        std::move(files.begin(), files.end(), std::back_inserter(listing_.files));
        std::move(directories.begin(), directories.end(), std::back_inserter(listing_.directories));
    }

    WalkState& s_;
    BulkReader reader_;
    DirectoryListing listing_;
    RawEntry scratch_;
    NameArena arena_;
    std::vector<unsigned char> types_;  // the listed types of a huge folder's gathered names
    std::vector<std::string> paths_;    // strings of folders' paths, for their subfolders' paths
    bool holdsHuge_ = false;
};

void runWorker(WalkState& s) { Worker(s).run(); }

}  // namespace

namespace FileWalker {

const std::string& currentThreadName() { return currentName; }

WalkStats walk(const std::vector<WalkRoot>& roots, const WalkOptions& options, WalkVisitor& visitor,
               CancellationFlag& cancel) {
    WalkState s(options, visitor, cancel);
    s.stack.reserve(roots.size());
    s.roots.reserve(roots.size());
    for (const WalkRoot& r : roots) {
        s.roots.push_back(Root{r.path});
        s.stack.push_back(Work{r.path, r.context, 0, static_cast<std::uint32_t>(s.roots.size() - 1)});
    }
    s.parents.resize(maximumSharedParents);
    for (std::uint32_t i = maximumSharedParents; i-- > 0;) s.freeParents.push_back(i);
    const int count = std::max(1, options.threads);
    s.workersLeft = count;

    BlockingIO::growHeapsInLargeSteps();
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
            s.hugeCondition.notify_all();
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
    for (const Root& r : s.roots)
        if (r.fd >= 0) ::close(r.fd);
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
