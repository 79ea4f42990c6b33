// The one path by which a scan's or a clean's progress reaches the main thread. Engines may report
// for every file, from several threads at once; the relay keeps only the newest value and hands it
// over at most once per 0.1 s window, so the working screen redraws about ten times a second
// however fast the engine reports.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/Scheduler.h"

namespace kiv {

class ProgressRelay : public std::enable_shared_from_this<ProgressRelay> {
public:
    using Apply = std::function<void(const ScanProgress&)>;

    static constexpr Seconds window{0.1};

    // Made on the main thread. `apply` runs on `main`, outside the relay's lock, with each value
    // delivered. The relay holds `main` weakly: once it is gone, posts are dropped.
    static std::shared_ptr<ProgressRelay> make(const std::shared_ptr<Scheduler>& main, Apply apply);

    // A progress callback for an engine, safe from any thread; it keeps the relay alive.
    ProgressCallback handler();

private:
    ProgressRelay(const std::shared_ptr<Scheduler>& main, Apply apply);

    void post(const ScanProgress& value);
    void flush();

    const std::weak_ptr<Scheduler> main_;
    const Apply apply_;
    std::mutex lock_;
    // Never cleared by a delivery: a value posted twice is delivered twice, and nothing compares.
    std::optional<ScanProgress> latest_;
    bool scheduled_ = false;
};

}  // namespace kiv
