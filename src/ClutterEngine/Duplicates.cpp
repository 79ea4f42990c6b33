#include "ClutterEngine/Duplicates.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Bytes.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/History.h"
#include "CleanerCore/Paths.h"
#include "ClutterEngine/FileDigests.h"
#include "ClutterEngine/LargeFiles.h"
#include "FileSystemKit/FileFacts.h"

namespace kiv {

void duplicates::sortOldestFirst(std::vector<ScanItem>& items) {
    // Undated copies count as the oldest of all. The walk's threads leave the copies in no fixed
    // order, so equal dates go by path: a set lists its copies alike from one scan to the next.
    std::sort(items.begin(), items.end(), [](const ScanItem& a, const ScanItem& b) {
        if (!a.modified || !b.modified) {
            if (a.modified.has_value() != b.modified.has_value()) return !a.modified;
        } else if (*a.modified != *b.modified) {
            return *a.modified < *b.modified;
        }
        return a.path < b.path;
    });
}

namespace {

using Digest = std::optional<std::string>;
// Files by their place in the list of compared files.
using Members = std::span<const std::uint32_t>;
using Set = std::vector<std::uint32_t>;

// Files that agree on a digest, in the order they were taken; only a digest that two or more
// files share makes a group, and the groups come in the order of their first files. Sorting the
// files by digest finds them without an allocation per digest. The digests are views that stay
// where they are while the groups are in use.
class DigestGroups {
public:
    // `head` is digestHead(digest), given where it is known without reading the text.
    void add(std::string_view digest, std::uint32_t file, std::uint32_t head) {
        taken_.push_back({0, head, digest, static_cast<std::uint32_t>(taken_.size()), file});
    }
    void add(std::string_view digest, std::uint32_t file) { add(digest, file, digestHead(digest)); }

    void appendGroupsTo(std::vector<Set>& out) {
        // Two files, as most size groups hold: no sort, and no text read where the heads differ.
        if (taken_.size() == 2) {
            if (taken_[0].head == taken_[1].head && taken_[0].digest == taken_[1].digest)
                out.push_back(Set{taken_[0].file, taken_[1].file});
            return;
        }
        for (Taken& t : taken_) std::memcpy(&t.prefix, t.digest.data(), std::min(t.digest.size(), sizeof t.prefix));
        std::sort(taken_.begin(), taken_.end(), [](const Taken& a, const Taken& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            if (const int c = a.digest.compare(b.digest); c != 0) return c < 0;
            return a.order < b.order;
        });
        const size_t first = out.size();
        std::vector<std::uint32_t> orders;
        for (size_t i = 0; i < taken_.size();) {
            size_t end = i + 1;
            while (end < taken_.size() && taken_[end].digest == taken_[i].digest) ++end;
            if (end - i >= 2) {
                Set files;
                files.reserve(end - i);
                for (size_t j = i; j < end; ++j) files.push_back(taken_[j].file);
                orders.push_back(taken_[i].order);
                out.push_back(std::move(files));
            }
            i = end;
        }
        // In the order of their first files.
        std::vector<size_t> byOrder(orders.size());
        for (size_t i = 0; i < byOrder.size(); ++i) byOrder[i] = i;
        std::sort(byOrder.begin(), byOrder.end(), [&](size_t a, size_t b) { return orders[a] < orders[b]; });
        std::vector<Set> found(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(first)),
                               std::make_move_iterator(out.end()));
        for (size_t i = 0; i < byOrder.size(); ++i) out[first + i] = std::move(found[byOrder[i]]);
    }

    std::vector<Set> groups() {
        std::vector<Set> out;
        appendGroupsTo(out);
        return out;
    }
    void clear() { taken_.clear(); }

private:
    struct Taken {
        std::uint64_t prefix;  // the first bytes, so most comparisons end at one number; set to sort
        std::uint32_t head;
        std::string_view digest;
        std::uint32_t order;
        std::uint32_t file;
    };
    std::vector<Taken> taken_;
};

// The compared files: every size group of two or more as one run of `files`, each in walk order.
// Two passes over the walk's records with a table of sizes, rather than a list per size.
struct SizeGroups {
    std::vector<const WalkedFile*> files;
    std::vector<FileHashKey> keys;  // the cache key of each
    std::vector<std::uint32_t> starts;  // run i is [starts[i], starts[i + 1])
    std::vector<std::uint32_t> places;  // 0, 1, 2 ... for the runs to be handed out as members

    size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
    Members members(size_t i) const { return Members(places.data() + starts[i], starts[i + 1] - starts[i]); }
};

// Files by size: an open table that grows with the sizes it meets, so a home of a few hundred
// sizes is counted in a table that stays in the caches.
class SizeTable {
public:
    static constexpr std::uint32_t unplaced = 0xFFFFFFFFu;
    // `slots` a power of two.
    explicit SizeTable(size_t slots = 1024) : slots_(slots) {}

    struct Slot {
        std::int64_t size = -1;  // -1: free
        std::uint32_t count = 0;
        std::uint32_t next = unplaced;  // where the next file of this size goes
    };

