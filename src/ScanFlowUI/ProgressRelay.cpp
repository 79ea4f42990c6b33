#include "ScanFlowUI/ProgressRelay.h"

namespace kiv {

std::shared_ptr<ProgressRelay> ProgressRelay::make(const std::shared_ptr<Scheduler>& main, Apply apply) {
    return std::shared_ptr<ProgressRelay>(new ProgressRelay(main, std::move(apply)));
}

ProgressRelay::ProgressRelay(const std::shared_ptr<Scheduler>& main, Apply apply)
    : main_(main), apply_(std::move(apply)) {}

ProgressCallback ProgressRelay::handler() {
    return [self = shared_from_this()](const ScanProgress& value) { self->post(value); };
}

void ProgressRelay::post(const ScanProgress& value) {
    bool wasScheduled;
    {
        std::lock_guard guard(lock_);
        latest_ = value;
        wasScheduled = scheduled_;
        scheduled_ = true;
    }
    // The queued delivery picks up this value when it runs.
    if (wasScheduled) return;
    // Scheduled outside the lock, so a scheduler that runs jobs at once cannot deadlock on it.
    // Even a post from the main thread waits for the window: a burst never redraws at once.
    auto main = main_.lock();
    if (!main) {
        std::lock_guard guard(lock_);
        scheduled_ = false;
        return;
    }
    main->postAfter(window, [self = shared_from_this()] { self->flush(); });
}

void ProgressRelay::flush() {
    std::optional<ScanProgress> value;
    {
        std::lock_guard guard(lock_);
        value = latest_;
        // Cleared before apply runs, so a post made during apply queues the next delivery.
        scheduled_ = false;
    }
    if (value) apply_(*value);
}

}  // namespace kiv
