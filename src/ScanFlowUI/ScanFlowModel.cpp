#include "ScanFlowUI/ScanFlowModel.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <tuple>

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

// Brings the parts of an item that the passes over a result read towards the cache: its id, and
// the safety and flags that decide its tick. An item spans six cache lines; these are three.
void prefetchItem(const ScanItem& item) {
    __builtin_prefetch(&item.id);
    __builtin_prefetch(&item.safety);
    __builtin_prefetch(&item.flags);
}

// The items of some categories, group after group, as one range: a pass over a whole result
// probes the selection without stopping at every small group. Each group is a block of its own
// that no hardware prefetcher sees coming, so the items of the next few groups are prefetched
// ahead of the pass, about `lead` items ahead of it.
class ItemsOf {
public:
    explicit ItemsOf(std::span<const ScanCategory> categories) : categories_(categories) {}

    class Iterator {
    public:
        Iterator(std::span<const ScanCategory> categories, std::size_t c) : categories_(categories), c_(c) { settle(); }
        const ScanItem& operator*() const { return categories_[c_].groups[g_].items[i_]; }
        Iterator& operator++() {
            if (++i_ == categories_[c_].groups[g_].items.size()) {
                ++g_;
                i_ = 0;
                settle();
            }
            return *this;
        }
        bool operator!=(const Iterator& o) const { return c_ != o.c_ || g_ != o.g_ || i_ != o.i_; }

    private:
        // Onto the first item at or after (c_, g_, 0).
        void settle() {
            while (c_ < categories_.size()) {
                const auto& groups = categories_[c_].groups;
                while (g_ < groups.size() && groups[g_].items.empty()) ++g_;
                if (g_ < groups.size()) {
                    prefetchAhead(groups);
                    return;
                }
                ++c_;
                g_ = 0;
                ahead_ = 0;
                pending_ = 0;
            }
        }
        void prefetchAhead(const std::vector<ScanGroup>& groups) {
            if (ahead_ <= g_) {
                ahead_ = g_ + 1;
                pending_ = 0;
            } else {
                pending_ -= std::min(pending_, groups[g_].items.size());
            }
            for (; pending_ < lead && ahead_ < groups.size(); ++ahead_) {
                for (const ScanItem& i : groups[ahead_].items) prefetchItem(i);
                pending_ += groups[ahead_].items.size();
            }
        }
        static constexpr std::size_t lead = 32;
        // The first group not prefetched yet, and the items prefetched in the groups before it that
        // the pass has not reached.
        std::size_t ahead_ = 0, pending_ = 0;
        std::span<const ScanCategory> categories_;
        std::size_t c_, g_ = 0, i_ = 0;
    };
    Iterator begin() const { return {categories_, 0}; }
    Iterator end() const { return {categories_, categories_.size()}; }

private:
    std::span<const ScanCategory> categories_;
};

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

}  // namespace

// Beside the hash set, the model keeps one byte per listed item, in the result's order: whether its
// id is ticked and whether the item is locked. Passes over the result then read these bytes in
// order instead of probing the set all over, and a group's state takes no lookup at all. Positions
// stand for ids only while no two items share one, so the marks are used only then; any other
// result, and any write the marks cannot follow, goes through the set as before.
// While the marks are used, writes that the marks take leave the set behind unless it holds ids
// the result does not list, and it is made again from them only when read: a new result, or a
// tick of every item, then costs no id copied, hashed into the set or freed.
struct ScanFlowModel::Marks {
    static constexpr std::uint8_t ticked = 1, locked = 2;

    std::vector<std::uint8_t> bits;
    // Every group in order, the first position of each (then the count) and the first group of
    // each category (then the number of groups).
    std::vector<const ScanGroup*> groups;
    std::vector<std::size_t> starts{0};
    std::vector<std::size_t> firstGroup{0};
    // The first item of each group that has one, by address, with the group; made when first asked.
    std::vector<std::pair<const ScanItem*, std::size_t>> byAddress;
    bool unique = true;
    // The set was written where no position was known: the ticks are read from it again before use.
    bool stale = false;

    std::size_t count() const { return starts.back(); }
    bool isTicked(std::size_t p) const { return (bits[p] & ticked) != 0; }
    void tick(std::size_t p, bool on) {
        bits[p] = static_cast<std::uint8_t>(on ? bits[p] | ticked : bits[p] & ~ticked);
    }
    // The group of position p, searching on from group g, which holds no later position.
    std::size_t groupFrom(std::size_t g, std::size_t p) const {
        while (starts[g + 1] <= p) ++g;
        return g;
    }
    const ScanItem& at(std::size_t g, std::size_t p) const { return groups[g]->items[p - starts[g]]; }
    // The items at ascending positions. Found in one pass over the groups that reads no item, so a
    // pass over the items can then prefetch them as far ahead as it likes.
    std::vector<const ScanItem*> itemsAt(const std::vector<std::size_t>& positions) const {
        std::vector<const ScanItem*> items;
        items.reserve(positions.size());
        std::size_t g = 0;
        for (const std::size_t p : positions) {
            g = groupFrom(g, p);
            items.push_back(&at(g, p));
        }
        return items;
    }

