// The junk scan and clean: the rule pack's matches, the user's Trash on other drives and the extra
// finders, made into one result by category; and the removal of what the user confirmed.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Cancelled.h"
#include "JunkEngine/JunkCategories.h"
#include "JunkEngine/JunkEngine.h"

namespace kiv {

namespace {

constexpr const char* lookingPhase = "Looking for junk";

// An empty callback is allowed and makes this do nothing. An unset fraction means that the phase
// has no known total, as while rules are still being searched.
void report(const ProgressCallback& progress, const char* phase, std::optional<std::string> detail,
            std::optional<double> fraction, std::int64_t items, std::int64_t bytes) {
    if (progress) progress(ScanProgress{phase, std::move(detail), fraction, items, bytes});
}

// Builds the items of the matches with at most `limit` builds in flight on the blocking pool,
// handing each result to `take` in the order the builds finish. When `take` says stop, the builds
// still running are awaited before this returns, since they read the matches in place.
template <typename Build, typename Take>
void buildInFlight(size_t count, size_t limit, Build build, Take take) {
    std::mutex lock;
    std::condition_variable finished;
    std::deque<std::optional<ScanItem>> done;
    // These two counters are touched by the calling thread alone: the pooled task only builds,
    // then takes the lock to add to `done`. That is why they are read and changed without the
    // lock.
    size_t running = 0;
    size_t next = 0;

    auto startNext = [&] {
        const size_t index = next++;
        // Counted before the submit, because the loop below waits for one entry in `done` per
        // counted build. A submit that throws still adds an empty entry, so the count and the
        // queue stay matched and the wait ends.
        ++running;
        try {
            BlockingIO::submit([&, index] {
                std::optional<ScanItem> item;
                try {
                    item = build(index);
                } catch (...) {
                    // A build that cannot finish gives no item, as an unreadable match does.
                }
                std::lock_guard g(lock);
                done.push_back(std::move(item));
                // Notified while the lock is held: the waiting thread cannot take the last result,
                // return and destroy the condition variable before this call is over.
                finished.notify_one();
            });
        } catch (...) {
            std::lock_guard g(lock);
            done.push_back(std::nullopt);
        }
    };

    bool stopped = false;
    while (next < count && next < limit) startNext();
    // Each result taken starts at most one new build, so the number in flight never passes the
    // limit. With 10 matches and a limit of 4, builds 0 to 3 start at once, the first to finish
    // starts 4, and so on up to 9.
    while (running > 0) {
        std::optional<ScanItem> item;
        {
            std::unique_lock g(lock);
            finished.wait(g, [&] { return !done.empty(); });
            item = std::move(done.front());
            done.pop_front();
        }
        --running;
        // After a stop the loop only drains: results are dropped, `take` is not called again and
        // nothing new starts.
        if (stopped) continue;
        if (!take(std::move(item))) {
            stopped = true;
            continue;
        }
        if (next < count) startNext();
    }
}

}  // namespace

JunkEngine::JunkEngine(std::shared_ptr<const RulePackStore> rules, std::shared_ptr<const ItemCleaner> cleaner,
                       VolumesFunction volumes, const Locations& locations, JunkServices services,
                       std::shared_ptr<const JunkExtras> extras, Clock clock)
    : rules_(std::move(rules)),
      cleaner_(std::move(cleaner)),
      volumes_(std::move(volumes)),
      extras_(extras ? std::move(extras)
                     : std::make_shared<const JunkExtras>(cleaner_->gate(), locations.ownSupportFolder() + "/Holding",
                                                          Shell::system,
                                                          JunkExtras::Facilities{.appNames = services.appNames})),
      services_(std::move(services)),
      clock_(std::move(clock)) {}

ScanResult JunkEngine::scan(const ScanContext& context, const ProgressCallback& progress,
                            const CancellationFlag& cancel) const {
    const RuleEvaluator evaluator(context.locations);
    const auto& disabled = context.preferences.disabledJunkCategories;
    std::vector<RuleMatch> matches;
    std::map<std::string, Requirement> locked;

    report(progress, lookingPhase, std::nullopt, std::nullopt, 0, 0);
    for (const Rule& rule : rules_->current().activeRules()) {
        throwIfCancelled(cancel);
        // A category this build does not know (a newer pack's) is never searched.
        if (!JunkCategories::category(rule.category) || disabled.contains(rule.category)) continue;
        // The rule is not run without the access it needs. Its category is remembered as locked,
        // and other rules of the same category may still find items.
        if (anchor::needsFullDiskAccess(rule.anchor) && !context.hasFullDiskAccess) {
            locked[rule.category] = Requirement::fullDiskAccess;
            continue;
        }
        // One instant serves the whole rule, so all its matches are judged against the same time.
        const Date at = clock_();
        for (RuleMatch& m : BlockingIO::run([&] { return evaluator.matches(rule, at); })) matches.push_back(std::move(m));
        report(progress, lookingPhase, rule.id, std::nullopt, static_cast<std::int64_t>(matches.size()), 0);
    }

    std::vector<ScanItem> items;
    std::int64_t bytes = 0;
    size_t taken = 0;
    const size_t total = matches.empty() ? 1 : matches.size();
    // The flag carries a cancel out of the callback, so that Cancelled is thrown only after
    // buildInFlight has waited for the running builds, which still refer to `matches`.
    bool cancelled = false;
    buildInFlight(
        matches.size(), maximumItemBuilds, [&](size_t i) { return item(matches[i], context, services_); },
        [&](std::optional<ScanItem> built) {
            std::optional<std::string> title;
            if (built) {
                title = built->title;
                bytes += built->bytes;
                items.push_back(std::move(*built));
            }
            ++taken;
            // Progress is reported at every eighth match and at the last one. With 20 matches that
            // is at 8, 16 and 20, with fractions 0.4, 0.8 and 1.0. Matches that gave no item count
            // too, or the fraction would never reach 1.
            if (taken % 8 == 0 || taken == total)
                report(progress, "Measuring", title, static_cast<double>(taken) / static_cast<double>(total),
                       static_cast<std::int64_t>(items.size()), bytes);
            if (cancel.isCancelled()) cancelled = true;
            return !cancelled;
        });
    if (cancelled) throw Cancelled();

    if (context.hasFullDiskAccess && !disabled.contains("trash")) {
        std::vector<VolumeInfo> others;
        for (VolumeInfo& v : volumes_())
            if (!v.isRoot && !v.isReadOnly) others.push_back(std::move(v));
        const std::uint32_t uid = context.locations.userID();
        for (ScanItem& item : BlockingIO::run([&] { return trashItems(others, uid); })) items.push_back(std::move(item));
    }

    report(progress, "Looking for more junk", std::nullopt, std::nullopt, static_cast<std::int64_t>(items.size()), 0);
    JunkExtras::Found extra = extras_->scan(context);
    for (ScanItem& item : extra.items) items.push_back(std::move(item));
    // A requirement already noted by the rules wins over one from the extras.
    for (const auto& [category, requirement] : extra.locked) locked.try_emplace(category, requirement);

    // Done before the filter below, so the marking sees the full list, ignored items included.
    items = markingNewestBackups(std::move(items));
    std::erase_if(items, [&](const ScanItem& item) {
        if (ignores(context.ignoreRules, item)) return true;
        // Special items carry paths only their own removal understands.
        if (JunkExtras::isSpecial(item)) return false;
        // A value from checkShape is a reason to refuse, so an item the gate would turn down for
        // its shape is not offered at all.
        return cleaner_->gate()->checkShape(RemovalRequest(item)).has_value();
    });

    // Read again: a pack accepted meanwhile only changes how items are sorted into categories.
    const RulePack pack = rules_->current();
    // The fixed sources are asked before the pack. The search goes through all rules of the pack,
    // not just the active ones, and an item that no rule claims gets an empty name.
    auto categoryOf = [&](const ScanItem& item) -> std::string {
        if (item.ruleID == externalTrashRuleID) return "trash";
        if (auto c = JunkExtras::category(item.ruleID)) return *c;
        for (const Rule& r : pack.rules)
            if (r.id == item.ruleID) return r.category;
        return {};
    };
    std::map<std::string, std::vector<ScanItem>> byCategory;
    std::int64_t keptBytes = 0;
    for (ScanItem& item : items) {
        keptBytes += item.bytes;
        byCategory[categoryOf(item)].push_back(std::move(item));
    }
    // The items were moved out one by one, but the vector keeps its length, so this is still the
    // number kept.
    const auto keptCount = static_cast<std::int64_t>(items.size());

    std::vector<ScanCategory> categories;
    for (const JunkCategory& c : JunkCategories::all()) {
        ScanCategory category{c.id, c.title, c.symbol, c.explanation, {}, std::nullopt, c.section()};
        if (auto it = byCategory.find(c.id); it != byCategory.end()) {
            std::vector<ScanItem>& found = it->second;
            // Largest first; items of equal size stay in the order they were found.
            std::stable_sort(found.begin(), found.end(),
                             [](const ScanItem& a, const ScanItem& b) { return a.bytes > b.bytes; });
            category.groups.push_back(ScanGroup{c.id, "", std::nullopt, std::move(found)});
        } else if (auto lock = locked.find(c.id); lock != locked.end()) {
            category.lock = lock->second;
        } else {
            continue;
        }
        categories.push_back(std::move(category));
    }

    report(progress, "Done", std::nullopt, 1.0, keptCount, keptBytes);
    return ScanResult{std::move(categories), clock_()};
}

CleanReport JunkEngine::clean(ItemsToClean items, const ProgressCallback& progress,
                              const CancellationFlag& cancel) const {
    // The pointers lead into `items`, which this function holds by value, so they stay valid
    // through both removals.
    std::vector<const ScanItem*> special, regular;
    for (const ScanItem& item : items) (JunkExtras::isSpecial(item) ? special : regular).push_back(&item);

    // Regular items first, so any administrator prompt comes before a special item is touched.
    CleanReport report = cleaner_->clean(regular, adminPrompt, progress, cancel);
    // A cancel during the regular items leaves the special ones untouched, and the report covers
    // what was done until then.
    if (special.empty() || cancel.isCancelled()) return report;
    if (progress) progress(ScanProgress{"Removing", special.front()->title, std::nullopt, 0, 0});
    report.append(extras_->clean(special, cancel));
    return report;
}

}  // namespace kiv
