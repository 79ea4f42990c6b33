#include "ScanFlowUI/ScanFlowModel.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/History.h"
#include "CleanerCore/Log.h"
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

std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Heterogeneous erase comes only with C++23.
bool eraseID(ItemIDSet& set, std::string_view id) {
    auto found = set.find(id);
    if (found == set.end()) return false;
    set.erase(found);
    return true;
}

const ScanItem& deref(const ScanItem& item) { return item; }
const ScanItem& deref(const ScanItem* item) { return *item; }

void postTo(const std::weak_ptr<Scheduler>& main, std::function<void()> job) {
    if (auto scheduler = main.lock()) scheduler->post(std::move(job));
}

ScanProgress starting(const char* phase) { return ScanProgress{phase, std::nullopt, std::nullopt, 0, 0}; }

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

void ScanFlowModel::setPhase(Phase phase, Changes& changes) {
    if (phase_ == phase) return;
    phase_ = std::move(phase);
    changes.add(Field::phase);
}

void ScanFlowModel::cancelTask() {
    if (!task_) return;
    if (task_->flag) task_->flag->cancel();
    task_.reset();
}

// MARK: Scan

void ScanFlowModel::scan() {
    const auto main = main_.lock();
    if (!main) return;
    cancelTask();
    const std::uint64_t generation = ++scanGeneration_;
    Changes changes;
    setPhase(scanning, changes);
    if (progress_ != starting("Getting ready")) {
        progress_ = starting("Getting ready");
        changes.add(Field::progress);
    }

    // A stopped engine may still report for a moment; its generation keeps that off a newer scan.
    auto relay = ProgressRelay::make(main, [weak = weak_from_this(), generation](const ScanProgress& value) {
        auto self = weak.lock();
        if (!self || self->phase_.kind != Kind::scanning || self->scanGeneration_ != generation) return;
        if (self->progress_ == value) return;
        self->progress_ = value;
        self->notify({static_cast<unsigned>(Field::progress)});
    });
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
    ItemIDSet selection;
    for (const auto& c : result_.categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items)
                if (i.isSelectedByDefault()) selection.insert(i.id);
    if (selection != selection_) changes.add(Field::selection);
    selection_ = std::move(selection);
    std::optional<std::string> focus;
    if (!result_.categories.empty()) focus = result_.categories.front().id;
    if (focus != focusedCategory_) {
        focusedCategory_ = std::move(focus);
        changes.add(Field::focusedCategory);
    }
    if (reviewing_) {
        reviewing_ = false;
        changes.add(Field::reviewing);
    }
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
    for (const auto& i : items)
        if (!i.isLocked() && isSelected(i)) kept.push_back(i);
    startClean(std::move(kept));
}

void ScanFlowModel::startClean(std::vector<ScanItem> kept) {
    const auto main = main_.lock();
    if (kept.empty() || !main) return;
    Changes changes;
    setPhase(cleaning, changes);
    if (progress_ != starting("Removing")) {
        progress_ = starting("Removing");
        changes.add(Field::progress);
    }
    cancelFlag_ = std::make_shared<CancellationFlag>();
    auto relay = ProgressRelay::make(main, [weak = weak_from_this()](const ScanProgress& value) {
        auto self = weak.lock();
        if (!self || self->phase_.kind != Kind::cleaning || self->progress_ == value) return;
        self->progress_ = value;
        self->notify({static_cast<unsigned>(Field::progress)});
    });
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
    if (reviewing_) {
        reviewing_ = false;
        changes.add(Field::reviewing);
    }
    setPhase(start, changes);
    notify(changes);
}

void ScanFlowModel::backToSummary() { setReviewing(false); }

