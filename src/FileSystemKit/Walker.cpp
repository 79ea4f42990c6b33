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
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "FileSystemKit/BulkReader.h"
#include "PlatformKit/Descriptors.h"

namespace kiv {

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
constexpr std::size_t keptEntries = 8192;
constexpr std::size_t keptPaths = 1024;
constexpr std::size_t smallName = 15;  // what std::string holds without allocating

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

// Where each entry of a huge folder past its first ones lies in the listing, and how its
// examining went.
struct Placement {
    std::vector<std::int32_t> slots;  // >= 0 an index into files, < 0 ~index into directories
    std::vector<unsigned char> status;

    void clear() {
        slots.clear();
        status.clear();
    }
    std::size_t size() const { return slots.size(); }
};

// The names of a huge folder past its first entries, gathered before any is placed so that the
// listing grows once, to its size, instead of doubling (and holding both copies) on the way.
struct NameList {
    std::vector<char> bytes;
    std::vector<std::uint32_t> offsets;
    std::vector<unsigned char> types;

    void clear() {
        bytes.clear();
        offsets.clear();
        types.clear();
    }
    std::size_t size() const { return offsets.size(); }
    const char* name(std::size_t i) const { return bytes.data() + offsets[i]; }
    std::size_t length(std::size_t i) const {
        return (i + 1 < offsets.size() ? offsets[i + 1] : bytes.size()) - offsets[i] - 1;
    }
};

enum : unsigned char { examined = 0, vanished = 1, otherType = 2, toExamine = 3 };

struct SharedFolder {
    int fd = -1;
    Placement* placed = nullptr;
    DirectoryListing* listing = nullptr;
    const BulkReader* reader = nullptr;
    std::atomic<std::size_t> next{0};
    int helpers = 0;  // guarded by the walk's lock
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
    std::vector<Root> roots;
    std::vector<Parent> parents;
    std::vector<std::uint32_t> freeParents;
    std::vector<SharedFolder*> shared;
    // One huge listing is placed at a time; the others wait with their names gathered. Its
    // storage is handed on from one holder to the next.
    bool hugeHeld = false;
    std::vector<RawEntry> spareFiles, spareDirectories;
    std::vector<std::string> spareNames;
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

// Under the lock.
void releaseParent(WalkState& s, std::uint32_t parent) {
    if (parent == noParent || --s.parents[parent].waiting > 0) return;
    ::close(s.parents[parent].fd);
    s.parents[parent].fd = -1;
    s.freeParents.push_back(parent);
}

// Examines names of a shared folder in ranges until none are left; `always` is the owner, who
// finishes the folder whatever happens, while a helper stops at a cancel.
void examineRanges(WalkState& s, SharedFolder& f, bool always) {
    Placement& placed = *f.placed;
    DirectoryListing& listing = *f.listing;
    BulkReader::FolderDevice folderDevice;
    const std::size_t total = placed.size();
    for (;;) {
        if (!always && s.cancel.isCancelled()) return;
        std::size_t begin = f.next.fetch_add(rangeSize, std::memory_order_relaxed);
        if (begin >= total) return;
        std::size_t end = std::min(total, begin + rangeSize);
        for (std::size_t i = begin; i < end; ++i) {
            if (placed.status[i] != toExamine) continue;
            std::int32_t slot = placed.slots[i];
            RawEntry& e = slot >= 0 ? listing.files[static_cast<std::size_t>(slot)]
                                    : listing.directories[static_cast<std::size_t>(~slot)];
            if (!f.reader->examine(f.fd, e.name.c_str(), e, folderDevice)) {
                placed.status[i] = vanished;
            } else {
                placed.status[i] = (e.type == EntryType::directory) == (slot < 0) ? examined : otherType;
            }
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
    examineRanges(s, f, false);
    g.lock();
    if (--f.helpers == 0) s.condition.notify_all();
    // The folder is spent, or we were cancelled: either way it is no longer ours to take.
    auto it = std::find(s.shared.begin(), s.shared.end(), &f);
    if (it != s.shared.end() && f.next.load(std::memory_order_relaxed) >= f.placed->size()) s.shared.erase(it);
}

std::optional<Work> takeWork(WalkState& s) {
    std::unique_lock<std::mutex> g(s.lock);
    for (;;) {
        // Read under our lock, so a cancel that lands while we decide to wait still wakes us:
        // the cancel observer takes this lock before it broadcasts.
        if (s.cancel.isCancelled()) {
            for (const Work& w : s.stack) releaseParent(s, w.parent);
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
        if (!s.shared.empty()) {
            helpShared(s, g);
            continue;
        }
        if (s.busy == 0) {
            s.condition.notify_all();
            return std::nullopt;
        }
        s.idle.fetch_add(1, std::memory_order_relaxed);
        s.condition.wait(g);
        s.idle.fetch_sub(1, std::memory_order_relaxed);
    }
}

// Hands back the subfolders of the folder just read, sharing its descriptor with them when there
// is room (else it is closed here), and lets go of the parent it was opened from.
void handBack(WalkState& s, std::vector<Work>& batch, std::uint32_t openedFrom, int fd) {
    {
        std::lock_guard<std::mutex> g(s.lock);
        releaseParent(s, openedFrom);
        if (fd >= 0 && !batch.empty() && !s.freeParents.empty()) {
            std::uint32_t slot = s.freeParents.back();
            s.freeParents.pop_back();
            s.parents[slot] = Parent{fd, static_cast<std::uint32_t>(batch.size())};
            for (Work& w : batch) w.parent = slot;
            fd = -1;
        }
        for (Work& w : batch) s.stack.push_back(std::move(w));
        --s.busy;
    }
    if (fd >= 0) ::close(fd);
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
        if (p.capacity() > smallName && paths_.size() < keptPaths) paths_.push_back(std::move(p));
    }

    // Gives the entry a name, in a string kept from an earlier folder when it needs more room
    // than a string holds by itself.
    void name(RawEntry& e, const char* text, std::size_t length) {
        if (length > smallName && e.name.capacity() < length) {
            if (!names_.empty()) {
                e.name = std::move(names_.back());
                names_.pop_back();
            }
            // Room to spare, so the string serves longer names when it comes round again.
            if (e.name.capacity() < length) e.name.reserve(std::max<std::size_t>(length, 31));
        }
        e.name.assign(text, length);
    }

    RawEntry& append(bool directory) {
        std::vector<RawEntry>& list = directory ? listing_.directories : listing_.files;
        return list.emplace_back();
    }

    // Takes back the long names of the folder just handed on, and gives back what a huge folder
    // left behind.
    void recycle() {
        if (holdsHuge_) {
            for (std::vector<RawEntry>* list : {&listing_.files, &listing_.directories}) {
                for (RawEntry& e : *list)
                    if (e.name.capacity() > smallName) names_.push_back(std::move(e.name));
                list->clear();
            }
            std::lock_guard<std::mutex> g(s_.lock);
            s_.spareFiles.swap(listing_.files);
            s_.spareDirectories.swap(listing_.directories);
            s_.spareNames.swap(names_);
        }
        for (std::vector<RawEntry>* list : {&listing_.files, &listing_.directories}) {
            for (RawEntry& e : *list)
                if (e.name.capacity() > smallName && names_.size() < keptEntries) names_.push_back(std::move(e.name));
            list->clear();
            if (list->capacity() > keptEntries) std::vector<RawEntry>().swap(*list);
        }
        if (names_.capacity() > keptEntries) {
            names_.resize(std::min(names_.size(), keptEntries));
            names_.shrink_to_fit();
        }
        if (placed_.slots.capacity() > keptEntries) placed_ = Placement();
        if (gathered_.offsets.capacity() > keptEntries) gathered_ = NameList();
    }

    std::int32_t read(int fd) {
        BulkReader::FolderDevice folderDevice;
        gathered_.clear();
        placed_.clear();
        std::size_t seen = 0;
        std::int32_t status = 0;
        for (;;) {
            const bool gathering = seen >= shareAfter;
            long n = reader_.listNames(fd, [&](const char* text, unsigned char type) {
                std::size_t length = std::strlen(text);
                if (gathering) {
                    gathered_.offsets.push_back(static_cast<std::uint32_t>(gathered_.bytes.size()));
                    gathered_.bytes.insert(gathered_.bytes.end(), text, text + length + 1);
                    gathered_.types.push_back(type);
                    return;
                }
                ++seen;
                examineAlone(fd, text, length, folderDevice);
            });
            if (n < 0) status = static_cast<std::int32_t>(-n);
            if (n <= 0) break;
        }
        if (gathered_.size() > 0) {
            holdHuge();
            place(fd, folderDevice);
            if (gathered_.offsets.capacity() > keptEntries) gathered_ = NameList();
            share(fd, s_.idle.load(std::memory_order_relaxed) > 0);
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
            s_.condition.wait(g);
            s_.idle.fetch_sub(1, std::memory_order_relaxed);
        }
        s_.hugeHeld = true;
        holdsHuge_ = true;
        adopt(listing_.files, s_.spareFiles);
        adopt(listing_.directories, s_.spareDirectories);
        if (s_.spareNames.size() > names_.size()) names_.swap(s_.spareNames);
        std::move(s_.spareNames.begin(), s_.spareNames.end(), std::back_inserter(names_));
        s_.spareNames.clear();
    }

    // Takes over the larger storage, keeping the entries already listed.
    static void adopt(std::vector<RawEntry>& mine, std::vector<RawEntry>& spare) {
        if (spare.capacity() <= mine.capacity()) return;
        std::move(mine.begin(), mine.end(), std::back_inserter(spare));
        mine.swap(spare);
        spare.clear();
    }

    void releaseHuge() {
        if (!holdsHuge_) return;
        holdsHuge_ = false;
        {
            std::lock_guard<std::mutex> g(s_.lock);
            s_.hugeHeld = false;
        }
        s_.condition.notify_all();
    }

    bool examineAlone(int fd, const char* text, std::size_t length, BulkReader::FolderDevice& folderDevice) {
        if (!reader_.examine(fd, text, scratch_, folderDevice)) return false;
        lastWasDirectory_ = scratch_.type == EntryType::directory;
        RawEntry& e = append(lastWasDirectory_);
        e = std::move(scratch_);
        name(e, text, length);
        return true;
    }

    // Puts each gathered name in the list its listed type gives it, named, to be examined later
    // by anyone; a name listed without a type is examined here, in its place all the same.
    void place(int fd, BulkReader::FolderDevice& folderDevice) {
        const std::size_t total = gathered_.size();
        std::size_t directories = 0;
        for (unsigned char type : gathered_.types) directories += type == DT_DIR;
        listing_.files.reserve(listing_.files.size() + total - directories);
        listing_.directories.reserve(listing_.directories.size() + directories);
        placed_.slots.reserve(total);
        placed_.status.reserve(total);
        for (std::size_t i = 0; i < total; ++i) {
            const unsigned char type = gathered_.types[i];
            const char* text = gathered_.name(i);
            const std::size_t length = gathered_.length(i);
            bool directory = type == DT_DIR;
            unsigned char status = toExamine;
            if (type == DT_UNKNOWN) {
                if (!examineAlone(fd, text, length, folderDevice)) continue;
                directory = lastWasDirectory_;
                status = examined;
            } else {
                name(append(directory), text, length);
            }
            placed_.slots.push_back(directory ? ~static_cast<std::int32_t>(listing_.directories.size() - 1)
                                              : static_cast<std::int32_t>(listing_.files.size() - 1));
            placed_.status.push_back(status);
        }
    }

    // Examines the placed entries with whichever workers are idle; the few whose type changed
    // between listing and examining, or that vanished, are put right afterwards.
    void share(int fd, bool withOthers) {
        SharedFolder f;
        f.fd = fd;
        f.placed = &placed_;
        f.listing = &listing_;
        f.reader = &reader_;
        if (withOthers) {
            std::lock_guard<std::mutex> g(s_.lock);
            s_.shared.push_back(&f);
        }
        if (withOthers) s_.condition.notify_all();
        examineRanges(s_, f, true);
        if (withOthers) {
            std::unique_lock<std::mutex> g(s_.lock);
            auto it = std::find(s_.shared.begin(), s_.shared.end(), &f);
            if (it != s_.shared.end()) s_.shared.erase(it);
            s_.condition.wait(g, [&f] { return f.helpers == 0; });
        }
        const std::vector<unsigned char>& status = placed_.status;
        if (std::all_of(status.begin(), status.end(), [](unsigned char c) { return c == examined; })) return;

        // Rare: rebuild both lists from the first placed entry on, in listing order.
        const std::size_t total = placed_.size();
        std::size_t baseFiles = listing_.files.size(), baseDirectories = listing_.directories.size();
        for (std::size_t i = 0; i < total; ++i) {
            std::int32_t slot = placed_.slots[i];
            if (slot >= 0) baseFiles = std::min(baseFiles, static_cast<std::size_t>(slot));
            else baseDirectories = std::min(baseDirectories, static_cast<std::size_t>(~slot));
        }
        std::vector<RawEntry> files, directories;
        for (std::size_t i = 0; i < total; ++i) {
            std::int32_t slot = placed_.slots[i];
            RawEntry& e = slot >= 0 ? listing_.files[static_cast<std::size_t>(slot)]
                                    : listing_.directories[static_cast<std::size_t>(~slot)];
            if (status[i] == vanished) continue;
            (e.type == EntryType::directory ? directories : files).push_back(std::move(e));
        }
        listing_.files.resize(baseFiles);
        listing_.directories.resize(baseDirectories);
        std::move(files.begin(), files.end(), std::back_inserter(listing_.files));
        std::move(directories.begin(), directories.end(), std::back_inserter(listing_.directories));
    }

    WalkState& s_;
    BulkReader reader_;
    DirectoryListing listing_;
    RawEntry scratch_;
    std::vector<std::string> names_;
    std::vector<std::string> paths_;  // strings of folders' paths, for their subfolders' paths  // long names' strings, kept for the next folder's entries
    NameList gathered_;
    Placement placed_;
    bool lastWasDirectory_ = false;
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
