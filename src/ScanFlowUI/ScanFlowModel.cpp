#include "ScanFlowUI/ScanFlowModel.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/History.h"
#include "CleanerCore/Log.h"
#include "ScanFlowUI/ByteSum.h"
#include "ScanFlowUI/ProgressRelay.h"

namespace kiv {

namespace {

using Field = ScanFlowModel::Field;
using Kind = ScanFlowModel::Phase::Kind;

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

const ScanItem& deref(const ScanItem& item) { return item; }
const ScanItem& deref(const ScanItem* item) { return *item; }
constexpr auto idOf = [](const auto& element) -> std::string_view { return deref(element).id; };

// The items of some categories, group after group, as one range: a pass over a whole result
// probes the selection without stopping at every small group.
class ItemsOf {
public:
    explicit ItemsOf(std::span<const ScanCategory> categories) : categories_(categories) {}

    class Iterator {
    public:
        Iterator(std::span<const ScanCategory> categories, std::size_t c) : categories_(categories), c_(c) { settle(); }
        const ScanItem& operator*() const { return categories_[c_].groups[g_].items[i_]; }
        Iterator& operator++() {
            ++i_;
            settle();
            return *this;
        }
        bool operator!=(const Iterator& o) const { return c_ != o.c_ || g_ != o.g_ || i_ != o.i_; }