void ScanFlowModel::backToReview() {
    // Views into the report, which stays put while they are used.
    const auto report = report_;
    std::unordered_set<std::string_view, IdHash, std::equal_to<>> removed;
    removed.reserve(report->results.size());
    for (const auto& r : report->results)
        if (r.outcome.isRemoved()) removed.insert(r.item.id);

    Changes changes;
    bool resultChanged = false;
    auto gone = [&](const std::string& id) { return removed.contains(std::string_view(id)); };
    for (auto& category : result_.categories) resultChanged |= removeItems(category, gone);
    // A category that carries a lock stays, so its notice is still shown.
    resultChanged |= std::erase_if(result_.categories, [](const ScanCategory& c) {
                         return c.groups.empty() && !c.lock;
                     }) > 0;
    if (resultChanged) changes.add(Field::result);

    bool selectionChanged = false;
    for (const auto id : removed) selectionChanged |= eraseID(selection_, id);
    // Only ids of items still listed stay ticked; a full pass is needed only when some are not.
    std::size_t listed = 0;
    for (const auto& c : result_.categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items) listed += selection_.contains(std::string_view(i.id));
    if (listed != selection_.size()) {
        ItemIDSet kept;
        kept.reserve(listed);
        for (const auto& c : result_.categories)
            for (const auto& g : c.groups)
                for (const auto& i : g.items)
                    if (auto node = selection_.extract(i.id)) kept.insert(std::move(node));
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
    if (focus != focusedCategory_) {
        focusedCategory_ = std::move(focus);
        changes.add(Field::focusedCategory);
    }
    if (!reviewing_) {
        reviewing_ = true;
        changes.add(Field::reviewing);
    }
    notify(changes);
}

void ScanFlowModel::ignore(const ScanItem& item) {
    // Taken before the result changes: `item` may be one of the result's own.
    const std::string id = item.id;
    IgnoreRule rule{std::nullopt, IgnoreRule::Kind::path, item.path, item.title, clock_()};

    Changes changes;
    if (selection_.erase(id) > 0) changes.add(Field::selection);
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
    const bool changed = selected ? selection_.emplace(id).second : eraseID(selection_, id);
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::setSelected(std::span<const ScanItem* const> items, bool selected) {
    bool changed = false;
    for (const auto* i : items) changed |= selected ? selection_.insert(i->id).second : selection_.erase(i->id) > 0;
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::changeSelection(const std::function<bool(ItemIDSet&)>& edit) {
    if (edit(selection_)) notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::setFocusedCategory(std::optional<std::string> id) {
    if (id == focusedCategory_) return;
    focusedCategory_ = std::move(id);
    notify({static_cast<unsigned>(Field::focusedCategory)});
}

void ScanFlowModel::setReviewing(bool reviewing) {
    if (reviewing == reviewing_) return;
    reviewing_ = reviewing;
    notify({static_cast<unsigned>(Field::reviewing)});
}

std::vector<ScanItem> ScanFlowModel::selectedItems() const {
    std::vector<ScanItem> items;
    items.reserve(selection_.size());
    for (const auto& c : result_.categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items)
                if (!i.isLocked() && isSelected(i)) items.push_back(i);
    return items;
}

std::int64_t ScanFlowModel::selectedBytes() const {
    std::int64_t sum = 0;
    for (const auto& c : result_.categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items)
                if (!i.isLocked() && isSelected(i)) sum = addSaturating(sum, i.bytes);
    return sum;
}

template <typename Items>
TriState ScanFlowModel::stateOf(const Items& items) const {
    std::size_t unlocked = 0, ticked = 0;
    for (const auto& each : items) {
        const ScanItem& i = deref(each);
        if (i.isLocked()) continue;
        ++unlocked;
        ticked += isSelected(i);
    }
    if (ticked == 0) return TriState::off;
    return ticked == unlocked ? TriState::on : TriState::mixed;
}

TriState ScanFlowModel::state(const std::vector<ScanItem>& items) const { return stateOf(items); }
TriState ScanFlowModel::state(std::span<const ScanItem* const> items) const { return stateOf(items); }

void ScanFlowModel::toggle(const ScanItem& item) {
    if (item.isLocked()) return;
    if (selection_.erase(item.id) == 0) selection_.insert(item.id);
    notify({static_cast<unsigned>(Field::selection)});
}

template <typename Items>
void ScanFlowModel::toggleAllOf(const Items& items) {
    const bool clear = stateOf(items) == TriState::on;
    bool changed = false;
    for (const auto& each : items) {
        const ScanItem& i = deref(each);
        if (i.isLocked()) continue;
        changed |= clear ? selection_.erase(i.id) > 0 : selection_.insert(i.id).second;
    }
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::toggleAll(const std::vector<ScanItem>& items) { toggleAllOf(items); }
void ScanFlowModel::toggleAll(std::span<const ScanItem* const> items) { toggleAllOf(items); }

void ScanFlowModel::selectAllButFirst(const ScanCategory& category) {
    bool changed = false;
    for (const auto& g : category.groups)
        for (std::size_t position = 0; position < g.items.size(); ++position) {
            const ScanItem& i = g.items[position];
            if (i.isLocked()) continue;
            changed |= position == 0 ? selection_.erase(i.id) > 0 : selection_.insert(i.id).second;
        }
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

}  // namespace kiv