    Slot& at(std::int64_t size) {
        for (size_t at = home(size);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (slot.size == size) return slot;
            if (slot.size == -1) {
                if ((used_ + 1) * 2 > slots_.size()) {
                    grow();
                    return this->at(size);
                }
                ++used_;
                slot.size = size;
                return slot;
            }
        }
    }

private:
    size_t home(std::int64_t size) const {
        const std::uint64_t h = static_cast<std::uint64_t>(size) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h ^ (h >> 31)) & (slots_.size() - 1);
    }
    void grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
        for (const Slot& s : old) {
            if (s.size == -1) continue;
            size_t at = home(s.size);
            while (slots_[at].size != -1) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = s;
        }
    }

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// A run of folders of the walk, with the sizes of its compared files: how many of each, in the
// order the run first meets them, and then where its next file of each size goes.
struct FolderRun {
    size_t firstFolder = 0, endFolder = 0;
    SizeTable sizes = SizeTable(64);  // a run meets few sizes
    std::vector<std::int64_t> firstSeen;
    std::vector<const WalkedFile*> linked;  // files of more than one link, compared or not

    void count(std::int64_t size) {
        if (sizes.at(size).count++ == 0) firstSeen.push_back(size);
    }
    template <typename F>
    void forEach(const WalkedFiles& walked, const F& f) const {
        for (size_t i = firstFolder; i < endFolder; ++i)
            for (const WalkedFile& file : walked.folders()[i]->files) f(file);
    }
};

// Runs of folders with about as many files each, a few per processor so that they even out.
std::vector<FolderRun> folderRunsOf(const WalkedFiles& walked, int jobs) {
    const auto& folders = walked.folders();
    const size_t wanted = std::clamp<size_t>(static_cast<size_t>(std::max(jobs, 1)) * 4, 1, std::max<size_t>(folders.size(), 1));
    const size_t perRun = std::max<size_t>(walked.size() / wanted, 1);
    std::vector<FolderRun> runs;
    size_t files = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
        if (runs.empty() || files >= perRun) {
            if (!runs.empty()) runs.back().endFolder = i;
            runs.emplace_back().firstFolder = i;
            files = 0;
        }
        files += folders[i]->files.size();
    }
    if (!runs.empty()) runs.back().endFolder = folders.size();
    return runs;
}

// Counts a run's compared files by size, in the order the run first meets each size. Files of more
// than one link are set aside: which of them is compared is known only once all are seen.
// Gives the number of files at or above the minimum, linked ones included.
template <typename FolderAt>
size_t countRun(FolderRun& run, const FolderAt& folderAt, std::int64_t minimumBytes) {
    size_t atLeast = 0;
    for (size_t i = run.firstFolder; i < run.endFolder; ++i)
        for (const WalkedFile& f : folderAt(i).files) {
            if (f.logical < minimumBytes) continue;
            ++atLeast;
            if (f.linkCount >= 2) {
                run.linked.push_back(&f);
                continue;
            }
            run.count(f.logical);
        }
    return atLeast;
}

void addCounts(SizeTable& all, FolderRun& run) {
    for (std::int64_t size : run.firstSeen) all.at(size).count += run.sizes.at(size).count;
}

}  // namespace

struct SizeCounting::State {
    explicit State(std::int64_t minimum) : minimumBytes(minimum) {}
    // Runs of about this many records, the last of fewer.
    static constexpr size_t runFiles = 2048;

    void work();
    void makeRoom(size_t atLeast);

    const std::int64_t minimumBytes;
    std::mutex lock;
    std::condition_variable wake;
    std::vector<const WalkedFolder*> folders;  // as added
    size_t taken = 0;  // folders counted or being counted
    size_t waitingFiles = 0;  // the records of the folders not taken yet
    bool ended = false;
    bool complete = false;  // every folder added is counted, into `runs` and `all`
    // The counting job's alone until `complete`.
    std::vector<FolderRun> runs;
    SizeTable all;
    // Room for at least every file counted, its pages touched while the walk still runs.
    std::vector<const WalkedFile*> files;
    std::vector<FileHashKey> keys;
    std::vector<std::uint32_t> places;  // 0, 1, 2 ...
    std::future<void> job;
};

void SizeCounting::State::makeRoom(size_t atLeast) {
    if (atLeast <= files.size()) return;
    const size_t count = std::max({atLeast, files.size() * 2, size_t{16384}});
    files.assign(count, nullptr);
    keys.assign(count, FileHashKey{});
    const size_t had = places.size();
    places.resize(count);
    std::iota(places.begin() + static_cast<std::ptrdiff_t>(had), places.end(), static_cast<std::uint32_t>(had));
}

