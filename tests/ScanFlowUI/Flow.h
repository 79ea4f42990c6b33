// One scan flow over fakes, for the model's tests: a model on a manual main scheduler, held
// operations, recording stores and what the shell's hooks heard, with small results to show.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScanFlowUI/FlowFakes.h"
#include "ScanFlowUI/Results.h"
#include "ScanFlowUI/ScanFlowModel.h"
#include "TestSupport/ManualScheduler.h"

namespace kiv::test {

using Phase = ScanFlowModel::Phase;
using Kind = Phase::Kind;
using Field = ScanFlowModel::Field;

inline ScanItem withSafety(ScanItem i, SafetyLevel s) {
    i.safety = s;
    return i;
}
inline ScanItem lockedItem(ScanItem i) {
    i.flags.rawValue |= ItemFlags::locked;
    return i;
}
inline ScanGroup group(std::string id, std::vector<ScanItem> items) { return {std::move(id), "", std::nullopt, std::move(items)}; }
inline ScanCategory categoryWith(std::string id, std::vector<ScanGroup> groups, std::optional<Requirement> lock = std::nullopt,
                      std::optional<ScanSection> section = std::nullopt) {
    return {id, "Title " + id, "symbol", "About " + id, std::move(groups), lock, std::move(section)};
}

// Two categories: "caches" holds a safe, a review and a locked safe item; "logs" one safe item.
inline ScanResult sample() {
    return result({categoryWith("caches", {group("g0", {item("/c/a", 10), withSafety(item("/c/b", 20), SafetyLevel::review),
                                                          lockedItem(item("/c/locked", 30))})}),
                         categoryWith("logs", {group("g1", {item("/l/a", 5)})})});
}

inline ItemResult removed(const ScanItem& i) { return {i, ItemOutcome::removed(i.bytes)}; }
inline ItemResult skipped(const ScanItem& i, std::string why = "in use") { return {i, ItemOutcome::skipped(std::move(why))}; }

inline std::vector<std::string> sorted(const ItemIDSet& ids) {
    std::vector<std::string> out(ids.begin(), ids.end());
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<std::string> ids(const ScanResult& r) {
    std::vector<std::string> out;
    for (const auto& i : r.items()) out.push_back(i.id);
    return out;
}

// One flow over fakes: a model, the operations it drives, its stores and what its hooks heard.
struct Flow {
    std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>();
    std::shared_ptr<HeldScan> scanner = std::make_shared<HeldScan>();
    std::shared_ptr<HeldClean> cleaner = std::make_shared<HeldClean>();
    std::shared_ptr<RecordingHistory> history = std::make_shared<RecordingHistory>();
    std::shared_ptr<RecordingIgnoreList> ignoreList = std::make_shared<RecordingIgnoreList>();
    // Real stores in place of the recording ones, for models made after they are set.
    std::shared_ptr<HistoryStoring> historyStore;
    std::shared_ptr<IgnoreListStoring> ignoreStore;
    // Shared with the scan tasks: one let go may still make its context after the flow is gone.
    std::shared_ptr<std::atomic<int>> contextsMade = std::make_shared<std::atomic<int>>(0);
    // What the hooks were told, with the phase the model showed at that moment.
    std::vector<std::pair<ScanResult, Phase>> scanned;
    std::vector<std::pair<CleanReport, Phase>> cleaned;
    std::vector<ScanFlowModel::Changes> changes;
    std::vector<Date> progressAt;
    ScanFlowModel* liveModel = nullptr;
    std::shared_ptr<ScanFlowModel> model = makeModel();
    std::size_t scanCalls = 0, cleanCalls = 0;

    Flow() = default;
    Flow(const Flow&) = delete;
    ~Flow() {
        scanner->releaseAll();
        cleaner->releaseAll();
    }

    FeatureServices services() {
        FeatureServices s;
        s.makeContext = [made = contextsMade] {
            ScanContext c{Locations("/home/u", "/", 501), false, {}, {}, {}};
            c.runningBundleIDs.insert("context." + std::to_string(++*made));
            return c;
        };
        s.history = historyStore ? historyStore : history;
        s.ignoreList = ignoreStore ? ignoreStore : ignoreList;
        s.hasFullDiskAccess = [] { return true; };
        s.openFullDiskAccessSettings = [] {};
        s.cleaned = [this](Area, const CleanReport& r) { cleaned.emplace_back(r, currentPhase()); };
        s.scanned = [this](Area, const ScanResult& r) { scanned.emplace_back(r, currentPhase()); };
        return s;
    }
    Phase currentPhase() const { return liveModel ? liveModel->phase() : Phase{}; }

    std::shared_ptr<ScanFlowModel> makeModel(std::optional<std::string> title = std::nullopt, Area area = Area::cleanup) {
        auto m = ScanFlowModel::make(
            area, std::move(title), services(),
            [s = scanner](const ScanContext& c, const ProgressCallback& p, CancellationFlag& f) {
                return s->run(c, {}, p, f);
            },
            [c = cleaner](const ItemsToClean& items, const ProgressCallback& p, CancellationFlag& f) {
                return c->run(std::nullopt, items.copy(), p, f, items);
            },
            main, main->clock());
        m->subscribe([this](ScanFlowModel::Changes c) {
            changes.push_back(c);
            if (c.contains(Field::progress)) progressAt.push_back(main->now());
        });
        liveModel = m.get();
        return m;
    }

    // The next scan call, with the context it was handed already stored by the main scheduler.
    std::shared_ptr<HeldScan::Call> nextScan() {
        auto call = scanner->await(scanCalls++);
        main->runDue();
        return call;
    }
    std::shared_ptr<HeldClean::Call> nextClean() { return cleaner->await(cleanCalls++); }

    // Runs what the main scheduler is handed until `done` holds.
    void runUntil(const std::function<bool()>& done) {
        main->runDue();
        while (!done()) ASSERT_TRUE(main->awaitPost());
    }

    // Ends a clean and runs what it posts until the shell has heard of it.
    void finishClean(const std::shared_ptr<HeldClean::Call>& call, CleanReport report) {
        const auto heard = cleaned.size();
        call->finish(std::move(report));
        runUntil([&] { return cleaned.size() > heard; });
    }

    void cleanEverything() {
        model->show(sample());
        model->clean();
        auto call = nextClean();
        CleanReport report;
        for (const auto& i : call->items) report.results.push_back(removed(i));
        finishClean(call, report);
    }
};

}  // namespace kiv::test
