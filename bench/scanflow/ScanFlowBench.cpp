// Times the flow model's own work on a large result against a plain copy of that result (the
// floor): a step that scanned the list once per item would be quadratic, and shows at once. The operations return at once; the clean removes the even positions it is
// handed and fails the odd ones. Building that report is the engine's work, not the model's: its
// own thread time is taken out of the step. Freed memory stays with the process, as it does for the
// copy's small blocks, so no step is timed on the kernel handing out fresh pages.
//
// Usage: kiv-bench-scanflow [--items N] [--group G]     (defaults 200000 and 4)
// Prints "<step>\t<seconds>\t<selected ids after it>" per step (process CPU seconds, median of 5
// turns), then "worst ratio <R>": the slowest step over the copy.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ScanFlowUI/ScanFlowModel.h"

namespace {

using namespace kiv;

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: kiv-bench-scanflow [--items N] [--group G]\n");
    std::exit(2);
}

std::size_t count(std::string_view text, std::size_t least) {
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least) {
        std::fprintf(stderr, "kiv-bench-scanflow: not a valid number: %.*s\n", static_cast<int>(text.size()), text.data());
        std::exit(2);
    }
    return value;
}

// The main scheduler: jobs run on the thread that calls runUntil(), in order.
class LoopScheduler final : public Scheduler {
public:
    void post(std::function<void()> job) override {
        {
            std::lock_guard guard(lock_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    // Nothing here reports progress, so a delay only has to keep its order.
    void postAfter(Seconds, std::function<void()> job) override { post(std::move(job)); }

    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] { return !jobs_.empty(); });
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            guard.unlock();
            job();
        }
    }
    void drain() {
        for (;;) {
            std::unique_lock guard(lock_);
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            guard.unlock();
            job();
        }
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
};

class NoHistory final : public HistoryStoring {
public:
    void append(const HistoryRecord&) override {}
    std::vector<HistoryRecord> records(std::optional<Area>, std::int64_t) override { return {}; }
    void clear() override {}
};

class NoIgnoreList final : public IgnoreListStoring {
public:
    std::vector<IgnoreRule> ignoreRules() override { return {}; }
    void addIgnoreRule(const IgnoreRule&) override { ++stored; }
    void removeIgnoreRule(std::int64_t) override {}
    std::atomic<int> stored{0};
};

ScanResult generate(std::size_t n, std::size_t g) {
    std::array<ScanCategory, 4> categories;
    for (std::size_t c = 0; c < categories.size(); ++c) {
        categories[c].id = "category." + std::to_string(c);
        categories[c].title = "Category " + std::to_string(c);
    }
    for (std::size_t first = 0, k = 0; first < n; first += g, ++k) {
        ScanGroup group{"group." + std::to_string(k), "", std::nullopt, {}};
        group.items.reserve(std::min(g, n - first));
        for (std::size_t i = first; i < n && i < first + g; ++i) {
            ScanItem item;
            item.id = item.path = "/bench/" + std::to_string(i);
            item.bytes = static_cast<std::int64_t>(1 + (i * 7919) % 1000003);
            item.safety = i % 3 == 2 ? SafetyLevel::review : SafetyLevel::safe;
            if (i % 97 == 96) item.flags = ItemFlags{ItemFlags::locked};
            group.items.push_back(std::move(item));
        }
        categories[k % categories.size()].groups.push_back(std::move(group));
    }
    return {std::vector<ScanCategory>(categories.begin(), categories.end()), now()};
}

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F>
double timed(F&& step) {
    const double start = cpuSeconds();
    step();
    return cpuSeconds() - start;
}

constexpr std::array<const char*, 8> order = {"copy",   "show",          "toggleAll",      "stateOfGroups",
                                              "selectAllButFirst", "selectedItems", "cleanAndReview", "ignore"};

struct Turn {
    std::map<std::string, double> seconds;
    std::map<std::string, std::size_t> selected;
};