void SizeCounting::State::work() {
    size_t counted = 0;
    std::unique_lock g(lock);
    for (;;) {
        wake.wait(g, [&] { return ended || waitingFiles >= runFiles; });
        if (taken == folders.size()) break;
        FolderRun run;
        run.firstFolder = taken;
        size_t records = 0;
        while (taken < folders.size() && records < runFiles) records += folders[taken++]->files.size();
        run.endFolder = taken;
        waitingFiles -= records;
        const std::vector<const WalkedFolder*> mine(folders.begin() + static_cast<std::ptrdiff_t>(run.firstFolder),
                                                    folders.begin() + static_cast<std::ptrdiff_t>(run.endFolder));
        g.unlock();
        counted += countRun(run, [&](size_t i) -> const WalkedFolder& { return *mine[i - run.firstFolder]; },
                            minimumBytes);
        addCounts(all, run);
        runs.push_back(std::move(run));
        makeRoom(counted);
        g.lock();
    }
    complete = true;
}

SizeCounting::SizeCounting(std::int64_t minimumBytes) : state_(std::make_unique<State>(minimumBytes)) {
    // The job's state outlives it: the end waits for it, and so does the destructor.
    try {
        state_->job = BlockingIO::async([state = state_.get()] { state->work(); });
    } catch (const std::system_error&) {
        // No thread to spare: the end counts everything at once.
    }
}

SizeCounting::~SizeCounting() { ended(); }

void SizeCounting::added(const WalkedFolder& folder) noexcept {
    std::lock_guard g(state_->lock);
    try {
        state_->folders.push_back(&folder);
    } catch (const std::bad_alloc&) {
        return;  // the counting then differs from the walk's records, and the stage counts anew
    }
    state_->waitingFiles += folder.files.size();
    if (state_->waitingFiles >= State::runFiles) state_->wake.notify_one();
}

void SizeCounting::ended() noexcept {
    {
        std::lock_guard g(state_->lock);
        if (state_->ended) return;
        state_->ended = true;
    }
    state_->wake.notify_one();
    if (state_->job.valid()) {
        state_->job.wait();  // a job that failed left `complete` unset
        return;
    }
    try {
        state_->work();
    } catch (const std::exception&) {
        // Not complete: the stage counts for itself.
    }
}