    private:
        void settle() {
            while (c_ < categories_.size()) {
                const auto& groups = categories_[c_].groups;
                while (g_ < groups.size() && i_ >= groups[g_].items.size()) {
                    ++g_;
                    i_ = 0;
                }
                if (g_ < groups.size()) return;
                ++c_;
                g_ = 0;
            }
        }
        std::span<const ScanCategory> categories_;
        std::size_t c_, g_ = 0, i_ = 0;
    };
    Iterator begin() const { return {categories_, 0}; }
    Iterator end() const { return {categories_, categories_.size()}; }

private:
    std::span<const ScanCategory> categories_;
};

std::size_t countItems(const ScanResult& result) {
    std::size_t n = 0;
    for (const auto& c : result.categories)
        for (const auto& g : c.groups) n += g.items.size();
    return n;
}

void postTo(const std::weak_ptr<Scheduler>& main, std::function<void()> job) {
    if (auto scheduler = main.lock()) scheduler->post(std::move(job));
}

ScanProgress starting(const char* phase) { return ScanProgress{phase, std::nullopt, std::nullopt, 0, 0}; }

// Stores a published field and names it among the changes, unless it already held the value.
template <typename T, typename V>
void assign(T& field, V&& value, Field name, ScanFlowModel::Changes& changes) {
    if (field == value) return;
    field = std::forward<V>(value);
    changes.add(name);
}

// Takes out every item whose id `gone` names and the groups left empty; true when anything went.
template <typename Gone>
bool removeItems(ScanCategory& category, const Gone& gone) {
    bool changed = false;
    for (auto& group : category.groups)
        changed |= std::erase_if(group.items, [&](const ScanItem& i) { return gone(i.id); }) > 0;
    changed |= std::erase_if(category.groups, [](const ScanGroup& g) { return g.items.empty(); }) > 0;
    return changed;
}

}  // namespace

std::shared_ptr<ScanFlowModel> ScanFlowModel::make(Area area, std::optional<std::string> historyTitle,
                                                   FeatureServices services, ScanOperation scan, CleanOperation clean,
                                                   std::shared_ptr<Scheduler> main, Clock clock) {
    return std::shared_ptr<ScanFlowModel>(new ScanFlowModel(area, std::move(historyTitle), std::move(services),
                                                            std::move(scan), std::move(clean), std::move(main),
                                                            std::move(clock)));
}

ScanFlowModel::ScanFlowModel(Area area, std::optional<std::string> historyTitle, FeatureServices services,
                             ScanOperation scan, CleanOperation clean, std::shared_ptr<Scheduler> main, Clock clock)
    : area_(area),
      historyTitle_(historyTitle ? std::move(*historyTitle) : std::string(area::title(area))),
      services_(std::move(services)),
      scanner_(std::move(scan)),
      cleaner_(std::move(clean)),
      main_(std::move(main)),
      clock_(std::move(clock)),
      progress_(starting("")),
      result_{{}, clock_()},
      report_(std::make_shared<const CleanReport>()),
      cancelFlag_(std::make_shared<CancellationFlag>()) {}

ScanFlowModel::~ScanFlowModel() = default;

std::uint64_t ScanFlowModel::subscribe(Subscription onChange) {
    onChange_ = std::move(onChange);
    return ++subscription_;
}

void ScanFlowModel::unsubscribe(std::uint64_t token) {
    if (token == subscription_) onChange_ = nullptr;
}

void ScanFlowModel::notify(Changes changes) {
    if (changes.empty() || !onChange_) return;
    // A copy, so a subscriber that replaces itself is not destroyed while it runs.
    auto onChange = onChange_;
    onChange(changes);
}

void ScanFlowModel::setPhase(Phase phase, Changes& changes) { assign(phase_, std::move(phase), Field::phase, changes); }

void ScanFlowModel::cancelTask() {
    if (!task_) return;
    if (task_->flag) task_->flag->cancel();
    task_.reset();
}

std::shared_ptr<ProgressRelay> ScanFlowModel::makeRelay(const std::shared_ptr<Scheduler>& main, Phase::Kind phase,
                                                       std::optional<std::uint64_t> generation) {
    // Holds the model weakly, and drops what arrives once the flow has left the relay's phase.
    return ProgressRelay::make(main, [weak = weak_from_this(), phase, generation](const ScanProgress& value) {
        auto self = weak.lock();
        if (!self || self->phase_.kind != phase || (generation && self->scanGeneration_ != *generation)) return;
        Changes changes;
        assign(self->progress_, value, Field::progress, changes);
        self->notify(changes);
    });
}

// MARK: Scan

void ScanFlowModel::scan() {
    const auto main = main_.lock();
    if (!main) return;
    cancelTask();
    const std::uint64_t generation = ++scanGeneration_;
    Changes changes;
    setPhase(scanning, changes);
    assign(progress_, starting("Getting ready"), Field::progress, changes);

    // A stopped engine may still report for a moment; its generation keeps that off a newer scan.
    auto relay = makeRelay(main, Kind::scanning, generation);
    auto flag = std::make_shared<CancellationFlag>();
    task_ = Task{nextTaskID_++, flag};
    notify(changes);

    // The worker holds the model from its start to its end, and touches only what it was given:
    // the model's state is read and written in the jobs it posts back.
    BlockingIO::submit([weak = weak_from_this(), main = main_, generation, flag, handler = relay->handler(),
                        makeContext = services_.makeContext, scanner = scanner_]() mutable {
        auto self = weak.lock();
        if (!self) return;
        std::optional<ScanResult> result;
        std::exception_ptr error;
        try {
            ScanContext context = makeContext();
            postTo(main, [self, generation, context] {
                if (self->scanGeneration_ != generation) return;
                self->lastScanContext_ = context;
                self->notify({static_cast<unsigned>(Field::lastScanContext)});
            });
            throwIfCancelled(*flag);
            result = scanner(context, handler, *flag);
        } catch (...) {
            error = std::current_exception();
        }
        handler = nullptr;
        // The last hold travels with the job, so the model is let go on the main scheduler.
        postTo(main, [self = std::move(self), generation, flag, result = std::move(result), error]() mutable {
            self->endScan(generation, flag, std::move(result), error);
        });
    });
}

void ScanFlowModel::endScan(std::uint64_t generation, const std::shared_ptr<CancellationFlag>& flag,
                            std::optional<ScanResult> result, std::exception_ptr error) {
    // Let go by scan(), cancel() or backToStart(): a newer flow owns the screen now.
    if (generation != scanGeneration_) return;
    Changes changes;
    if (!error && flag->isCancelled()) error = std::make_exception_ptr(Cancelled());
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const Cancelled&) {
            setPhase(start, changes);
        } catch (...) {
            const std::string description = describe(error);
            Log::scan.error("Scan failed: {}", description);
            setPhase(Phase::failed("The scan stopped: " + description), changes);
        }
        notify(changes);
        return;
    }
    show(std::move(*result));
    if (services_.scanned) services_.scanned(area_, result_);
}

