// The one state machine behind every cleaning area's scan, review, clean and done flow. It holds no
// engine logic: it runs the feature's scan and clean operations on the blocking pool, keeps the
// user's ticks, relays progress, turns a clean report into a history row, drops ignored items and
// tells the shell when a scan or a clean has finished.
//
// Everything here belongs to the main scheduler: call the operations and read the fields there
// only. Each transition stores its values first and then calls the change subscription once,
// naming the fields that changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Date.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "CleanerCore/Scheduler.h"
#include "ScanFlowUI/FeatureServices.h"
#include "ScanFlowUI/ItemIDSet.h"
#include "ScanFlowUI/ProgressRelay.h"

namespace kiv {

// The tick state of a group of items.
enum class TriState { on, off, mixed };

// One flag per listed item, in the result's order: whether its id is ticked (locked items too).
using Ticks = std::vector<char>;
Ticks ticksOf(const ScanResult& result, const ItemIDSet& selection);


class ScanFlowModel : public std::enable_shared_from_this<ScanFlowModel> {
public:
    struct Phase {
        enum class Kind { start, scanning, review, cleaning, done, failed };
        Kind kind = Kind::start;
        std::string message;  // what the failure screen says; empty unless failed

        static Phase failed(std::string message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const Phase&) const = default;
    };
    static constexpr Phase start{Phase::Kind::start, {}};
    static constexpr Phase scanning{Phase::Kind::scanning, {}};
    static constexpr Phase review{Phase::Kind::review, {}};
    static constexpr Phase cleaning{Phase::Kind::cleaning, {}};
    static constexpr Phase done{Phase::Kind::done, {}};

    // The published fields, for the change subscription.
    enum class Field : unsigned {
        phase = 1u << 0,
        progress = 1u << 1,
        result = 1u << 2,
        selection = 1u << 3,
        focusedCategory = 1u << 4,
        reviewing = 1u << 5,
        report = 1u << 6,
        lastScanContext = 1u << 7,
    };
    struct Changes {
        unsigned bits = 0;
        bool contains(Field f) const { return (bits & static_cast<unsigned>(f)) != 0; }
        void add(Field f) { bits |= static_cast<unsigned>(f); }
        bool empty() const { return bits == 0; }
        bool operator==(const Changes&) const = default;
    };
    using Subscription = std::function<void(Changes)>;

    // Blocking; runs on a pool thread. A stopped scan throws Cancelled; any other exception fails
    // the scan, its what() being the text the user reads.
    using ScanOperation = std::function<ScanResult(const ScanContext&, const ProgressCallback&, CancellationFlag&)>;
    // Blocking; runs on a pool thread; returns what it did so far once the flag is raised. The items
    // stay put until it returns, whatever the flow does meanwhile.
    using CleanOperation = std::function<CleanReport(const ItemsToClean&, const ProgressCallback&, CancellationFlag&)>;

    // Operations run on `main`, and the tasks post their outcomes to it. `clock` dates the empty
    // result and ignore rules.
    static std::shared_ptr<ScanFlowModel> make(Area area, std::optional<std::string> historyTitle,
                                               FeatureServices services, ScanOperation scan, CleanOperation clean,
                                               std::shared_ptr<Scheduler> main, Clock clock = systemClock());
    ~ScanFlowModel();
    ScanFlowModel(const ScanFlowModel&) = delete;
    ScanFlowModel& operator=(const ScanFlowModel&) = delete;

    // The one subscriber (the QML adapter); replaces the one before. Called on the main scheduler.
    // Unsubscribing with an older token leaves a newer subscriber in place.
    std::uint64_t subscribe(Subscription onChange);
    void unsubscribe(std::uint64_t token);

    // Published fields.
    const Phase& phase() const { return phase_; }
    const ScanProgress& progress() const { return progress_; }
    const ScanResult& result() const { return result_; }
    // Made from the tick marks when they alone hold the ticks; see ScanFlowModel.cpp.
    const ItemIDSet& selection() const;
    const std::optional<std::string>& focusedCategory() const { return focusedCategory_; }
    bool reviewing() const { return reviewing_; }
    const CleanReport& report() const { return *report_; }
    const std::optional<ScanContext>& lastScanContext() const { return lastScanContext_; }

    // The screens write these directly. The selection is written as it stands: a locked id may be
    // in it, but never reaches a clean.
    void setSelection(ItemIDSet selection);
    void setSelected(std::string_view id, bool selected);
    // Inserts or removes many ids with one notice.
    void setSelected(std::span<const ScanItem* const> items, bool selected);
    // Any edit of the set, with one notice when `edit` says it changed something.
    void changeSelection(const std::function<bool(ItemIDSet&)>& edit);
    void setFocusedCategory(std::optional<std::string> id);
    void setReviewing(bool reviewing);

    Area area() const { return area_; }
    const std::string& historyTitle() const { return historyTitle_; }
    const FeatureServices& services() const { return services_; }
    std::shared_ptr<Scheduler> mainScheduler() const { return main_.lock(); }
    // The flag handed to the latest clean, and an id of the task started last (none at first).
    const std::shared_ptr<CancellationFlag>& cancelFlag() const { return cancelFlag_; }
    std::optional<std::uint64_t> task() const { return task_ ? std::optional(task_->id) : std::nullopt; }

    // Transitions.
    void scan();
    void show(ScanResult result);
    void cancel();
    void clean();
    void clean(const std::vector<ScanItem>& items);
    void backToStart();
    void backToSummary();
    void backToReview();
    void openReview(const std::optional<std::string>& category, const std::optional<std::string>& section);
    void ignore(const ScanItem& item);