namespace {

// Work started beside the caller's, on the pool or, with no thread to spare, here and now. It fills
// what the caller owns, so it is waited for before this goes.
class BesideWork {
public:
    template <typename F>
    explicit BesideWork(const F& work) {
        try {
            done_ = BlockingIO::async(work);
        } catch (const std::system_error&) {
            work();
        }
    }
    ~BesideWork() {
        if (done_.valid()) done_.wait();
    }
    BesideWork(const BesideWork&) = delete;
    BesideWork& operator=(const BesideWork&) = delete;
    // Waits for the work, rethrowing what it threw.
    void get() {
        if (done_.valid()) done_.get();
    }

private:
    std::future<void> done_;
};

// The runs of the walk's counting when it counted exactly these records at this minimum.
bool countedAsWalked(SizeCounting::State& counted, const WalkedFiles& walked, std::int64_t minimumBytes) {
    std::lock_guard g(counted.lock);
    if (!counted.complete || counted.minimumBytes != minimumBytes) return false;
    const auto& folders = walked.folders();
    if (counted.folders.size() != folders.size()) return false;
    for (size_t i = 0; i < folders.size(); ++i)
        if (counted.folders[i] != folders[i].get()) return false;
    return true;
}

SizeGroups sizeGroupsOf(const WalkedFiles& walked, std::int64_t minimumBytes, SizeCounting::State* counted) {
    // Of several hard links to one file only one is compared, so a file never turns up as its
    // own duplicate: the first by path, since the walk's threads meet them in no fixed order.
    // The records are read in runs of folders side by side, once to count each run's sizes and
    // once to place each file; in between, the runs' counts are added up in walk order, so the
    // size groups come out as from one pass over the walk. A walk's counting has done the first
    // reading and made the room for every file as the walk went; otherwise the room is made
    // beside the counting here: fresh pages cost as much as the counting.
    const int jobs = activeProcessors();
    SizeGroups out;
    const bool countedAlready = counted && countedAsWalked(*counted, walked, minimumBytes);
    auto makeRoom = [&] {
        BlockingIO::resizeTouched(out.files, walked.size(), jobs);
        BlockingIO::resizeTouched(out.keys, walked.size(), jobs);
        BlockingIO::resizeTouched(out.places, walked.size(), jobs);
        std::iota(out.places.begin(), out.places.end(), std::uint32_t{0});
    };
    std::optional<BesideWork> room;  // `out`'s: made before `out` can go
    if (countedAlready) {
        out.files = std::move(counted->files);
        out.keys = std::move(counted->keys);
        out.places = std::move(counted->places);
    } else {
        room.emplace(makeRoom);
    }
    // Counted while the walk ran, or now, side by side.
    std::vector<FolderRun> runs;
    SizeTable all;
    if (countedAlready) {
        runs = std::move(counted->runs);
        all = std::move(counted->all);
    } else {
        runs = folderRunsOf(walked, jobs);
        BlockingIO::forEach(runs.size(), jobs, [&](size_t r) {
            countRun(runs[r], [&](size_t i) -> const WalkedFolder& { return *walked.folders()[i]; }, minimumBytes);
        });
    }
    // The few runs that hold linked files are counted again once the first of each is known.
    std::map<std::pair<std::int64_t, std::uint64_t>, std::pair<const WalkedFile*, std::string>> links;
    for (const FolderRun& run : runs)
        for (const WalkedFile* f : run.linked) {
            auto [at, added] = links.try_emplace(std::pair(f->device, f->fileID), f, f->path());
            if (added) continue;
            if (std::string path = f->path(); path < at->second.second) at->second = {f, std::move(path)};
        }
    auto compared = [&](const WalkedFile& f) {
        return f.logical >= minimumBytes &&
               (f.linkCount < 2 || links.find(std::pair(f.device, f.fileID))->second.first == &f);
    };
    bool recounted = false;
    for (FolderRun& run : runs) {
        if (run.linked.empty()) continue;
        run.sizes = SizeTable(64);
        run.firstSeen.clear();
        run.forEach(walked, [&](const WalkedFile& f) {
            if (compared(f)) run.count(f.logical);
        });
        recounted = true;
    }
    if (!countedAlready || recounted) {
        all = SizeTable();
        for (FolderRun& run : runs) addCounts(all, run);
    }
    std::uint32_t total = 0;
    for (FolderRun& run : runs)
        for (std::int64_t size : run.firstSeen) {
            SizeTable::Slot& group = all.at(size);
            if (group.count < 2) continue;
            if (group.next == SizeTable::unplaced) {
                out.starts.push_back(total);
                group.next = total;
                total += group.count;
            }
            SizeTable::Slot& mine = run.sizes.at(size);
            mine.next = group.next;
            group.next += mine.count;
        }
    if (room) room->get();
    BlockingIO::forEach(runs.size(), jobs, [&](size_t r) {
        FolderRun& run = runs[r];
        run.forEach(walked, [&](const WalkedFile& f) {
            if (!compared(f)) return;
            SizeTable::Slot& mine = run.sizes.at(f.logical);
            if (mine.next == SizeTable::unplaced) return;
            out.keys[mine.next] = duplicates::cacheKey(f);
            out.files[mine.next++] = &f;
        });
    });
    BlockingIO::dropLater(std::move(runs));
    out.files.resize(total);
    out.keys.resize(total);
    if (total > 0) out.starts.push_back(total);
    out.places.resize(total);
    return out;
}

// The digests of one pass over some files, being computed on the pool. Waits for its jobs when
// dropped, since they write into it.
class PendingDigests {
public:
    PendingDigests() = default;
    PendingDigests(const std::vector<const WalkedFile*>& files, Members members, std::vector<size_t> missing,
                   bool partial, int jobs, const CancellationFlag& cancel)
        : digests_(std::make_shared<std::vector<Digest>>(members.size())) {
        // Everything known already, as on a second scan: no job at all.
        if (missing.empty()) return;
        auto out = digests_;
        done_ = BlockingIO::async([&files, members, missing = std::move(missing), partial, jobs, &cancel, out] {
            BlockingIO::forEach(missing.size(), jobs, [&](size_t j) {
                const WalkedFile& f = *files[members[missing[j]]];
                const digests::WalkedFile walked{f.device, f.fileID};
                const std::string path = f.path();
                (*out)[missing[j]] = partial ? digests::partialDigest(path, f.logical, walked)
                                             : digests::fullDigest(path, cancel, walked);
            });
        });
    }
    PendingDigests(PendingDigests&&) = default;
    PendingDigests& operator=(PendingDigests&& other) {
        wait();
        digests_ = std::move(other.digests_);
        done_ = std::move(other.done_);
        return *this;
    }
    ~PendingDigests() { wait(); }

    std::vector<Digest> take() {
        if (done_.valid()) done_.get();
        return std::move(*digests_);
    }

private:
    void wait() {
        if (done_.valid()) done_.wait();
    }

    std::shared_ptr<std::vector<Digest>> digests_;
    std::future<void> done_;
};

class Comparison {
public:
    // `cached` answers the keys of the compared files in their order, and is read in place
    // rather than copied.
    Comparison(CachedDigests cached, const SizeGroups& groups, const CancellationFlag& cancel, int jobs)
        : cached_(std::move(cached)), files_(groups.files), cancel_(cancel), jobs_(jobs) {}

    // The sets of a size group whose every needed digest is known, into `out`; false, with `out`
    // as it was, when some digest would have to be computed. Changes nothing of the comparison,
    // so many groups can be settled at once.
    // `scratch` is the caller's, kept from one group to the next.
    bool settleKnown(Members sizeGroup, std::vector<Set>& out, DigestGroups& scratch) const {
        const size_t before = out.size();
        scratch.clear();
        for (std::uint32_t k : sizeGroup) {
            const auto digest = cachedPart(k, true);
            if (!digest) return false;
            scratch.add(*digest, k, cached_.partialHead(k));
        }
        if (files_[sizeGroup.front()]->logical <= digests::partialCoversWhole) {
            scratch.appendGroupsTo(out);
            return true;
        }
        const std::vector<Set> same = scratch.groups();
        for (const Set& files : same) {
            scratch.clear();
            for (std::uint32_t k : files) {
                const auto digest = cachedPart(k, false);
                if (!digest) {
                    out.resize(before);
                    return false;
                }
                scratch.add(*digest, k);
            }
            scratch.appendGroupsTo(out);
        }
        return true;
    }

