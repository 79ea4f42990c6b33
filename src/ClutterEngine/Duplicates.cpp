#include "ClutterEngine/Duplicates.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <map>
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

FileHashKey duplicates::cacheKey(const FoundFile& file) {
    return FileHashKey{file.device, static_cast<std::int64_t>(file.fileID), file.logical, file.modified};
}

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

// Files that agree on a digest, in the order they were taken; only a digest that two or more
// files share makes a group, and the groups come in the order of their first files. Sorting the
// files by digest finds them without an allocation per digest. The digests are views of the
// known entries, which stay where they are while the groups are in use.
class DigestGroups {
public:
    void add(std::string_view digest, const FoundFile* file) {
        std::uint64_t prefix = 0;
        std::memcpy(&prefix, digest.data(), std::min(digest.size(), sizeof prefix));
        taken_.push_back({prefix, digest, static_cast<std::uint32_t>(taken_.size()), file});
    }

    std::vector<std::vector<const FoundFile*>> groups() {
        std::sort(taken_.begin(), taken_.end(), [](const Taken& a, const Taken& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            if (const int c = a.digest.compare(b.digest); c != 0) return c < 0;
            return a.order < b.order;
        });
        std::vector<std::pair<std::uint32_t, std::vector<const FoundFile*>>> runs;
        for (size_t i = 0; i < taken_.size();) {
            size_t end = i + 1;
            while (end < taken_.size() && taken_[end].digest == taken_[i].digest) ++end;
            if (end - i >= 2) {
                std::vector<const FoundFile*> files;
                files.reserve(end - i);
                for (size_t j = i; j < end; ++j) files.push_back(taken_[j].file);
                runs.emplace_back(taken_[i].order, std::move(files));
            }
            i = end;
        }
        std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::vector<const FoundFile*>> out;
        out.reserve(runs.size());
        for (auto& [order, files] : runs) out.push_back(std::move(files));
        return out;
    }

private:
    struct Taken {
        std::uint64_t prefix;  // the first bytes, so most comparisons end at one number
        std::string_view digest;
        std::uint32_t order;
        const FoundFile* file;
    };
    std::vector<Taken> taken_;
};

using SizeGroup = std::vector<const FoundFile*>;