    // Selection.
    std::vector<ScanItem> selectedItems() const;
    std::int64_t selectedBytes() const;
    // The bytes of those of `items` whose id is in the selection, locked ones too.
    std::int64_t selectedBytes(std::span<const ScanItem* const> items) const;
    TriState state(const std::vector<ScanItem>& items) const;
    TriState state(std::span<const ScanItem* const> items) const;
    bool isSelected(const ScanItem& item) const;
    // The listed items' ticks, read from the marks while they are kept, so no id is looked up.
    Ticks ticks() const;
    void toggle(const ScanItem& item);
    void toggleAll(const std::vector<ScanItem>& items);
    void toggleAll(std::span<const ScanItem* const> items);
    void selectAllButFirst(const ScanCategory& category);

private:
    struct Task {
        std::uint64_t id;
        // A scan's own stop flag; a clean stops only through cancelFlag, so its task has none.
        std::shared_ptr<CancellationFlag> flag;
    };

    ScanFlowModel(Area area, std::optional<std::string> historyTitle, FeatureServices services, ScanOperation scan,
                  CleanOperation clean, std::shared_ptr<Scheduler> main, Clock clock);

    void notify(Changes changes);
    std::shared_ptr<ProgressRelay> makeRelay(const std::shared_ptr<Scheduler>& main, Phase::Kind phase,
                                                   std::optional<std::uint64_t> generation);
    void cancelTask();
    void setPhase(Phase phase, Changes& changes);
    class HandedIDs;
    void startClean(std::vector<ScanItem> kept, std::vector<const ScanItem*> own, std::vector<std::size_t> positions,
                    HandedIDs ids);
    bool letGoOfLentItems(bool keepACopy);
    void endScan(std::uint64_t generation, const std::shared_ptr<CancellationFlag>& flag,
                 std::optional<ScanResult> result, std::exception_ptr error);
    template <typename Items>
    TriState stateOf(const Items& items) const;
    template <typename Items>
    void toggleAllOf(const Items& items);
    template <typename Items>
    void setSelectedOf(const Items& items, bool selected);
    // The set, made up to date, for a write that may leave it holding ids the result does not list.
    ItemIDSet& ownSet();
    // After a write of the marks: the set follows when it holds the ticks, else the marks alone do.
    void followMarks(const std::vector<const ScanItem*>& flips, bool selected);
    bool hasTicks() const;

    // The result's items by position, with a tick mark each; see ScanFlowModel.cpp.
    struct Marks;
    Marks& marks() const;
    void layOut();
    template <typename Items>
    std::optional<std::vector<std::size_t>> positionsOf(const Items& items) const;
    std::optional<std::size_t> groupOf(const std::vector<ScanItem>& items) const;
    bool removePositions(const std::vector<char>& gone, bool dropEmptyCategories);
    bool removedByPosition(std::vector<char>& gone, bool& selectionChanged);
    std::vector<std::size_t> cleanablePositions() const;

    const Area area_;
    const std::string historyTitle_;
    const FeatureServices services_;
    const ScanOperation scanner_;
    const CleanOperation cleaner_;
    // Held weakly, as the jobs it queues hold the model: a scheduler that goes with jobs still
    // queued must not be kept alive by them. Once it is gone, nothing more is posted.
    const std::weak_ptr<Scheduler> main_;
    const Clock clock_;

    Phase phase_;
    ScanProgress progress_;
    ScanResult result_;
    // Where the ticks are kept. `set`: in the set, which may hold ids the result does not list,
    // the marks following it. `mirror`: the set holds exactly the listed items' ticked ids.
    // `marks`: only the marks are up to date; the set is made from them when it is read.
    enum class Kept { set, mirror, marks };
    mutable Kept kept_ = Kept::mirror;
    mutable ItemIDSet selection_;
    std::optional<std::string> focusedCategory_;
    bool reviewing_ = false;
    // Shared with the clean task that wrote it, so a large report is never copied.
    std::shared_ptr<const CleanReport> report_;
    std::optional<ScanContext> lastScanContext_;

    std::optional<Task> task_;
    std::uint64_t nextTaskID_ = 1;
    // Moved on by scan(), cancel() and backToStart(): a scan task of an older generation has been
    // let go, and nothing it does afterwards may reach the flow.
    std::uint64_t scanGeneration_ = 0;
    std::shared_ptr<CancellationFlag> cancelFlag_;
    std::unique_ptr<Marks> marks_;
    // Moved on by every change of the result's layout, so positions taken before are known stale.
    std::uint64_t layout_ = 0;
    // Cleans may be handed the result's own items rather than copies. Until the last of them has
    // ended, the result is not edited or freed: before that, its storage moves into `lent_`, which
    // those cleans hold, and an edit works on a copy.
    std::shared_ptr<ScanResult> lent_;
    std::uint64_t lending_ = 0;  // moved on for each new `lent_`
    std::size_t lentTo_ = 0;     // the cleans reading the result's own items that have not ended
    // Of the clean whose report is shown: where its items stood, in the layout they belong to, and
    // which of them the report removed (none until the task has found it, or when the report did
    // not list them in the order they were handed over).
    struct Cleaned {
        std::uint64_t task = 0;
        std::vector<std::size_t> positions;
        std::uint64_t layout = 0;
        std::optional<std::vector<char>> removed;
    };
    Cleaned cleaned_;
    Subscription onChange_;
    std::uint64_t subscription_ = 0;
};

}  // namespace kiv