    // Starts the partial digests of a size group that the cache has none for. Keys hold the size,
    // so what later groups add to the known digests never concerns this one: the digests can be
    // under way while the group before it is still being settled.
    PendingDigests startPartials(Members files) {
        return PendingDigests(files_, files, missing(files, true), true, jobs_, cancel_);
    }

    void compare(Members sizeGroup, const std::vector<Digest>& computed) {
        const std::vector<Set> partials = settle(sizeGroup, computed, true);
        std::vector<const Set*> needFull;
        for (const Set& files : partials) {
            if (files_[files.front()]->logical <= digests::partialCoversWhole)
                sets_.push_back(files);
            else
                needFull.push_back(&files);
        }
        if (needFull.empty()) return;

        // Every member of every partial group goes in one batch, so the pool stays busy; the
        // groups are then settled one by one, as if each digest had been awaited in turn.
        Set all;
        for (const auto* files : needFull) all.insert(all.end(), files->begin(), files->end());
        std::vector<Digest> full = PendingDigests(files_, all, missing(all, false), false, jobs_, cancel_).take();
        size_t at = 0;
        for (const auto* files : needFull) {
            std::vector<Digest> part(full.begin() + static_cast<std::ptrdiff_t>(at),
                                     full.begin() + static_cast<std::ptrdiff_t>(at + files->size()));
            at += files->size();
            for (Set& same : settle(*files, part, false)) sets_.push_back(std::move(same));
        }
    }

    const HashMap& fresh() const { return fresh_; }
    std::vector<Set>& sets() { return sets_; }

private:
    // What is known of one file's digests: views of the cache's answer or of a digest computed
    // in this run.
    struct Known {
        std::optional<std::string_view> partial, full;
    };

    static std::optional<std::string_view>& part(Known& k, bool partial) { return partial ? k.partial : k.full; }
    static const std::optional<std::string_view>& part(const Known& k, bool partial) {
        return partial ? k.partial : k.full;
    }
    static std::optional<std::string> owned(const std::optional<std::string_view>& s) {
        return s ? std::optional<std::string>(std::string(*s)) : std::nullopt;
    }

    std::optional<std::string_view> cachedPart(std::uint32_t k, bool partial) const {
        if (k >= cached_.size() || !cached_.found(k)) return std::nullopt;
        return partial ? cached_.partial(k) : cached_.full(k);
    }

    // What is known of each file, made when the first group needs a digest computed: a scan
    // over unchanged files reads the cache's answer alone.
    std::vector<Known>& known() {
        if (known_.empty() && !files_.empty()) {
            known_.resize(files_.size());
            for (std::uint32_t k = 0; k < known_.size(); ++k)
                known_[k] = Known{cachedPart(k, true), cachedPart(k, false)};
        }
        return known_;
    }

    // The files whose digest of that kind is not known, by their place in `files`.
    std::vector<size_t> missing(Members files, bool partial) {
        std::vector<Known>& known = this->known();
        std::vector<size_t> out;
        for (size_t i = 0; i < files.size(); ++i)
            if (!part(known[files[i]], partial)) out.push_back(i);
        return out;
    }

    // Takes the files in order: a known digest wins, else the one computed; a file with neither
    // drops out. Each new digest is kept with the other half of what was known of the file.
    std::vector<Set> settle(Members files, const std::vector<Digest>& computed, bool partial) {
        DigestGroups out;
        for (size_t i = 0; i < files.size(); ++i) {
            Known& known = this->known()[files[i]];
            if (const auto& digest = part(known, partial)) {
                out.add(*digest, files[i]);
                continue;
            }
            if (!computed[i]) continue;
            part(known, partial) = std::string_view(computed_.emplace_back(*computed[i]));
            fresh_[duplicates::cacheKey(*files_[files[i]])] = CachedHash{owned(known.partial), owned(known.full)};
            out.add(*part(known, partial), files[i]);
        }
        return out.groups();
    }