Turn turn(std::size_t n, std::size_t g) {
    const ScanResult generated = generate(n, g);
    auto main = std::make_shared<LoopScheduler>();
    auto ignoreList = std::make_shared<NoIgnoreList>();
    bool cleaned = false;
    // The fake clean's own thread time, written before its report is handed back.
    auto cleanerSeconds = std::make_shared<double>(0);
    FeatureServices services;
    services.makeContext = [] { return ScanContext{Locations::current(), true, {}, {}, {}}; };
    services.history = std::make_shared<NoHistory>();
    services.ignoreList = ignoreList;
    services.cleaned = [&](Area, const CleanReport&) { cleaned = true; };
    auto model = ScanFlowModel::make(
        Area::cleanup, std::nullopt, services,
        [](const ScanContext&, const ProgressCallback&, CancellationFlag&) { return ScanResult{}; },
        [cleanerSeconds](const ItemsToClean& items, const ProgressCallback&, CancellationFlag&) {
            const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            CleanReport report;
            report.results.reserve(items.size());
            for (std::size_t i = 0; i < items.size(); ++i)
                report.results.emplace_back(items[i], i % 2 == 0 ? ItemOutcome::removed(items[i].bytes)
                                                                 : ItemOutcome::failed("in use"));
            *cleanerSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
            return report;
        },
        main);

    Turn t;
    auto record = [&](const char* step, double seconds) {
        t.seconds[step] = seconds;
        t.selected[step] = model->selection().size();
    };

    std::optional<ScanResult> copy;
    record("copy", timed([&] { copy.emplace(generated); }));
    record("show", timed([&] { model->show(std::move(*copy)); }));
    copy.reset();

    const std::vector<ScanItem> all = generated.items();
    record("toggleAll", timed([&] { model->toggleAll(all); }));

    std::array<std::size_t, 3> states{};
    record("stateOfGroups", timed([&] {
               for (const auto& c : model->result().categories)
                   for (const auto& grp : c.groups) ++states[static_cast<std::size_t>(model->state(grp.items))];
           }));
    record("selectAllButFirst", timed([&] {
               for (const auto& c : model->result().categories) model->selectAllButFirst(c);
           }));

    std::vector<ScanItem> selected;
    record("selectedItems", timed([&] { selected = model->selectedItems(); }));
    selected = {};

    record("cleanAndReview", timed([&] {
                                 model->clean();
                                 main->runUntil([&] { return cleaned; });
                                 model->backToReview();
                             }) - *cleanerSeconds);

    const ScanItem* first = nullptr;
    for (const auto& c : model->result().categories)
        for (const auto& grp : c.groups)
            for (const auto& i : grp.items)
                if (!first && model->isSelected(i)) first = &i;
    if (first) {
        const ScanItem item = *first;
        record("ignore", timed([&] { model->ignore(item); }));
        main->runUntil([&] { return ignoreList->stored > 0; });
    } else {
        record("ignore", 0);
    }
    main->drain();
    static volatile std::size_t sink;
    sink = sink + states[0] + states[1] + states[2];
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t items = 200000, groupSize = 4;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--items" && i + 1 < args.size())
            items = count(args[++i], 1);
        else if (args[i] == "--group" && i + 1 < args.size())
            groupSize = count(args[++i], 1);
        else
            usage();
    }

    // Large blocks come from the heap and go back to it, not to the kernel.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());

    constexpr int turns = 5;
    std::vector<Turn> done;
    for (int k = 0; k < turns; ++k) done.push_back(turn(items, groupSize));

    auto median = [&](const std::string& step) {
        std::vector<double> seconds;
        for (const auto& t : done) seconds.push_back(t.seconds.at(step));
        std::sort(seconds.begin(), seconds.end());
        return seconds[seconds.size() / 2];
    };
    const double floor = median("copy");
    double worst = 0;
    for (const char* step : order) {
        const double s = median(step);
        std::printf("%s\t%.6f\t%zu\n", step, s, done.back().selected.at(step));
        if (std::string_view(step) != "copy" && floor > 0) worst = std::max(worst, s / floor);
    }
    std::printf("worst ratio %.2f\n", worst);
    return 0;
}
