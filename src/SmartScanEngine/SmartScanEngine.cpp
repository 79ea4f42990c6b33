/*
 * Starts the chosen scans as separate child jobs, picks the due maintenance tasks on the calling
 * thread meanwhile, then collects the children's results one by one. Junk and leftovers are
 * compared once both have ended, so the closing count and the removable list hold a shared finding
 * once. The children borrow the merger, the flags and the context from the stack frame of scan(),
 * which therefore can't be left until they have ended. The outside work goes through the table of
 * functions in ops_, which the engine constructor fills with calls to the real engines.
 */
#include "SmartScanEngine/SmartScanEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <future>
#include <set>

#include "AppCatalogKit/AppCatalog.h"
#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/Unicode.h"

namespace kiv {

namespace {

// A new part needs its row here and its bit added to `all`, which is the six others joined:
// 1+2+4+8+16+32 = 63.
constexpr std::pair<std::string_view, std::int64_t> partNames[] = {
    {"junk", SmartScanParts::junk},       {"apps", SmartScanParts::apps},       {"speed", SmartScanParts::speed},
    {"files", SmartScanParts::files},     {"threats", SmartScanParts::threats}, {"updates", SmartScanParts::updates},
    {"all", SmartScanParts::all},
};

// Trailing slashes are dropped before and after the cut, so "/a//b/" gives "/a". The root is its
// own parent, so a loop climbing with this must stop by length. The view points into the caller's
// text.
std::string_view parentView(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return path.substr(0, 1);
    path = path.substr(0, slash);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

using PathSet = std::set<std::string, std::less<>>;

// The root and the empty path are never looked up: everything would lie inside them.
bool withinAny(const std::string& path, const PathSet& set, bool includingItself) {
    // Composed like the stored paths, so an accented name matches however its file system spelled
    // it. `key` must outlive `candidate`, which is a view into it.
    const std::string key = Unicode::nfc(path);
    std::string_view candidate = includingItself ? std::string_view(key) : parentView(key);
    // Climbs one folder at a time: for "/a/b/c" without itself it looks up "/a/b", then "/a", and
    // stops at "/". Whole components are compared, so "/a/bc" is not taken to lie inside "/a/b".
    while (candidate.size() >= 2) {
        if (set.contains(candidate)) return true;
        candidate = parentView(candidate);
    }
    return false;
}

PathSet pathsOf(const ScanResult& result) {
    PathSet out;
    for (const ScanCategory& category : result.categories)
        for (const ScanGroup& group : category.groups)
            for (const ScanItem& item : group.items) out.insert(Unicode::nfc(item.path));
    return out;
}

// Groups and categories emptied by the removal go; those that were empty before stay.
ScanResult removing(ScanResult result, const std::function<bool(const ScanItem&)>& drop) {
    std::vector<ScanCategory> categories;
    for (ScanCategory& category : result.categories) {
        // Asked before the groups are moved out below, since afterwards the category could no
        // longer tell.
        const bool wasEmpty = category.isEmpty();
        std::vector<ScanGroup> groups;
        for (ScanGroup& group : category.groups) {
            const bool hadItems = !group.items.empty();
            std::erase_if(group.items, drop);
            if (hadItems && group.items.empty()) continue;
            groups.push_back(std::move(group));
        }
        category.groups = std::move(groups);
        if (!wasEmpty && category.isEmpty()) continue;
        categories.push_back(std::move(category));
    }
    result.categories = std::move(categories);
    return result;
}

// A future that already holds its value, so a part that isn't run is collected like the others
// without taking a pool thread.
template <typename T>
std::future<T> ready(T value) {
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

}  // namespace

std::optional<SmartScanParts> SmartScanParts::parse(std::string_view list) {
    // "junk,files" gives 1 | 8 = 9. A repeated name changes nothing, since the bits are joined
    // with or.
    SmartScanParts parts;
    if (list.empty()) return parts;
    for (;;) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        const auto* found = std::find_if(std::begin(partNames), std::end(partNames),
                                         [&](const auto& entry) { return entry.first == name; });
        if (found == std::end(partNames)) return std::nullopt;
        parts.rawValue |= found->second;
        if (comma == std::string_view::npos) return parts;
        // After a trailing comma the rest is empty, matches no name and fails the whole list:
        // "junk," gives nothing, not junk.
        list.remove_prefix(comma + 1);
    }
}

std::int64_t SmartScanResult::threatCount() const {
    // A part not checked counts 0 as well; a caller who must tell that from a check that found
    // nothing has to look at `threats` itself.
    if (!threats) return 0;
    for (const ScanCategory& category : threats->categories)
        if (category.id == "threats") return static_cast<std::int64_t>(category.items().size());
    return 0;
}

ScanResult SmartScanResult::removable() const {
    ScanResult out{{}, finishedAt};
    for (const auto* part : {&junk, &leftovers})
        if (*part) out.categories.insert(out.categories.end(), (*part)->categories.begin(), (*part)->categories.end());
    return out;
}

void ProgressMerger::update(const std::string& part, const ScanProgress& progress) {
    std::map<std::string, ScanProgress> reports;
    {
        std::lock_guard guard(lock_);
        latest_[part] = progress;
        // The handler gets figures built from this copy, so a slow handler doesn't hold up the
        // other scan at the lock.
        reports = latest_;
    }
    // Phase and detail come from the part reporting now; the numbers are put together from the
    // latest report of each part.
    ScanProgress merged{progress.phase, progress.detail, std::nullopt, 0, 0};
    for (const auto& [name, report] : reports) {
        merged.itemsFound += report.itemsFound;
        // The slowest part sets the bar: 0.8 from junk and 0.3 from files give 0.3. A part without
        // a fraction is passed over, and with none at all the merged report has none.
        if (report.fraction) merged.fraction = std::min(merged.fraction.value_or(*report.fraction), *report.fraction);
    }
    // Only junk's bytes are what a clean could free; the files part's are not.
    if (const auto junk = reports.find(junkPart); junk != reports.end()) merged.bytesFound = junk->second.bytesFound;
    if (handler_) handler_(merged);
}

// The lambdas hold shared ownership, so the engines live as long as this object. A null threat or
// updates engine becomes an empty function, which hasThreats() and hasUpdates() read as absent.
SmartScanEngine::SmartScanEngine(std::shared_ptr<const JunkEngine> junk, std::shared_ptr<const AppsEngine> apps,
                                 std::shared_ptr<const ClutterEngine> clutter,
                                 std::shared_ptr<const ThreatEngine> threats,
                                 std::shared_ptr<const UpdatesEngine> updates, Clock clock)
    : SmartScanEngine(Operations{
          .junkScan = [junk](const ScanContext& context, const ProgressCallback& progress,
                             const CancellationFlag& cancel) { return junk->scan(context, progress, cancel); },
          .catalogue =
              [](const ScanContext& context, const CancellationFlag& cancel) {
                  return AppCatalog(context.locations).installedApps(false, false, nullptr, &cancel);
              },
          .leftovers = [apps](const ScanContext& context,
                              const std::vector<InstalledApp>& installed) { return apps->leftovers(context, installed); },
          .filesScan = [clutter](const ScanContext& context, ClutterParts parts, const ProgressCallback& progress,
                                 CancellationFlag& cancel) { return clutter->scan(context, parts, progress, cancel); },
          .threatScan = threats ? std::function([threats](const ScanContext& context, const ThreatScanOptions& options,
                                                          const CancellationFlag& cancel) {
              return threats->scan(context, options, nullptr, cancel);
          })
                                : nullptr,
          .installedApps = [apps](const ScanContext& context) { return apps->installedApps(context, false, nullptr); },
          .checkUpdates = updates ? std::function([updates](const std::vector<InstalledApp>& installed) {
              return updates->check(installed, nullptr);
          })
                                  : nullptr,
          .clean = [junk](ItemsToClean items, const ProgressCallback& progress,
                          const CancellationFlag& cancel) { return junk->clean(items, progress, cancel); },
          .executableExists = nullptr,
          .clock = std::move(clock),
      }) {}

SmartScanEngine::SmartScanEngine(Operations operations) : ops_(std::move(operations)) {
    // Filled in here, because scan() calls both without testing them.
    if (!ops_.executableExists) ops_.executableExists = isExecutableFile;
    if (!ops_.clock) ops_.clock = systemClock();
}

SmartScanResult SmartScanEngine::scan(const ScanContext& context, SmartScanParts parts, const LastRun& lastRun,
                                      const ProgressCallback& progress, CancellationFlag& cancel) const {
    using Found = std::optional<ScanResult>;
    using Updates = std::optional<std::vector<AppUpdate>>;
    // The order of these locals matters: they are destroyed in reverse, so the reaper waits for
    // the children before the futures, relay, flags and merger go.
    ProgressMerger merger(progress);

    // One flag a child, so that a failure can stop the others and Stop reaches every one of them.
    enum { junkChild, leftoversChild, filesChild, threatsChild, updatesChild, childCount };
    std::array<CancellationFlag, childCount> flags;
    // Works one way: a stop by the caller raises all the child flags, but stopping the children
    // after a failure leaves `cancel` alone, so the caller sees the failure and not a
    // cancellation.
    const CancellationObserver relay(&cancel, [&flags] {
        for (CancellationFlag& flag : flags) flag.cancel();
    });
    std::future<Found> junk, leftovers, files, threats;
    std::future<Updates> updates;

    // Every child still running when the scan leaves early is stopped and waited for: it uses the
    // merger, the flags and the caller's context.
    struct Reaper {
        std::array<CancellationFlag, childCount>& flags;
        std::array<std::future<Found>*, 4> found;
        std::future<Updates>& updates;
        bool done = false;
        ~Reaper() {
            if (done) return;
            for (CancellationFlag& flag : flags) flag.cancel();
            // wait() and not get(), which would rethrow a child's error inside a destructor and
            // end the process. A future already collected, or never started, is not valid and must
            // not be waited on.
            for (auto* f : found)
                if (f->valid()) f->wait();
            if (updates.valid()) updates.wait();
        }
    } reaper{flags, {&junk, &leftovers, &files, &threats}, updates};

    // A part not asked for, or without an engine, yields an empty optional at once, which the
    // result shows as not checked. The work captures by reference, which holds only because of the
    // reaper.
    const auto start = [&](std::int64_t member, bool available, auto work) {
        using R = std::invoke_result_t<decltype(work)>;
        if (!parts.contains(member) || !available) return ready<R>(std::nullopt);
        return BlockingIO::async(std::move(work));
    };
    junk = start(SmartScanParts::junk, true, [&]() -> Found {
        return ops_.junkScan(
            context, [&merger](const ScanProgress& p) { merger.update(ProgressMerger::junkPart, p); },
            flags[junkChild]);
    });
    leftovers = start(SmartScanParts::apps, true, [&]() -> Found {
        std::vector<InstalledApp> installed = ops_.catalogue(context, flags[leftoversChild]);
        // A stopped listing may have missed apps, and their files would look left behind.
        if (flags[leftoversChild].isCancelled()) return std::nullopt;
        return ops_.leftovers(context, installed);
    });
    files = start(SmartScanParts::files, true, [&]() -> Found {
        return ops_.filesScan(
            context, ClutterParts{ClutterParts::large | ClutterParts::duplicates},
            [&merger](const ScanProgress& p) { merger.update(ProgressMerger::filesPart, p); }, flags[filesChild]);
    });
    threats = start(SmartScanParts::threats, hasThreats(), [&]() -> Found {
        // The depth is fixed at quick. The error is caught here so that it never reaches get(),
        // where it would end the whole scan.
        try {
            return ops_.threatScan(context, ThreatScanOptions{.depth = ThreatDepth::quick}, flags[threatsChild]);
        } catch (const std::exception&) {
            return std::nullopt;  // a failed malware check leaves the part unchecked
        }
    });
    updates = start(SmartScanParts::updates, hasUpdates(), [&]() -> Updates {
        std::vector<InstalledApp> apps = ops_.installedApps(context);
        std::erase_if(apps, [](const InstalledApp& app) { return app.isAudioPlugIn(); });
        // Neither the listing nor the check takes a flag, so a stop takes effect between them;
        // once the check has begun, the scan waits for it to finish.
        if (flags[updatesChild].isCancelled()) return std::nullopt;
        return ops_.checkUpdates(apps);
    });

    SmartScanResult result;
    // Run on the calling thread while the children work. With the part left out, `speedTasks`
    // stays empty, unlike a checked part with no task due, which gives an empty list.
    if (parts.contains(SmartScanParts::speed))
        result.speedTasks = suggestedTasks(lastRun, ops_.clock(), SpeedTasks::available(ops_.executableExists));

    // get() rethrows a child's error, so the order here decides which error wins when several
    // fail. A files error surfaces only after junk and leftovers have ended.
    result.junk = junk.get();
    result.leftovers = leftovers.get();
    std::tie(result.junk, result.leftovers) = withoutOverlap(std::move(result.junk), std::move(result.leftovers));
    result.files = files.get();
    result.threats = threats.get();
    result.updates = updates.get();
    // All five futures are collected, so the reaper has nothing left to stop, even if the next
    // check throws.
    reaper.done = true;
    // A stopped scan is never handed on as a finished one, whichever parts it ran.
    throwIfCancelled(cancel);

    result.finishedAt = ops_.clock();
    // Sent after the children have ended, so no merged report can follow it. It counts junk and
    // leftovers alone, after overlaps are gone.
    if (progress) {
        const ScanResult removable = result.removable();
        progress(ScanProgress{donePhase, std::nullopt, 1.0, static_cast<std::int64_t>(removable.items().size()),
                              removable.bytes()});
    }
    return result;
}

CleanReport SmartScanEngine::clean(ItemsToClean items, const ProgressCallback& progress,
                                   const CancellationFlag& cancel) const {
    return ops_.clean(items, progress, cancel);
}

std::vector<SpeedTask> SmartScanEngine::suggestedTasks(const LastRun& lastRun, Date now,
                                                       const std::vector<SpeedTask>& available) {
    std::vector<SpeedTask> out;
    for (const SpeedTask& task : available) {
        if (!task.isSuggested) continue;
        const auto last = lastRun.find(task.kind);
        // Exactly 604800 seconds is not yet due, 604801 is. A last run in the future gives a
        // negative age, which never passes.
        if (last == lastRun.end() || (now - last->second).count() > taskInterval) out.push_back(task);
    }
    return out;
}

std::pair<std::optional<ScanResult>, std::optional<ScanResult>> SmartScanEngine::withoutOverlap(
    std::optional<ScanResult> junk, std::optional<ScanResult> leftovers) {
    if (!junk || !leftovers) return {std::move(junk), std::move(leftovers)};
    // Leftovers are thinned first and match a junk path itself; junk is thinned second and matches
    // only folders above it. With "/a/b" in both, the leftover goes and junk keeps it. With junk
    // "/a/b/c" and leftover "/a/b", the junk item goes.
    const PathSet junkPaths = pathsOf(*junk);
    leftovers = removing(std::move(*leftovers),
                         [&](const ScanItem& item) { return withinAny(item.path, junkPaths, true); });
    // Taken from the thinned leftovers, so one just dropped can't also remove the junk inside it.
    const PathSet leftoverPaths = pathsOf(*leftovers);
    junk = removing(std::move(*junk), [&](const ScanItem& item) { return withinAny(item.path, leftoverPaths, false); });
    return {std::move(junk), std::move(leftovers)};
}

bool SmartScanEngine::isExecutableFile(const std::string& path) {
    struct stat st {};
    // The file type is tested because a folder passes X_OK too when it may be searched. stat()
    // follows links, so a link to a tool counts as that tool.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string SmartScanEngine::deletingLastPathComponent(std::string_view path) {
    return std::string(parentView(path));
}

}  // namespace kiv