    CachedDigests cached_;
    const std::vector<const WalkedFile*>& files_;
    std::vector<Known> known_;
    std::deque<std::string> computed_;  // the digests of this run, where the views of `known_` point
    HashMap fresh_;
    std::vector<Set> sets_;
    const CancellationFlag& cancel_;
    int jobs_;
};

constexpr std::string_view groupIDPrefix = "dup.";

// What a group frees: the bytes of every copy but the first, the one left in place.
std::int64_t freedBy(const ScanGroup& group) {
    std::int64_t freed = 0;
    for (size_t i = 1; i < group.items.size(); ++i) freed += group.items[i].bytes;
    return freed;
}


std::optional<ScanGroup> groupOf(std::span<const WalkedFile* const> set, const std::string& home,
                                 const ScanContext& context) {
    std::vector<ScanItem> items;
    items.reserve(set.size());
    for (const WalkedFile* f : set)
        if (auto item = duplicateItem(*f, home, context)) items.push_back(std::move(*item));
    duplicates::sortOldestFirst(items);
    if (items.size() < 2) return std::nullopt;
    const std::string subtitle =
        std::to_string(items.size()) + " copies, " + Bytes::string(set.front()->logical) + " each";
    std::string id = std::string(groupIDPrefix) + items.front().path;
    std::string title = lastPathComponent(items.front().path);
    return ScanGroup{std::move(id), std::move(title), subtitle, std::move(items)};
}

using IdHead = std::array<std::uint64_t, 2>;

// One set's group, none where fewer than two copies are left, with what it frees.
struct BuiltGroup {
    std::optional<ScanGroup> group;
    std::int64_t freed = 0;
    // The id's sixteen bytes after "dup." and the home folder, as two numbers that order as they
    // do; `underHome` says whether the id starts so.
    IdHead head{};
    bool underHome = false;
};

void setHead(BuiltGroup& built, const std::string& home) {
    const std::string_view id = built.group->id;
    built.underHome = id.starts_with(groupIDPrefix) && id.substr(groupIDPrefix.size()).starts_with(home);
    if (!built.underHome) return;
    const std::string_view rest = id.substr(groupIDPrefix.size() + home.size());
    // Paths hold no zero byte, so a shorter rest padded with zeros still sorts first.
    for (size_t part = 0; part < built.head.size(); ++part) {
        std::uint64_t number = 0;
        for (size_t i = part * 8; i < part * 8 + 8; ++i)
            number = number << 8 | (i < rest.size() ? static_cast<unsigned char>(rest[i]) : 0u);
        built.head[part] = number;
    }
}

// Where a group stands: what it frees, most first; groups that free as much go by their ids.
// Ids under the home folder all begin alike: past that, sixteen bytes as two numbers decide most
// ties without reading the ids themselves. Where one id lies elsewhere, the heads are cleared and
// the ids alone decide.
struct Standing {
    std::int64_t freed;
    IdHead head;
    BuiltGroup* built;
    bool operator<(const Standing& other) const {
        if (freed != other.freed) return freed > other.freed;
        if (head != other.head) return head < other.head;
        return built->group->id < other.built->group->id;
    }
};

// A few sets' groups, built by one job, and their standings in order.
struct GroupsPiece {
    std::span<const Set> sets;
    std::vector<BuiltGroup> built;  // reserved whole first: `order` points into it
    std::vector<Standing> order;
    bool allUnderHome = true;
};

// The groups of the sets in the runs, a few sets a job, each job putting its own in order.
std::vector<GroupsPiece> builtPieces(std::span<const std::span<const Set>> runs,
                                     const std::vector<const WalkedFile*>& compared, const std::string& home,
                                     const ScanContext& context, int jobs) {
    // A status call per copy is most of the work: a few sets at a time, on every processor there
    // is, as the walk is over. Each job's room is its own, so no one thread meets all the fresh pages.
    constexpr size_t perJob = 128;
    std::vector<GroupsPiece> pieces;
    for (std::span<const Set> run : runs)
        for (size_t i = 0; i < run.size(); i += perJob) pieces.push_back({run.subspan(i, std::min(perJob, run.size() - i))});
    BlockingIO::forEach(pieces.size(), std::min<int>(jobs, static_cast<int>(pieces.size())), [&](size_t p) {
        GroupsPiece& piece = pieces[p];
        piece.built.reserve(piece.sets.size());
        std::vector<const WalkedFile*> files;
        for (const Set& set : piece.sets) {
            files.clear();
            for (std::uint32_t k : set) files.push_back(compared[k]);
            BuiltGroup built;
            built.group = groupOf(files, home, context);
            if (!built.group) continue;
            built.freed = freedBy(*built.group);
            setHead(built, home);
            piece.allUnderHome = piece.allUnderHome && built.underHome;
            piece.built.push_back(std::move(built));
        }
        piece.order.reserve(piece.built.size());
        for (BuiltGroup& b : piece.built) piece.order.push_back({b.freed, b.head, &b});
        std::sort(piece.order.begin(), piece.order.end());
        piece.sets = {};  // the sets may go once the groups are built
    });
    if (!std::all_of(pieces.begin(), pieces.end(), [](const GroupsPiece& p) { return p.allUnderHome; }))
        for (GroupsPiece& piece : pieces) {
            for (Standing& s : piece.order) s.head = {};
            std::sort(piece.order.begin(), piece.order.end());
        }
    return pieces;
}

// The pieces' groups moved into `out` in order, `out` at least as long as they are many. The
// order is cut into stretches between standings drawn from the pieces, one stretch a job: a job
// takes its stretch of every piece, sorts it and moves its groups to where the stretch begins.
void moveInOrder(std::vector<GroupsPiece>& pieces, std::vector<ScanGroup>& out, int jobs) {
    size_t total = 0;
    for (const GroupsPiece& piece : pieces) total += piece.order.size();
    constexpr size_t perStretch = 512, sampleEvery = 16;
    const size_t stretches = std::clamp<size_t>(total / perStretch, 1, static_cast<size_t>(std::max(jobs, 1)));
    std::vector<Standing> sample, bounds;
    for (const GroupsPiece& piece : pieces)
        for (size_t i = sampleEvery / 2; i < piece.order.size(); i += sampleEvery) sample.push_back(piece.order[i]);
    std::sort(sample.begin(), sample.end());
    for (size_t j = 1; j < stretches && !sample.empty(); ++j) {
        const Standing& bound = sample[sample.size() * j / stretches];
        if (bounds.empty() || bounds.back() < bound) bounds.push_back(bound);
    }
    // Where each stretch begins in each piece, and in the whole order.
    const size_t count = bounds.size() + 1;
    std::vector<size_t> cuts(pieces.size() * (count + 1)), starts(count + 1, 0);
    for (size_t p = 0; p < pieces.size(); ++p) {
        const auto& order = pieces[p].order;
        size_t* cut = &cuts[p * (count + 1)];
        cut[0] = 0;
        for (size_t j = 0; j < bounds.size(); ++j)
            cut[j + 1] = static_cast<size_t>(std::lower_bound(order.begin(), order.end(), bounds[j]) - order.begin());
        cut[count] = order.size();
        for (size_t j = 0; j < count; ++j) starts[j + 1] += cut[j + 1] - cut[j];
    }
    for (size_t j = 0; j < count; ++j) starts[j + 1] += starts[j];
    out.resize(total);
    // Moved into place on the pool: the groups lie all over memory.
    BlockingIO::forEach(count, jobs, [&](size_t j) {
        std::vector<const Standing*> stretch;
        stretch.reserve(starts[j + 1] - starts[j]);
        for (size_t p = 0; p < pieces.size(); ++p) {
            const size_t* cut = &cuts[p * (count + 1)];
            for (size_t i = cut[j]; i < cut[j + 1]; ++i) stretch.push_back(&pieces[p].order[i]);
        }
        std::sort(stretch.begin(), stretch.end(), [](const Standing* a, const Standing* b) { return *a < *b; });
        for (size_t i = 0; i < stretch.size(); ++i) out[starts[j] + i] = std::move(*stretch[i]->built->group);
    });
}

}  // namespace