    // Each group's items are a block of their own that no hardware prefetcher sees coming, so the
    // items that compaction moves or frees a few groups ahead of group g are asked of memory whole,
    // for writing, and the group that leads to them before that. The items before a group's first
    // gone one stay where they are and are not read at all.
    void prefetchAhead(const std::vector<char>& gone, std::size_t g) const {
        constexpr std::size_t lead = 3;
        if (g + 2 * lead < groups.size()) __builtin_prefetch(groups[g + 2 * lead]);
        const std::size_t ahead = g + lead;
        if (ahead >= groups.size()) return;
        const auto first = gone.begin() + static_cast<std::ptrdiff_t>(starts[ahead]);
        const auto last = gone.begin() + static_cast<std::ptrdiff_t>(starts[ahead + 1]);
        const auto moved = std::find(first, last, 1);
        if (moved == last) return;
        const auto& items = groups[ahead]->items;
        const char* from = reinterpret_cast<const char*>(items.data() + (moved - first));
        const char* to = reinterpret_cast<const char*>(items.data() + items.size());
        for (const char* line = from; line < to; line += 64) __builtin_prefetch(line, 1);
    }

    bool holds(std::size_t g, const ScanItem* item) const {
        const auto& items = groups[g]->items;
        const std::less<const ScanItem*> before;
        return !items.empty() && !before(item, items.data()) && before(item, items.data() + items.size());
    }
    // The position of one of the result's own items and its group.
    std::optional<std::pair<std::size_t, std::size_t>> byAddressOf(const ScanItem* item) {
        if (byAddress.empty()) {
            for (std::size_t g = 0; g < groups.size(); ++g)
                if (!groups[g]->items.empty()) byAddress.emplace_back(groups[g]->items.data(), g);
            std::sort(byAddress.begin(), byAddress.end(),
                      [](const auto& a, const auto& b) { return std::less<const ScanItem*>()(a.first, b.first); });
        }
        auto after = std::upper_bound(byAddress.begin(), byAddress.end(), item, [](const ScanItem* i, const auto& e) {
            return std::less<const ScanItem*>()(i, e.first);
        });
        if (after == byAddress.begin()) return std::nullopt;
        const std::size_t g = std::prev(after)->second;
        if (!holds(g, item)) return std::nullopt;
        return std::pair{starts[g] + static_cast<std::size_t>(item - groups[g]->items.data()), g};
    }
};

namespace {

TriState triState(std::size_t ticked, std::size_t unlocked) {
    if (ticked == 0) return TriState::off;
    return ticked == unlocked ? TriState::on : TriState::mixed;
}

// A hash that only tells ids apart within one check: whole 8-byte words, each folded in by one
// multiplication, then mixed so the high and the low bits both depend on every byte. Ids are
// mostly short paths, so this is a few instructions where the set's own hash is a call.
std::uint64_t quickHash(std::string_view id) {
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xBF58476D1CE4E5B9ull, k3 = 0x94D049BB133111EBull;
    const char* p = id.data();
    std::size_t n = id.size();
    std::uint64_t h = (n + 1) * k1, w = 0;
    auto fold = [&](std::uint64_t word) {
        h = (h ^ word) * k2;
        h ^= h >> 29;
    };
    if (n < 8) {
        std::memcpy(&w, p, n);
        fold(w);
    } else {
        for (; n > 8; p += 8, n -= 8) {
            std::memcpy(&w, p, 8);
            fold(w);
        }
        // The last word overlaps the one before unless the length is a multiple of 8.
        std::memcpy(&w, id.data() + id.size() - 8, 8);
        fold(w);
    }
    h ^= h >> 32;
    h *= k3;
    return h ^ (h >> 29);
}

// Whether no two of the items share an id; `hashes` holds their quickHash. A bitmap of hash bits
// finds the few that might meet; of those, only ids whose whole hashes are equal are read and
// compared, so the items are not read a second time.
bool distinctIDs(const std::vector<const ScanItem*>& items, const std::vector<std::uint64_t>& hashes) {
    if (items.size() < 2) return true;
    const unsigned width = std::min(63u, static_cast<unsigned>(std::bit_width(items.size() * 16)));
    std::vector<std::uint64_t> once((std::size_t(1) << width) / 64 + 1), twice(once.size());
    auto place = [&](std::uint64_t h) {
        const std::uint64_t s = h >> (64 - width);
        return std::pair{static_cast<std::size_t>(s >> 6), std::uint64_t(1) << (s & 63)};
    };
    for (const std::uint64_t h : hashes) {
        const auto [word, bit] = place(h);
        if (once[word] & bit) twice[word] |= bit;
        once[word] |= bit;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> met;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto [word, bit] = place(hashes[k]);
        if (twice[word] & bit) met.emplace_back(hashes[k], k);
    }
    std::sort(met.begin(), met.end());
    for (std::size_t a = 0; a < met.size(); ++a)
        for (std::size_t b = a + 1; b < met.size() && met[b].first == met[a].first; ++b)
            if (ItemIDSet::same(items[met[a].second]->id, items[met[b].second]->id)) return false;
    return true;
}

}  // namespace

