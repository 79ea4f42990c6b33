// The app's main scheduler: jobs run on the thread of the Qt event loop that made it, in the order
// they were posted, whichever thread posts them.
#pragma once

#include <QObject>

#include <atomic>
#include <memory>

#include "CleanerCore/Scheduler.h"

namespace kiv {

class QtScheduler final : public Scheduler {
public:
    // Runs its jobs on the calling thread's event loop. It may be let go on any thread: the last
    // hold is often a pool job that has just posted its answer.
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    void post(std::function<void()> job) override;
    // Never early: the delay is measured on the steady clock from this call, wherever it is made.
    void postAfter(Seconds delay, std::function<void()> job) override;

private:
    // Jobs are queued on this object; those still waiting when the scheduler goes are dropped.
    std::unique_ptr<QObject> context_;
    std::shared_ptr<std::atomic<bool>> open_;
};

}  // namespace kiv