std::optional<ScanCategory> duplicateCategory(const std::vector<FoundFile>& candidates, const ScanContext& context,
                                              const ProgressCallback& progress, const CancellationFlag& cancel,
                                              HashCaching* hashes, int digestJobs) {
    return duplicateCategory(WalkedFiles::of(candidates), 0, context, progress, cancel, hashes, digestJobs);
}

std::optional<ScanCategory> duplicateCategory(const WalkedFiles& walked, std::int64_t minimumBytes,
                                              const ScanContext& context, const ProgressCallback& progress,
                                              const CancellationFlag& cancel, HashCaching* hashes, int digestJobs,
                                              SizeCounting* counted) {
    SizeGroups sizeGroups = sizeGroupsOf(walked, minimumBytes, counted ? &counted->state() : nullptr);
    // The keys in the order of the compared files: the cache answers by position.
    std::vector<FileHashKey> keys = std::move(sizeGroups.keys);
    if (keys.empty()) return std::nullopt;

    const auto total = static_cast<std::int64_t>(keys.size());
    if (progress)
        progress(ScanProgress{duplicates::comparingPhase, std::to_string(total) + " files have the same size as another",
                              std::nullopt, total, 0});

    CachedDigests known;
    if (hashes) {
        try {
            known = hashes->cachedDigests(keys);
        } catch (const std::exception&) {
            // A cache that cannot be read is an empty one; the digests are simply computed again.
        }
    }
    Comparison comparison(std::move(known), sizeGroups, cancel, digestJobs);
    std::int64_t done = 0;
    auto report = [&](size_t group, size_t setsSoFar) {
        done += static_cast<std::int64_t>(sizeGroups.members(group).size());
        if (progress)
            progress(ScanProgress{duplicates::comparingPhase, std::nullopt,
                                  static_cast<double>(done) / static_cast<double>(total),
                                  static_cast<std::int64_t>(setsSoFar), 0});
    };

    // The size groups whose digests are all known are settled first, many at once, as on a scan
    // over unchanged files; the others then in turn, their digests computed on the pool.
    // A job takes whole size groups of about `perJob` files together.
    constexpr std::uint32_t perJob = 2048;
    const size_t groupCount = sizeGroups.count();
    std::vector<size_t> chunkStarts;
    for (size_t i = 0; i < groupCount; ++i)
        if (chunkStarts.empty() || sizeGroups.starts[i] - sizeGroups.starts[chunkStarts.back()] >= perJob)
            chunkStarts.push_back(i);
    const size_t chunks = chunkStarts.size();
    chunkStarts.push_back(groupCount);
    std::vector<std::vector<Set>> settled(chunks);
    std::vector<std::int32_t> added(groupCount, -1);  // the sets a group gave; -1: still to compare
    // Settling and building items are work for the processors alone, and the walk has given them back.
    const int afterWalk = std::max(digestJobs, activeProcessors());
    const int settlers = std::min<int>(afterWalk, static_cast<int>(chunks));
    BlockingIO::forEach(chunks, settlers, [&](size_t chunk) {
        DigestGroups scratch;
        for (size_t i = chunkStarts[chunk]; i < chunkStarts[chunk + 1]; ++i) {
            throwIfCancelled(cancel);
            const size_t before = settled[chunk].size();
            if (comparison.settleKnown(sizeGroups.members(i), settled[chunk], scratch))
                added[i] = static_cast<std::int32_t>(settled[chunk].size() - before);
        }
    });
    std::vector<Set>& sets = comparison.sets();  // of the size groups compared in turn
    std::vector<size_t> rest;
    size_t setsSoFar = 0;
    for (size_t i = 0; i < groupCount; ++i) {
        if (added[i] < 0) {
            rest.push_back(i);
            continue;
        }
        setsSoFar += static_cast<size_t>(added[i]);
        report(i, setsSoFar);
    }

    // Two groups ahead, so the pool never waits for the tail of one group before the next begins.
    constexpr size_t ahead = 2;
    std::deque<PendingDigests> next;
    for (size_t i = 0; i < std::min(ahead, rest.size()); ++i)
        next.push_back(comparison.startPartials(sizeGroups.members(rest[i])));
    for (size_t i = 0; i < rest.size(); ++i) {
        throwIfCancelled(cancel);
        std::vector<Digest> partials = next.front().take();
        next.pop_front();
        if (i + ahead < rest.size()) next.push_back(comparison.startPartials(sizeGroups.members(rest[i + ahead])));
        comparison.compare(sizeGroups.members(rest[i]), partials);
        report(rest[i], setsSoFar + sets.size());
    }
    // A flag raised during the last size group has had no check yet; without this one the scan
    // would end as finished with the copies that dropped out missing from their sets.
    throwIfCancelled(cancel);

    if (hashes && !comparison.fresh().empty()) {
        try {
            hashes->storeHashes(comparison.fresh());
        } catch (const std::exception&) {
            // Not kept this time; the next scan computes them again.
        }
    }
    if (setsSoFar == 0 && sets.empty()) return std::nullopt;

    const std::string home = Paths::canonical(context.locations.home());
    std::vector<std::span<const Set>> runs;
    for (const auto& chunk : settled)
        if (!chunk.empty()) runs.emplace_back(chunk);
    if (!sets.empty()) runs.emplace_back(sets);
    size_t setCount = 0;
    for (std::span<const Set> run : runs) setCount += run.size();
    std::vector<ScanGroup> sorted = BlockingIO::run([&] {
        // The answer's room is made beside the groups, on a thread of its own: a fresh page costs
        // far more than filling it.
        std::vector<ScanGroup> out;
        BesideWork room([&out, setCount] { BlockingIO::resizeTouched(out, setCount, 1); });
        std::vector<GroupsPiece> pieces = builtPieces(runs, sizeGroups.files, home, context, afterWalk);
        // The digests, keys and sets are done with.
        BlockingIO::dropLater(std::move(comparison));
        BlockingIO::dropLater(std::move(settled));
        BlockingIO::dropLater(std::move(sizeGroups));
        BlockingIO::dropLater(std::move(keys));
        room.get();
        moveInOrder(pieces, out, afterWalk);
        BlockingIO::dropLater(std::move(pieces));
        return out;
    });
    if (sorted.empty()) return std::nullopt;
    return ScanCategory{duplicates::categoryID, duplicates::title,  duplicates::symbol, duplicates::explanation,
                        std::move(sorted),      std::nullopt,       std::nullopt};
}

std::optional<ScanItem> duplicateItem(const WalkedFile& file, const std::string& home, const ScanContext& context) {
    // Identity and date as they are now, in one status call: a copy gone since the walk gives no
    // item, and the clean checks the identity again before anything moves.
    std::string path = file.path();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    const FileIdentity identity = FileFacts::identity(st);
    const std::optional<Date> modified = dateFromSeconds(static_cast<double>(st.st_mtim.tv_sec));
    const char* reason =
        file.honest < file.logical / 2 ? duplicates::sharedSpaceReason : duplicates::sameContentsReason;
    std::string folder = largeFiles::parentFolder(path);
    std::string fromHome = largeFiles::folderFromHome(folder, home);
    ScanItem item(std::move(path), std::nullopt, std::move(fromHome), file.honest, SafetyLevel::review, RemovalMethod::trash,
                  Privilege::user, duplicates::ruleID, std::move(folder), reason, identity,
                  ItemFlags{ItemFlags::strictIdentity}, modified);
    if (ignores(context.ignoreRules, item)) return std::nullopt;
    return item;
}

}  // namespace kiv