void ScanFlowModel::show(ScanResult result) {
    Changes changes;
    result_ = std::move(result);
    changes.add(Field::result);
    // The result's default selection, made straight into the hash set.
    // Room for every item, so ticking the rest later never grows the table.
    ItemIDSet selection;
    selection.reserve(countItems(result_));
    selection.probe(ItemsOf(result_.categories), idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
        if (i.isSelectedByDefault()) selection.insert(i.id, h);
    });
    // Comparing a million ids costs what making them did; a new result is news enough.
    if (!selection.empty() || !selection_.empty()) changes.add(Field::selection);
    selection_ = std::move(selection);
    std::optional<std::string> focus;
    if (!result_.categories.empty()) focus = result_.categories.front().id;
    assign(focusedCategory_, std::move(focus), Field::focusedCategory, changes);
    assign(reviewing_, false, Field::reviewing, changes);
    setPhase(review, changes);
    notify(changes);
}

void ScanFlowModel::cancel() {
    cancelFlag_->cancel();
    cancelTask();
    ++scanGeneration_;
    if (phase_.kind != Kind::scanning) return;
    Changes changes;
    setPhase(start, changes);
    notify(changes);
}

// MARK: Clean

void ScanFlowModel::clean() { startClean(selectedItems()); }

void ScanFlowModel::clean(const std::vector<ScanItem>& items) {
    std::vector<ScanItem> kept;
    selection_.probe(items, idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
        if (!i.isLocked() && selection_.contains(i.id, h)) kept.push_back(i);
    });
    startClean(std::move(kept));
}

void ScanFlowModel::startClean(std::vector<ScanItem> kept) {
    const auto main = main_.lock();
    if (kept.empty() || !main) return;
    Changes changes;
    setPhase(cleaning, changes);
    assign(progress_, starting("Removing"), Field::progress, changes);
    cancelFlag_ = std::make_shared<CancellationFlag>();
    auto relay = makeRelay(main, Kind::cleaning, std::nullopt);
    task_ = Task{nextTaskID_++, nullptr};
    notify(changes);

    // The task carries what the history row needs, so the row is written even when the model is
    // gone by the time the clean returns: files were removed, and the history must say so.
    BlockingIO::submit([weak = weak_from_this(), main = main_, items = std::move(kept), handler = relay->handler(),
                        flag = cancelFlag_, cleaner = cleaner_, area = area_, title = historyTitle_,
                        history = services_.history]() mutable {
        CleanReport made;
        try {
            made = cleaner(items, handler, *flag);
        } catch (...) {
            Log::clean.error("Clean failed: {}", describe(std::current_exception()));
        }
        handler = nullptr;
        items = {};
        auto report = std::make_shared<const CleanReport>(std::move(made));
        std::optional<HistoryRecord> record;
        if (!report->results.empty()) record = HistoryRecord::fromReport(area, std::move(title), *report);
        postTo(main, [weak, main, report, record = std::move(record), history, area]() mutable {
            auto self = weak.lock();
            if (self) {
                Changes ended;
                self->report_ = report;
                ended.add(Field::report);
                self->setPhase(done, ended);
                self->notify(ended);
            }
            auto finish = [self, report, area] {
                if (self && self->services_.cleaned) self->services_.cleaned(area, *report);
            };
            if (!record || !history) {
                finish();
                return;
            }
            auto scheduler = main.lock();
            if (!scheduler) return;
            inBackground(
                scheduler, [history, record = std::move(*record)] { history->append(record); },
                [finish](std::future<void> appended) {
                    try {
                        appended.get();
                    } catch (...) {
                        Log::storage.error("History not saved: {}", describe(std::current_exception()));
                    }
                    finish();
                });
        });
    });
}

// MARK: Navigation

void ScanFlowModel::backToStart() {
    cancelTask();
    ++scanGeneration_;
    Changes changes;
    result_ = ScanResult{{}, clock_()};
    changes.add(Field::result);
    if (!selection_.empty()) {
        selection_.clear();
        changes.add(Field::selection);
    }
    assign(reviewing_, false, Field::reviewing, changes);
    setPhase(start, changes);
    notify(changes);
}

void ScanFlowModel::backToSummary() { setReviewing(false); }