// The ids of the items a clean is handed, in order, in one block: taken as the clean is handed
// them, so matching the report later reads this and not the handed items all over again.
class ScanFlowModel::HandedIDs {
public:
    explicit HandedIDs(std::size_t count) { ends_.reserve(count); }
    void add(std::string_view id) {
        text_.append(id);
        ends_.push_back(text_.size());
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view operator[](std::size_t k) const {
        const std::size_t start = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(text_).substr(start, ends_[k] - start);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

namespace {

// Follows a clean's report against the ids of the items the clean was handed. Engines report in the
// order they were handed the items, skipping none they removed, so each removed result is found at
// or after the item matched before it.
template <typename IDs>
class HandedOrder {
public:
    explicit HandedOrder(const IDs& handed) : handed_(handed), removed_(handed.size(), 0) {}
    void add(const ItemResult& r) {
        if (!inOrder_ || !r.outcome.isRemoved()) return;
        while (next_ < handed_.size() && !ItemIDSet::same(handed_[next_], r.item.id)) ++next_;
        if (next_ == handed_.size()) {
            inOrder_ = false;
            return;
        }
        removed_[next_++] = 1;
    }
    // Which of the items were removed, a flag each; none when the report did not follow their order.
    std::optional<std::vector<char>> take() {
        if (!inOrder_) return std::nullopt;
        return std::move(removed_);
    }

private:
    const IDs& handed_;
    std::vector<char> removed_;
    std::size_t next_ = 0;
    bool inOrder_ = true;
};

// The results of a report in order. An entry spans seven cache lines and a pass reads three of
// them: the id and path, the removal method and the outcome; they are asked of memory a few
// entries ahead.
template <typename F>
void eachResult(const CleanReport& report, F&& visit) {
    constexpr std::size_t lead = 16;
    const auto& results = report.results;
    for (std::size_t k = 0; k < results.size(); ++k) {
        if (k + lead < results.size()) {
            const ItemResult& later = results[k + lead];
            __builtin_prefetch(&later.item.id);
            __builtin_prefetch(reinterpret_cast<const char*>(&later.item.path) + sizeof(std::string) - 1);
            __builtin_prefetch(&later.item.method);
            __builtin_prefetch(&later.outcome);
            __builtin_prefetch(reinterpret_cast<const char*>(&later.outcome) + sizeof(ItemOutcome) - 1);
        }
        visit(results[k]);
    }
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
      cancelFlag_(std::make_shared<CancellationFlag>()),
      marks_(std::make_unique<Marks>()) {}

ScanFlowModel::~ScanFlowModel() { letGoOfLentItems(false); }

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
    const bool hadTicks = hasTicks();
    letGoOfLentItems(false);
    result_ = std::move(result);
    changes.add(Field::result);
    layOut();
    auto& m = *marks_;
    m.bits.assign(m.count(), 0);
    // The result's default selection goes into the marks; the set is made from them when read.
    // Each item sits apart from the one before, so they are asked of memory a few ahead of their
    // turn, the id's text after the item itself.
    std::vector<const ScanItem*> all;
    all.reserve(m.count());
    for (const ScanItem& i : ItemsOf(result_.categories)) all.push_back(&i);
    constexpr std::size_t ahead = 8;
    std::vector<std::uint64_t> hashes(all.size());
    bool anyTicked = false;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (k + 2 * ahead < all.size()) {
            const ScanItem* next = all[k + 2 * ahead];
            __builtin_prefetch(&next->id);
            __builtin_prefetch(&next->safety);
            __builtin_prefetch(&next->flags);
        }
        if (k + ahead < all.size()) __builtin_prefetch(all[k + ahead]->id.data());
        const ScanItem& i = *all[k];
        hashes[k] = quickHash(i.id);
        if (i.isSelectedByDefault()) {
            m.bits[k] = Marks::ticked;
            anyTicked = true;
        } else if (i.isLocked()) {
            m.bits[k] = Marks::locked;
        }
    }
    m.unique = distinctIDs(all, hashes);
    m.stale = false;
    ItemIDSet().swap(selection_);
    kept_ = Kept::marks;
    if (!m.unique) {
        // Positions do not stand for ids: the set holds the ticks. Room for every item, so ticking
        // the rest later never grows the table.
        selection_.reserve(m.count());
        for (std::size_t p = 0; p < all.size(); ++p)
            if (m.isTicked(p)) selection_.insert(all[p]->id);
        kept_ = Kept::set;
    }
    // Comparing a million ids costs what making them did; a new result is news enough.
    if (anyTicked || hadTicks) changes.add(Field::selection);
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

void ScanFlowModel::clean() {
    if (!marks().unique) {
        startClean(selectedItems(), {}, {}, HandedIDs(0));
        return;
    }
    // The clean reads the result's own items; only their ids are copied, for matching the report.
    auto positions = cleanablePositions();
    auto own = marks_->itemsAt(positions);
    HandedIDs ids(own.size());
    constexpr std::size_t ahead = 8;
    for (std::size_t k = 0; k < own.size(); ++k) {
        if (k + ahead < own.size()) __builtin_prefetch(&own[k + ahead]->id);
        ids.add(own[k]->id);
    }
    startClean({}, std::move(own), std::move(positions), std::move(ids));
}

void ScanFlowModel::clean(const std::vector<ScanItem>& items) {
    std::vector<ScanItem> kept;
    std::vector<std::size_t> keptPositions;
    HandedIDs ids(0);
    if (auto positions = positionsOf(items)) {
        const auto& m = *marks_;
        for (std::size_t k = 0; k < items.size(); ++k)
            if (!items[k].isLocked() && m.isTicked((*positions)[k])) {
                kept.push_back(items[k]);
                keptPositions.push_back((*positions)[k]);
                ids.add(items[k].id);
            }
    } else {
        const auto& set = selection();
        set.probe(items, idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
            if (!i.isLocked() && set.contains(i.id, h)) kept.push_back(i);
        });
    }
    startClean(std::move(kept), {}, std::move(keptPositions), std::move(ids));
}

// The positions of the ticked, unlocked items; only while the marks are kept.
std::vector<std::size_t> ScanFlowModel::cleanablePositions() const {
    const auto& bits = marks_->bits;
    std::vector<std::size_t> positions;
    positions.reserve(static_cast<std::size_t>(std::count(bits.begin(), bits.end(), Marks::ticked)));
    for (std::size_t p = 0; p < bits.size(); ++p)
        if (bits[p] == Marks::ticked) positions.push_back(p);
    return positions;
}

// Hands a clean either copies (`kept`) or the result's own items (`own`).
void ScanFlowModel::startClean(std::vector<ScanItem> kept, std::vector<const ScanItem*> own,
                               std::vector<std::size_t> positions, HandedIDs ids) {
    const auto main = main_.lock();
    if ((kept.empty() && own.empty()) || !main) return;
    Changes changes;
    setPhase(cleaning, changes);
    assign(progress_, starting("Removing"), Field::progress, changes);
    cancelFlag_ = std::make_shared<CancellationFlag>();
    auto relay = makeRelay(main, Kind::cleaning, std::nullopt);
    task_ = Task{nextTaskID_++, nullptr};
    std::shared_ptr<ScanResult> lent;
    std::uint64_t lending = 0;
    if (!own.empty()) {
        if (!lent_) {
            lent_ = std::make_shared<ScanResult>();
            ++lending_;
        }
        ++lentTo_;
        lent = lent_;
        lending = lending_;
    }
    notify(changes);

    // The task carries what the history row needs, so the row is written even when the model is
    // gone by the time the clean returns: files were removed, and the history must say so. Where
    // each item stands goes with it too, for backToReview to find what the report removed.
    BlockingIO::submit([weak = weak_from_this(), main = main_, items = std::move(kept), own = std::move(own),
                        lent = std::move(lent), lending, handler = relay->handler(), flag = cancelFlag_,
                        cleaner = cleaner_, area = area_, title = historyTitle_, history = services_.history,
                        task = task_->id, layout = layout_, positions = std::move(positions),
                        ids = std::move(ids)]() mutable {
        CleanReport made;
        try {
            made = cleaner(own.empty() ? ItemsToClean(items) : ItemsToClean(own), handler, *flag);
        } catch (...) {
            Log::clean.error("Clean failed: {}", describe(std::current_exception()));
        }
        handler = nullptr;
        // Let go at once: the row made below reuses the memory. A result the flow let go of while
        // this clean read it goes here.
        items = {};
        own = {};
        lent.reset();
        auto report = std::make_shared<const CleanReport>(std::move(made));
        // The done screen goes first; the history row is made and written here meanwhile, and
        // `cleaned` follows the row. The model the done job held is kept for the later jobs, so it
        // is told as before, and let go on the main scheduler.
        auto held = std::make_shared<std::shared_ptr<ScanFlowModel>>();
        postTo(main, [weak, report, held, task, layout, lending] {
            auto self = weak.lock();
            if (!self) return;
            if (lending && self->lent_ && self->lending_ == lending && --self->lentTo_ == 0) self->lent_.reset();
            Changes ended;
            self->report_ = report;
            self->cleaned_ = Cleaned{task, {}, layout, std::nullopt};
            ended.add(Field::report);
            self->setPhase(done, ended);
            self->notify(ended);
            *held = std::move(self);
        });
        // One pass over the report makes the row and finds which of the handed items it removed,
        // against their ids as they were handed over: the result's own items are then not read
        // until they are compacted.
        std::optional<HistoryRecordMaker> row;
        std::optional<HandedOrder<HandedIDs>> order;
        try {
            if (!report->results.empty() && history) row.emplace(area, std::move(title), report->results.size());
            if (!positions.empty()) order.emplace(ids);
            if (row || order)
                eachResult(*report, [&](const ItemResult& r) {
                    if (row) row->add(r);
                    if (order) order->add(r);
                });
        } catch (...) {
            if (row) Log::storage.error("History not saved: {}", describe(std::current_exception()));
            row.reset();
            order.reset();
        }
        if (order)
            postTo(main, [held, task, positions = std::move(positions), removed = order->take()]() mutable {
                if (auto& self = *held; self && self->cleaned_.task == task) {
                    self->cleaned_.positions = std::move(positions);
                    self->cleaned_.removed = std::move(removed);
                }
            });
        if (row) {
            try {
                history->append(row->take());
            } catch (...) {
                Log::storage.error("History not saved: {}", describe(std::current_exception()));
            }
        }
        postTo(main, [held, report, area] {
            auto self = std::move(*held);
            if (self && self->services_.cleaned) self->services_.cleaned(area, *report);
        });
    });
}

// MARK: Navigation

void ScanFlowModel::backToStart() {
    cancelTask();
    ++scanGeneration_;
    Changes changes;
    letGoOfLentItems(false);
    result_ = ScanResult{{}, clock_()};
    changes.add(Field::result);
    if (hasTicks()) changes.add(Field::selection);
    selection_.clear();
    kept_ = Kept::mirror;
    layOut();
    marks_->bits.clear();
    marks_->unique = true;
    marks_->stale = false;
    assign(reviewing_, false, Field::reviewing, changes);
    setPhase(start, changes);
    notify(changes);
}

void ScanFlowModel::backToSummary() { setReviewing(false); }

void ScanFlowModel::backToReview() {
    // Views into the report, which stays put while they are used.
    const auto report = report_;
    Changes changes;
    if (letGoOfLentItems(true)) changes.add(Field::result);
    bool selectionChanged = false;
    // While the set holds just the listed items' ticks, the marks hold the same: the removed ids
    // need not be looked up in it to be dropped.
    if (kept_ == Kept::mirror && marks().unique) kept_ = Kept::marks;
    // One flag per listed item, in order, so the result is compacted without a second lookup.
    std::vector<char> gone;
    if (!removedByPosition(gone, selectionChanged)) {
        ItemIDSet& set = ownSet();
        ItemIDViews removed;
        removed.reserve(report->results.size());
        removed.probe(report->results, [](const ItemResult& r) { return std::string_view(r.item.id); },
                      [&](const ItemResult& r, ItemIDViews::Hash h) {
                          if (r.outcome.isRemoved()) removed.insert(r.item.id, h);
                      });
        gone.clear();
        gone.reserve(marks_->count());
        removed.probe(ItemsOf(result_.categories), idOf, [&](const ScanItem& i, ItemIDViews::Hash h) {
            gone.push_back(removed.contains(i.id, h));
        });
        set.probe(report->results, [](const ItemResult& r) { return std::string_view(r.item.id); },
                  [&](const ItemResult& r, ItemIDSet::Hash h) {
                      if (r.outcome.isRemoved()) selectionChanged |= set.erase(r.item.id, h);
                  });
        marks_->stale = true;
    }
    if (removePositions(gone, true)) changes.add(Field::result);

    // Only ids of items still listed stay ticked. While the marks are used, they hold the ticks
    // from here on, and the set is let go; it changes only if it held ids no longer listed.
    if (const auto& m = marks(); m.unique) {
        if (kept_ != Kept::marks) {
            const auto listed = static_cast<std::size_t>(std::count_if(
                m.bits.begin(), m.bits.end(), [](std::uint8_t b) { return (b & Marks::ticked) != 0; }));
            selectionChanged |= listed != selection_.size();
            kept_ = Kept::marks;
        }
    } else {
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
    }
    if (selectionChanged) changes.add(Field::selection);
    setPhase(review, changes);
    notify(changes);
}

// Places what the clean task found removed in the result, unless the result has changed since or
// the report did not follow the order the items were handed over in. Only ids the set holds beyond
// the marks are looked up.
bool ScanFlowModel::removedByPosition(std::vector<char>& gone, bool& selectionChanged) {
    const auto& m = marks();
    if (!m.unique || cleaned_.layout != layout_ || !cleaned_.removed) return false;
    const auto& handed = cleaned_.positions;
    const auto& removed = *cleaned_.removed;
    gone.assign(m.count(), 0);
    std::vector<std::size_t> positions;
    for (std::size_t c = 0; c < handed.size(); ++c) {
        if (!removed[c]) continue;
        const std::size_t p = handed[c];
        gone[p] = 1;
        if (kept_ == Kept::marks)
            selectionChanged |= m.isTicked(p);
        else
            positions.push_back(p);
    }
    if (!positions.empty()) selectionChanged |= selection_.eraseAll(m.itemsAt(positions), idOf) > 0;
    return true;
}

// Takes out the items `gone` flags and the groups left empty, and, when asked, the categories left
// without groups or a lock; the marks move with the items. True when the result changed.
bool ScanFlowModel::removePositions(const std::vector<char>& gone, bool dropEmptyCategories) {
    auto& bits = marks_->bits;
    const auto& m = *marks_;
    bool changed = false;
    std::size_t k = 0, kept = 0, index = 0;
    for (auto& category : result_.categories) {
        for (auto& group : category.groups) {
            m.prefetchAhead(gone, index++);
            const std::size_t first = k;
            k += group.items.size();
            if (std::find(gone.begin() + first, gone.begin() + k, 1) == gone.begin() + k) {
                if (kept != first) std::copy(bits.begin() + first, bits.begin() + k, bits.begin() + kept);
                kept += k - first;
                continue;
            }
            for (std::size_t p = first; p < k; ++p)
                if (!gone[p]) bits[kept++] = bits[p];
            std::size_t at = first;
            changed |= std::erase_if(group.items, [&](const ScanItem&) { return gone[at++] != 0; }) > 0;
        }
        changed |= std::erase_if(category.groups, [](const ScanGroup& g) { return g.items.empty(); }) > 0;
    }
    // A category that carries a lock stays, so its notice is still shown.
    if (dropEmptyCategories)
        changed |= std::erase_if(result_.categories, [](const ScanCategory& c) {
                       return c.groups.empty() && !c.lock;
                   }) > 0;
    bits.resize(kept);
    if (changed) layOut();
    return changed;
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
    if (letGoOfLentItems(true)) changes.add(Field::result);
    std::vector<char> gone;
    gone.reserve(marks_->count());
    for (const ScanItem& i : ItemsOf(result_.categories)) gone.push_back(ItemIDSet::same(i.id, id));
    if (kept_ == Kept::marks) {
        for (std::size_t p = 0; p < gone.size(); ++p)
            if (gone[p] && marks_->isTicked(p)) changes.add(Field::selection);
    } else if (selection_.erase(id)) {
        changes.add(Field::selection);
    }
    if (removePositions(gone, false)) changes.add(Field::result);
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

// MARK: Positions

// Before the result is replaced, dropped or edited while cleans still read its own items: its
// storage goes to them, and with `keepACopy` the flow goes on with a copy at new addresses. True
// when it did.
bool ScanFlowModel::letGoOfLentItems(bool keepACopy) {
    if (lentTo_ == 0) return false;
    *lent_ = std::move(result_);
    if (keepACopy) {
        result_ = *lent_;
        layOut();
    }
    lent_.reset();
    lentTo_ = 0;
    return true;
}

void ScanFlowModel::layOut() {
    auto& m = *marks_;
    m.groups.clear();
    m.starts.clear();
    m.firstGroup.clear();
    m.byAddress.clear();
    std::size_t groups = 0;
    for (const auto& c : result_.categories) groups += c.groups.size();
    m.groups.reserve(groups);
    m.starts.reserve(groups + 1);
    m.firstGroup.reserve(result_.categories.size() + 1);
    std::size_t n = 0;
    for (const auto& c : result_.categories) {
        m.firstGroup.push_back(m.groups.size());
        for (const auto& g : c.groups) {
            m.groups.push_back(&g);
            m.starts.push_back(n);
            n += g.items.size();
        }
    }
    m.firstGroup.push_back(m.groups.size());
    m.starts.push_back(n);
    ++layout_;
}

ScanFlowModel::Marks& ScanFlowModel::marks() const {
    auto& m = *marks_;
    if (m.unique && m.stale) {
        std::size_t p = 0;
        selection_.probe(ItemsOf(result_.categories), idOf,
                         [&](const ScanItem& i, ItemIDSet::Hash h) { m.tick(p++, selection_.contains(i.id, h)); });
        m.stale = false;
    }
    return m;
}

// Where each of `items` stands in the result: by address for the result's own items, else by id
// at the position after the one before, so a copy of the result's items in order is placed too.
// None when one cannot be placed, or while the marks are not kept.
template <typename Items>
std::optional<std::vector<std::size_t>> ScanFlowModel::positionsOf(const Items& items) const {
    auto& m = marks();
    if (!m.unique) return std::nullopt;
    std::vector<std::size_t> positions;
    if constexpr (requires { std::size(items); }) positions.reserve(std::size(items));
    std::size_t g = 0, next = 0;
    for (const auto& each : items) {
        const ScanItem& i = deref(each);
        std::size_t p;
        if (g < m.groups.size() && m.holds(g, &i)) {
            p = m.starts[g] + static_cast<std::size_t>(&i - m.groups[g]->items.data());
        } else if (next < m.count() && ItemIDSet::same(m.at(m.groupFrom(g, next), next).id, i.id)) {
            p = next;
            g = m.groupFrom(g, next);
        } else if (auto found = m.byAddressOf(&i)) {
            std::tie(p, g) = *found;
        } else {
            return std::nullopt;
        }
        positions.push_back(p);
        next = p + 1;
    }
    return positions;
}

// The index of the result's group whose items `items` is.
std::optional<std::size_t> ScanFlowModel::groupOf(const std::vector<ScanItem>& items) const {
    const std::less<const void*> before;
    for (std::size_t c = 0; c < result_.categories.size(); ++c) {
        const auto& groups = result_.categories[c].groups;
        if (groups.empty() || before(&items, &groups.front().items) || before(&groups.back().items, &items)) continue;
        const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&items) -
                                                     reinterpret_cast<const char*>(&groups.front().items));
        const std::size_t g = offset / sizeof(ScanGroup);
        if (&groups[g].items != &items) return std::nullopt;
        return marks_->firstGroup[c] + g;
    }
    return std::nullopt;
}

// MARK: Selection

const ItemIDSet& ScanFlowModel::selection() const {
    if (kept_ == Kept::marks) {
        const auto& m = *marks_;
        std::vector<const ScanItem*> ticked;
        std::size_t p = 0;
        for (const ScanItem& i : ItemsOf(result_.categories))
            if (m.isTicked(p++)) ticked.push_back(&i);
        // Room for every item, so ticking the rest later never grows the table.
        selection_ = ItemIDSet::ofDistinct(ticked, idOf, m.count());
        kept_ = Kept::mirror;
    }
    return selection_;
}

ItemIDSet& ScanFlowModel::ownSet() {
    selection();
    kept_ = Kept::set;
    return selection_;
}

void ScanFlowModel::followMarks(const std::vector<const ScanItem*>& flips, bool selected) {
    if (kept_ == Kept::set)
        selected ? selection_.insertAll(flips, idOf) : selection_.eraseAll(flips, idOf);
    else
        kept_ = Kept::marks;
}

bool ScanFlowModel::hasTicks() const {
    if (kept_ != Kept::marks) return !selection_.empty();
    const auto& bits = marks_->bits;
    return std::any_of(bits.begin(), bits.end(), [](std::uint8_t b) { return (b & Marks::ticked) != 0; });
}

Ticks ticksOf(const ScanResult& result, const ItemIDSet& selection) {
    Ticks ticks;
    selection.probe(ItemsOf(result.categories), idOf,
                    [&](const ScanItem& i, ItemIDSet::Hash h) { ticks.push_back(selection.contains(i.id, h)); });
    return ticks;
}

Ticks ScanFlowModel::ticks() const {
    const auto& m = marks();
    if (!m.unique) return ticksOf(result_, selection());
    Ticks ticks(m.bits.size());
    for (std::size_t p = 0; p < ticks.size(); ++p) ticks[p] = m.isTicked(p);
    return ticks;
}

bool ScanFlowModel::isSelected(const ScanItem& item) const {
    if (kept_ == Kept::marks)
        if (auto found = marks_->byAddressOf(&item)) return marks_->isTicked(found->first);
    return selection().contains(item.id);
}

void ScanFlowModel::setSelection(ItemIDSet selection) {
    if (selection == this->selection()) return;
    selection_ = std::move(selection);
    kept_ = Kept::set;
    marks_->stale = true;
    notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::setSelected(std::string_view id, bool selected) {
    selection();
    const bool changed = selected ? selection_.insert(id) : selection_.erase(id);
    if (!changed) return;
    kept_ = Kept::set;
    marks_->stale = true;
    notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::setSelected(std::span<const ScanItem* const> items, bool selected) { setSelectedOf(items, selected); }

template <typename Items>
void ScanFlowModel::setSelectedOf(const Items& items, bool selected) {
    bool changed = false;
    if (auto positions = positionsOf(items)) {
        auto& m = *marks_;
        std::vector<const ScanItem*> flips;
        std::size_t k = 0;
        for (const auto& each : items) {
            const std::size_t p = (*positions)[k++];
            if (m.isTicked(p) == selected) continue;
            m.tick(p, selected);
            flips.push_back(&deref(each));
        }
        followMarks(flips, selected);
        changed = !flips.empty();
    } else {
        ItemIDSet& set = ownSet();
        set.probe(items, idOf, [&](const auto& each, ItemIDSet::Hash h) {
            const ScanItem& i = deref(each);
            changed |= selected ? set.insert(i.id, h) : set.erase(i.id, h);
        });
        if (changed) marks_->stale = true;
    }
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

void ScanFlowModel::changeSelection(const std::function<bool(ItemIDSet&)>& edit) {
    const bool changed = edit(ownSet());
    // Whatever it says, the edit may have written the set.
    marks_->stale = true;
    if (changed) notify({static_cast<unsigned>(Field::selection)});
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
    if (const auto& m = marks(); m.unique) {
        items.reserve(static_cast<std::size_t>(std::count(m.bits.begin(), m.bits.end(), Marks::ticked)));
        std::size_t p = 0;
        for (const ScanItem& i : ItemsOf(result_.categories))
            if (m.bits[p++] == Marks::ticked) items.push_back(i);
        return items;
    }
    const auto& set = selection();
    items.reserve(set.size());
    set.probe(ItemsOf(result_.categories), idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
        if (!i.isLocked() && set.contains(i.id, h)) items.push_back(i);
    });
    return items;
}

std::int64_t ScanFlowModel::selectedBytes() const {
    std::int64_t sum = 0;
    if (const auto& m = marks(); m.unique) {
        std::size_t p = 0;
        for (const ScanItem& i : ItemsOf(result_.categories))
            if (m.bits[p++] == Marks::ticked) sum = addBytes(sum, i.bytes);
        return sum;
    }
    const auto& set = selection();
    set.probe(ItemsOf(result_.categories), idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
        if (!i.isLocked() && set.contains(i.id, h)) sum = addBytes(sum, i.bytes);
    });
    return sum;
}

std::int64_t ScanFlowModel::selectedBytes(std::span<const ScanItem* const> items) const {
    std::int64_t sum = 0;
    // The result's own items read their marks, with no id hashed.
    if (auto positions = positionsOf(items)) {
        const auto& m = *marks_;
        for (std::size_t k = 0; k < items.size(); ++k)
            if (m.isTicked((*positions)[k])) sum = addBytes(sum, items[k]->bytes);
        return sum;
    }
    const auto& set = selection();
    set.probe(items, idOf, [&](const ScanItem* i, ItemIDSet::Hash h) {
        if (set.contains(i->id, h)) sum = addBytes(sum, i->bytes);
    });
    return sum;
}

template <typename Items>
TriState ScanFlowModel::stateOf(const Items& items) const {
    std::size_t unlocked = 0, ticked = 0;
    if (auto positions = positionsOf(items)) {
        const auto& m = *marks_;
        std::size_t k = 0;
        for (const auto& each : items) {
            const std::size_t p = (*positions)[k++];
            if (deref(each).isLocked()) continue;
            ++unlocked;
            ticked += m.isTicked(p);
        }
        return triState(ticked, unlocked);
    }
    const auto& set = selection();
    set.probe(items, idOf, [&](const auto& each, ItemIDSet::Hash h) {
        const ScanItem& i = deref(each);
        if (i.isLocked()) return;
        ++unlocked;
        ticked += set.contains(i.id, h);
    });
    return triState(ticked, unlocked);
}

TriState ScanFlowModel::state(const std::vector<ScanItem>& items) const {
    // A group of the result's own, as the screens ask for, reads its marks and nothing else.
    if (const auto g = groupOf(items); g && marks().unique) {
        const auto& m = *marks_;
        std::size_t unlocked = 0, ticked = 0;
        for (std::size_t p = m.starts[*g]; p < m.starts[*g + 1]; ++p) {
            if (m.bits[p] & Marks::locked) continue;
            ++unlocked;
            ticked += m.isTicked(p);
        }
        return triState(ticked, unlocked);
    }
    return stateOf(items);
}
TriState ScanFlowModel::state(std::span<const ScanItem* const> items) const { return stateOf(items); }

void ScanFlowModel::toggle(const ScanItem& item) {
    if (item.isLocked()) return;
    if (kept_ != Kept::set)
        if (auto found = marks_->byAddressOf(&item)) {
            marks_->tick(found->first, !marks_->isTicked(found->first));
            kept_ = Kept::marks;
            notify({static_cast<unsigned>(Field::selection)});
            return;
        }
    ItemIDSet& set = ownSet();
    const bool on = !set.erase(item.id) && set.insert(item.id);
    if (auto& m = *marks_; m.unique && !m.stale) {
        if (auto found = m.byAddressOf(&item))
            m.tick(found->first, on);
        else
            m.stale = true;
    }
    notify({static_cast<unsigned>(Field::selection)});
}

template <typename Items>
void ScanFlowModel::toggleAllOf(const Items& items) {
    auto positions = positionsOf(items);
    auto isTicked = [&](const ScanItem& i, std::size_t k) {
        return positions ? marks_->isTicked((*positions)[k]) : isSelected(i);
    };
    // Only `on` clears, and the first unticked unlocked item rules that out.
    bool clear = false;
    std::size_t k = 0;
    for (const auto& each : items) {
        const ScanItem& i = deref(each);
        if (i.isLocked()) {
            ++k;
            continue;
        }
        if (!isTicked(i, k++)) {
            clear = false;
            break;
        }
        clear = true;
    }
    if (positions) {
        // Only the items whose tick differs reach the set.
        auto& m = *marks_;
        std::vector<const ScanItem*> flips;
        k = 0;
        for (const auto& each : items) {
            const ScanItem& i = deref(each);
            const std::size_t p = (*positions)[k++];
            if (i.isLocked() || m.isTicked(p) != clear) continue;
            m.tick(p, !clear);
            flips.push_back(&i);
        }
        followMarks(flips, !clear);
        if (!flips.empty()) notify({static_cast<unsigned>(Field::selection)});
        return;
    }
    bool changed = false;
    ItemIDSet& set = ownSet();
    set.probe(items, idOf, [&](const auto& each, ItemIDSet::Hash h) {
        const ScanItem& i = deref(each);
        if (i.isLocked()) return;
        changed |= clear ? set.erase(i.id, h) : set.insert(i.id, h);
    });
    if (changed) {
        marks_->stale = true;
        notify({static_cast<unsigned>(Field::selection)});
    }
}

void ScanFlowModel::toggleAll(const std::vector<ScanItem>& items) { toggleAllOf(items); }
void ScanFlowModel::toggleAll(std::span<const ScanItem* const> items) { toggleAllOf(items); }

void ScanFlowModel::selectAllButFirst(const ScanCategory& category) {
    // The visits come in order, so a cursor tells each item's place in its group.
    auto firstInGroup = [&, group = std::size_t(0), position = std::size_t(0)]() mutable {
        while (position == category.groups[group].items.size()) {
            ++group;
            position = 0;
        }
        return position++ == 0;
    };
    const ItemsOf items({&category, 1});
    bool changed = false;
    if (auto positions = positionsOf(items)) {
        auto& m = *marks_;
        std::vector<const ScanItem*> ticks, unticks;
        std::size_t k = 0;
        for (const ScanItem& i : items) {
            const std::size_t p = (*positions)[k++];
            const bool first = firstInGroup();
            if (i.isLocked() || m.isTicked(p) != first) continue;
            m.tick(p, !first);
            (first ? unticks : ticks).push_back(&i);
        }
        followMarks(unticks, false);
        followMarks(ticks, true);
        changed = !ticks.empty() || !unticks.empty();
    } else {
        ItemIDSet& set = ownSet();
        set.probe(items, idOf, [&](const ScanItem& i, ItemIDSet::Hash h) {
            const bool first = firstInGroup();
            if (i.isLocked()) return;
            changed |= first ? set.erase(i.id, h) : set.insert(i.id, h);
        });
        if (changed) marks_->stale = true;
    }
    if (changed) notify({static_cast<unsigned>(Field::selection)});
}

}  // namespace kiv