// The digests of one pass over some files, being computed on the pool. Waits for its jobs when
// dropped, since they write into it.
class PendingDigests {
public:
    PendingDigests() = default;
    PendingDigests(const SizeGroup& files, std::vector<size_t> missing, bool partial, int jobs,
                   const CancellationFlag& cancel)
        : digests_(std::make_shared<std::vector<Digest>>(files.size())) {
        // Everything known already, as on a second scan: no job at all.
        if (missing.empty()) return;
        auto out = digests_;
        done_ = BlockingIO::async([&files, missing = std::move(missing), partial, jobs, &cancel, out] {
            BlockingIO::forEach(missing.size(), jobs, [&](size_t j) {
                const FoundFile& f = *files[missing[j]];
                const digests::WalkedFile walked{f.device, f.fileID};
                (*out)[missing[j]] = partial ? digests::partialDigest(f.path, f.logical, walked)
                                             : digests::fullDigest(f.path, cancel, walked);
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
    // `candidates` holds every file the groups point into; `cached` answers the keys of the
    // compared files, group by group in order, and is read in place rather than copied.
    Comparison(CachedDigests cached, const std::vector<FoundFile>& candidates,
               const std::vector<const SizeGroup*>& compared, const CancellationFlag& cancel, int jobs)
        : cached_(std::move(cached)), base_(candidates.data()), known_(candidates.size()), cancel_(cancel),
          jobs_(jobs) {
        std::size_t k = 0;
        for (const SizeGroup* files : compared)
            for (const FoundFile* f : *files) {
                if (k < cached_.size() && cached_.found(k)) entry(f) = Known{cached_.partial(k), cached_.full(k)};
                ++k;
            }
    }

    // Starts the partial digests of a size group that the cache has none for. Keys hold the size,
    // so what later groups add to the known digests never concerns this one: the digests can be
    // under way while the group before it is still being settled.
    PendingDigests startPartials(const SizeGroup& files) const {
        return PendingDigests(files, missing(files, true), true, jobs_, cancel_);
    }

    void compare(const SizeGroup& sizeGroup, const std::vector<Digest>& computed) {
        const std::vector<SizeGroup> partials = settle(sizeGroup, computed, true);
        std::vector<const SizeGroup*> needFull;
        for (const SizeGroup& files : partials) {
            if (files.front()->logical <= digests::partialCoversWhole)
                sets_.push_back(copies(files));
            else
                needFull.push_back(&files);
        }
        if (needFull.empty()) return;

        // Every member of every partial group goes in one batch, so the pool stays busy; the
        // groups are then settled one by one, as if each digest had been awaited in turn.
        SizeGroup all;
        for (const auto* files : needFull) all.insert(all.end(), files->begin(), files->end());
        std::vector<Digest> full = PendingDigests(all, missing(all, false), false, jobs_, cancel_).take();
        size_t at = 0;
        for (const auto* files : needFull) {
            std::vector<Digest> part(full.begin() + static_cast<std::ptrdiff_t>(at),
                                     full.begin() + static_cast<std::ptrdiff_t>(at + files->size()));
            at += files->size();
            for (const SizeGroup& same : settle(*files, part, false)) sets_.push_back(copies(same));
        }
    }

    const HashMap& fresh() const { return fresh_; }
    const std::vector<std::vector<FoundFile>>& sets() const { return sets_; }

private:
    // What is known of one file's digests: views of the cache's answer or of a digest computed
    // in this run.
    struct Known {
        std::optional<std::string_view> partial, full;
    };

    static std::vector<FoundFile> copies(const SizeGroup& files) {
        std::vector<FoundFile> out;
        out.reserve(files.size());
        for (const FoundFile* f : files) out.push_back(*f);
        return out;
    }

    static std::optional<std::string_view>& part(Known& k, bool partial) { return partial ? k.partial : k.full; }
    static const std::optional<std::string_view>& part(const Known& k, bool partial) {
        return partial ? k.partial : k.full;
    }
    static std::optional<std::string> owned(const std::optional<std::string_view>& s) {
        return s ? std::optional<std::string>(std::string(*s)) : std::nullopt;
    }

    Known& entry(const FoundFile* f) { return known_[static_cast<size_t>(f - base_)]; }
    const Known& entry(const FoundFile* f) const { return known_[static_cast<size_t>(f - base_)]; }

    // The files whose digest of that kind is not known.
    std::vector<size_t> missing(const SizeGroup& files, bool partial) const {
        std::vector<size_t> out;
        for (size_t i = 0; i < files.size(); ++i)
            if (!part(entry(files[i]), partial)) out.push_back(i);
        return out;
    }

    // Takes the files in order: a known digest wins, else the one computed; a file with neither
    // drops out. Each new digest is kept with the other half of what was known of the file.
    std::vector<SizeGroup> settle(const SizeGroup& files, const std::vector<Digest>& computed, bool partial) {
        DigestGroups out;
        for (size_t i = 0; i < files.size(); ++i) {
            Known& known = entry(files[i]);
            if (const auto& digest = part(known, partial)) {
                out.add(*digest, files[i]);
                continue;
            }
            if (!computed[i]) continue;
            part(known, partial) = std::string_view(computed_.emplace_back(*computed[i]));
            fresh_[duplicates::cacheKey(*files[i])] = CachedHash{owned(known.partial), owned(known.full)};
            out.add(*part(known, partial), files[i]);
        }
        return out.groups();
    }

    CachedDigests cached_;
    const FoundFile* base_;
    std::vector<Known> known_;
    std::deque<std::string> computed_;  // the digests of this run, where the views of `known_` point
    HashMap fresh_;
    std::vector<std::vector<FoundFile>> sets_;
    const CancellationFlag& cancel_;
    int jobs_;
};

std::int64_t freedBy(const ScanGroup& group) {
    std::int64_t freed = 0;
    for (size_t i = 1; i < group.items.size(); ++i) freed += group.items[i].bytes;
    return freed;
}

}  // namespace

std::optional<ScanCategory> duplicateCategory(const std::vector<FoundFile>& candidates, const ScanContext& context,
                                              const ProgressCallback& progress, const CancellationFlag& cancel,
                                              HashCaching* hashes, int digestJobs) {
    // Of several hard links to one file only one is compared, so a file never turns up as its
    // own duplicate: the first by path, since the walk's threads meet them in no fixed order.
    std::map<std::int64_t, std::vector<const FoundFile*>> sizeGroups;
    std::map<std::pair<std::int64_t, std::uint64_t>, size_t> seenLinks;  // where in its size group
    for (const FoundFile& f : candidates) {
        std::vector<const FoundFile*>& group = sizeGroups[f.logical];
        if (f.linkCount >= 2) {
            const auto [seen, first] = seenLinks.emplace(std::pair(f.device, f.fileID), group.size());
            if (!first) {
                if (f.path < group[seen->second]->path) group[seen->second] = &f;
                continue;
            }
        }
        group.push_back(&f);
    }
    // The compared groups and their keys, in one order: the cache answers by position.
    std::vector<const SizeGroup*> compared;
    std::vector<FileHashKey> keys;
    for (const auto& [size, files] : sizeGroups)
        if (files.size() >= 2) {
            compared.push_back(&files);
            for (const FoundFile* f : files) keys.push_back(duplicates::cacheKey(*f));
        }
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
    keys = {};

    Comparison comparison(std::move(known), candidates, compared, cancel, digestJobs);
    // Two groups ahead, so the pool never waits for the tail of one group before the next begins.
    constexpr size_t ahead = 2;
    std::deque<PendingDigests> next;
    for (size_t i = 0; i < std::min(ahead, compared.size()); ++i) next.push_back(comparison.startPartials(*compared[i]));
    std::int64_t done = 0;
    for (size_t i = 0; i < compared.size(); ++i) {
        throwIfCancelled(cancel);
        std::vector<Digest> partials = next.front().take();
        next.pop_front();
        if (i + ahead < compared.size()) next.push_back(comparison.startPartials(*compared[i + ahead]));
        comparison.compare(*compared[i], partials);
        done += static_cast<std::int64_t>(compared[i]->size());
        if (progress)
            progress(ScanProgress{duplicates::comparingPhase, std::nullopt,
                                  static_cast<double>(done) / static_cast<double>(total),
                                  static_cast<std::int64_t>(comparison.sets().size()), 0});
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
    if (comparison.sets().empty()) return std::nullopt;

    const std::string home = Paths::canonical(context.locations.home());
    std::vector<ScanGroup> groups =
        BlockingIO::run([&] { return duplicateGroups(comparison.sets(), home, context, digestJobs); });
    if (groups.empty()) return std::nullopt;
    // Sets that free as much as each other go by their first copy's path, for the same reason.
    std::sort(groups.begin(), groups.end(), [](const ScanGroup& a, const ScanGroup& b) {
        const std::int64_t freedA = freedBy(a), freedB = freedBy(b);
        return freedA != freedB ? freedA > freedB : a.id < b.id;
    });
    return ScanCategory{duplicates::categoryID, duplicates::title,  duplicates::symbol, duplicates::explanation,
                        std::move(groups),      std::nullopt,       std::nullopt};
}

std::vector<ScanGroup> duplicateGroups(const std::vector<std::vector<FoundFile>>& sets, const std::string& home,
                                       const ScanContext& context, int jobs) {
    // A status call per copy is all the work: a few sets at a time, kept in the sets' order.
    constexpr size_t perJob = 128;
    const size_t chunks = (sets.size() + perJob - 1) / perJob;
    std::vector<std::optional<ScanGroup>> built(sets.size());
    BlockingIO::forEach(chunks, std::min<int>(jobs, static_cast<int>(chunks)), [&](size_t chunk) {
        for (size_t i = chunk * perJob; i < std::min(sets.size(), (chunk + 1) * perJob); ++i)
            built[i] = duplicateGroup(sets[i], home, context);
    });
    std::vector<ScanGroup> groups;
    groups.reserve(sets.size());
    for (auto& g : built)
        if (g) groups.push_back(std::move(*g));
    return groups;
}

std::optional<ScanGroup> duplicateGroup(const std::vector<FoundFile>& set, const std::string& home,
                                        const ScanContext& context) {
    std::vector<ScanItem> items;
    for (const FoundFile& f : set)
        if (auto item = duplicateItem(f, home, context)) items.push_back(std::move(*item));
    duplicates::sortOldestFirst(items);
    if (items.size() < 2) return std::nullopt;
    const std::string subtitle =
        std::to_string(items.size()) + " copies, " + Bytes::string(set.front().logical) + " each";
    std::string id = "dup." + items.front().path;
    std::string title = lastPathComponent(items.front().path);
    return ScanGroup{std::move(id), std::move(title), subtitle, std::move(items)};
}

std::optional<ScanItem> duplicateItem(const FoundFile& file, const std::string& home, const ScanContext& context) {
    // Identity and date as the walk read them moments ago; a record from elsewhere asks the file,
    // in one status call. The clean checks the identity again before anything moves.
    FileIdentity identity;
    std::optional<Date> modified;
    if (file.changedNanoseconds) {
        identity = FileFacts::identity(file.device, file.fileID, *file.changedNanoseconds);
        modified = dateFromSeconds(static_cast<double>(file.modified));
    } else {
        struct stat st;
        if (::lstat(file.path.c_str(), &st) != 0) return std::nullopt;
        identity = FileFacts::identity(st);
        modified = dateFromSeconds(static_cast<double>(st.st_mtim.tv_sec));
    }
    const char* reason =
        file.honest < file.logical / 2 ? duplicates::sharedSpaceReason : duplicates::sameContentsReason;
    const std::string folder = largeFiles::parentFolder(file.path);
    ScanItem item(file.path, std::nullopt, largeFiles::folderFromHome(folder, home), file.honest, SafetyLevel::review,
                  RemovalMethod::trash, Privilege::user, duplicates::ruleID, folder, reason, identity,
                  ItemFlags{ItemFlags::strictIdentity}, modified);
    if (ignores(context.ignoreRules, item)) return std::nullopt;
    return item;
}

}  // namespace kiv