void ScanFlowModel::backToReview() {
    // Views into the report, which stays put while they are used.
    const auto report = report_;
    ItemIDViews removed;
    removed.reserve(report->results.size());
    removed.probe(report->results, [](const ItemResult& r) { return std::string_view(r.item.id); },
                  [&](const ItemResult& r, ItemIDViews::Hash h) {
                      if (r.outcome.isRemoved()) removed.insert(r.item.id, h);
                  });

    Changes changes;
    bool selectionChanged = false;
    // One flag per listed item, in order, so the result is compacted without a second lookup.
    std::vector<char> gone;
    gone.reserve(countItems(result_));
    removed.probe(ItemsOf(result_.categories), idOf, [&](const ScanItem& i, ItemIDViews::Hash h) {
        gone.push_back(removed.contains(i.id, h));
    });
    selection_.probe(report->results, [](const ItemResult& r) { return std::string_view(r.item.id); },
                     [&](const ItemResult& r, ItemIDSet::Hash h) {
                         if (r.outcome.isRemoved()) selectionChanged |= selection_.erase(r.item.id, h);
                     });

    bool resultChanged = false;
    std::size_t k = 0;
    for (auto& category : result_.categories) {
        for (auto& group : category.groups) {
            const std::size_t first = k;
            k += group.items.size();
            if (std::find(gone.begin() + first, gone.begin() + k, 1) == gone.begin() + k) continue;
            std::size_t at = first;
            resultChanged |= std::erase_if(group.items, [&](const ScanItem&) { return gone[at++] != 0; }) > 0;
        }
        resultChanged |= std::erase_if(category.groups, [](const ScanGroup& g) { return g.items.empty(); }) > 0;
    }
    // A category that carries a lock stays, so its notice is still shown.
    resultChanged |= std::erase_if(result_.categories, [](const ScanCategory& c) {
                         return c.groups.empty() && !c.lock;
                     }) > 0;
    if (resultChanged) changes.add(Field::result);

    // Only ids of items still listed stay ticked; a full pass is needed only when some are not.
    std::size_t listed = 0;
    selection_.probe(ItemsOf(result_.categories), idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
        listed += selection_.contains(i.id, h);
    });
    if (listed != selection_.size()) {
        ItemIDSet kept;
        kept.reserve(listed);
        selection_.probe(ItemsOf(result_.categories), idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
            if (selection_.contains(i.id, h)) kept.insert(i.id, h);
        });
        selection_ = std::move(kept);
        selectionChanged = true;
    }
    if (selectionChanged) changes.add(Field::selection);
    setPhase(review, changes);
    notify(changes);
}

void ScanFlowModel::openReview(const std::optional<std::string>& category, const std::optional<std::string>& section) {
    const auto& categories = result_.categories;
    auto has = [&](const std::string& id) {
        return std::any_of(categories.begin(), categories.end(), [&](const ScanCategory& c) { return c.id == id; });
    };
    std::optional<std::string> focus;
    if (category && has(*category)) {
        focus = *category;
    } else if (auto inSection = std::find_if(categories.begin(), categories.end(),
                                             [&](const ScanCategory& c) {
                                                 return section && c.section && c.section->id == *section;
                                             });
               inSection != categories.end()) {
        focus = inSection->id;
    } else if (focusedCategory_ && has(*focusedCategory_)) {
        focus = focusedCategory_;
    } else if (auto full = std::find_if(categories.begin(), categories.end(),
                                        [](const ScanCategory& c) { return !c.isEmpty(); });
               full != categories.end()) {
        focus = full->id;
    } else if (!categories.empty()) {
        focus = categories.front().id;
    }
    Changes changes;
    assign(focusedCategory_, std::move(focus), Field::focusedCategory, changes);
    assign(reviewing_, true, Field::reviewing, changes);
    notify(changes);
}

void ScanFlowModel::ignore(const ScanItem& item) {
    // Taken before the result changes: `item` may be one of the result's own.
    const std::string id = item.id;
    IgnoreRule rule{std::nullopt, IgnoreRule::Kind::path, item.path, item.title, clock_()};

    Changes changes;
    if (selection_.erase(id)) changes.add(Field::selection);
    bool resultChanged = false;
    for (auto& category : result_.categories)
        resultChanged |= removeItems(category, [&](const std::string& other) { return other == id; });
    if (resultChanged) changes.add(Field::result);
    notify(changes);

    const auto main = main_.lock();
    if (!services_.ignoreList || !main) return;
    // The item has left the result already; a rule that cannot be stored is reported, not retried.
    inBackground(
        main, [store = services_.ignoreList, rule = std::move(rule)] { store->addIgnoreRule(rule); },
        [](std::future<void> stored) {
            try {
                stored.get();
            } catch (...) {
                Log::storage.error("Ignore rule not saved: {}", describe(std::current_exception()));
            }
        });
}

