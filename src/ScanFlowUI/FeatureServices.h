// What the app as a whole lends every cleaning feature: a fresh scan context, the clean history,
// the ignore list, the Full Disk Access state and two notices back to the shell. The shell builds
// one record and every feature model and scan flow keeps a copy; copying shares the functions and
// the stores, it never duplicates them.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/History.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "CleanerCore/Scheduler.h"

namespace kiv {

struct FeatureServices {
    // Blocking, since it reads the database: the scan flow calls it on the scan's worker before
    // the engine starts, never on the main thread.
    std::function<ScanContext()> makeContext;
    // Both stores block and may throw; callers run them through inBackground().
    std::shared_ptr<HistoryStoring> history;
    std::shared_ptr<IgnoreListStoring> ignoreList;
    // Answers at once; any thread.
    std::function<bool()> hasFullDiskAccess;
    // These three are called on the main scheduler only.
    std::function<void()> openFullDiskAccessSettings;
    // Once after every clean that ran, after its history row was written or not.
    std::function<void(Area, const CleanReport&)> cleaned;
    // Once after every successful scan, right after its result is shown.
    std::function<void(Area, const ScanResult&)> scanned;
};

// Runs blocking `work` on the shared pool and then `then` on `main`, with a ready future that
// gives the value or rethrows what `work` threw. `then` runs on the main scheduler however the
// work ended.
template <typename Work, typename Then>
void inBackground(std::shared_ptr<Scheduler> main, Work work, Then then) {
    using R = std::invoke_result_t<Work&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    BlockingIO::submit([task, main = std::move(main), then = std::move(then)]() mutable {
        (*task)();
        auto outcome = std::make_shared<std::future<R>>(task->get_future());
        main->post([outcome, then = std::move(then)]() mutable { then(std::move(*outcome)); });
    });
}

// Runs `work` on `main` and waits for its value, for blocking code on a worker that needs state
// only the main thread may touch. Never call it on the main thread itself. Throws
// std::future_error when the scheduler let the job go unrun (it was shutting down).
template <typename Work>
auto waitOnMain(Scheduler& main, Work work) -> std::invoke_result_t<Work&> {
    using R = std::invoke_result_t<Work&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
    auto result = task->get_future();
    main.post([task] { (*task)(); });
    return result.get();
}

}  // namespace kiv