// MARK: Selection

void ScanFlowModel::setSelection(ItemIDSet selection) {
    if (selection == selection_) return;
    selection_ = std::move(selection);
    notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::setSelected(std::string_view id, bool selected) {
    const bool changed = selected ? selection_.insert(id) : selection_.erase(id);
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::setSelected(std::span<const ScanItem* const> items, bool selected) {
    bool changed = false;
    selection_.probe(items, idOf, [&](const ScanItem* i, ItemIDSet::Hash h) {
        changed |= selected ? selection_.insert(i->id, h) : selection_.erase(i->id, h);
    });
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::changeSelection(const std::function<bool(ItemIDSet&)>& edit) {
    if (edit(selection_)) notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::setFocusedCategory(std::optional<std::string> id) {
    Changes changes;
    assign(focusedCategory_, std::move(id), Field::focusedCategory, changes);
    notify(changes);
}

void ScanFlowModel::setReviewing(bool reviewing) {
    Changes changes;
    assign(reviewing_, reviewing, Field::reviewing, changes);
    notify(changes);
}

std::vector<ScanItem> ScanFlowModel::selectedItems() const {
    std::vector<ScanItem> items;
    items.reserve(selection_.size());
    selection_.probe(ItemsOf(result_.categories), idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
        if (!i.isLocked() && selection_.contains(i.id, h)) items.push_back(i);
    });
    return items;
}

std::int64_t ScanFlowModel::selectedBytes() const {
    std::int64_t sum = 0;
    selection_.probe(ItemsOf(result_.categories), idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
        if (!i.isLocked() && selection_.contains(i.id, h)) sum = addBytes(sum, i.bytes);
    });
    return sum;
}

template <typename Items>
TriState ScanFlowModel::stateOf(const Items& items) const {
    std::size_t unlocked = 0, ticked = 0;
    selection_.probe(items, idOf, [&](const auto& each, ItemIDSet::Hash h) {
        const ScanItem& i = deref(each);
        if (i.isLocked()) return;
        ++unlocked;
        ticked += selection_.contains(i.id, h);
    });
    if (ticked == 0) return TriState::off;
    return ticked == unlocked ? TriState::on : TriState::mixed;
}

TriState ScanFlowModel::state(const std::vector<ScanItem>& items) const { return stateOf(items); }
TriState ScanFlowModel::state(std::span<const ScanItem* const> items) const { return stateOf(items); }

void ScanFlowModel::toggle(const ScanItem& item) {
    if (item.isLocked()) return;
    if (!selection_.erase(item.id)) selection_.insert(item.id);
    notify({static_cast<unsigned>(Field::selection)});
}

template <typename Items>
void ScanFlowModel::toggleAllOf(const Items& items) {
    // Only `on` clears, and the first unticked unlocked item rules that out.
    bool clear = false;
    for (const auto& each : items) {
        const ScanItem& i = deref(each);
        if (i.isLocked()) continue;
        if (!isSelected(i)) {
            clear = false;
            break;
        }
        clear = true;
    }
    bool changed = false;
    selection_.probe(items, idOf, [&](const auto& each, ItemIDSet::Hash h) {
        const ScanItem& i = deref(each);
        if (i.isLocked()) return;
        changed |= clear ? selection_.erase(i.id, h) : selection_.insert(i.id, h);
    });
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::toggleAll(const std::vector<ScanItem>& items) { toggleAllOf(items); }
void ScanFlowModel::toggleAll(std::span<const ScanItem* const> items) { toggleAllOf(items); }

void ScanFlowModel::selectAllButFirst(const ScanCategory& category) {
    bool changed = false;
    // The visits come in order, so a cursor tells each item's place in its group.
    std::size_t group = 0, position = 0;
    selection_.probe(ItemsOf({&category, 1}), idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
        while (position == category.groups[group].items.size()) {
            ++group;
            position = 0;
        }
        const bool first = position++ == 0;
        if (i.isLocked()) return;
        changed |= first ? selection_.erase(i.id, h) : selection_.insert(i.id, h);
    });
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

}  // namespace kiv
