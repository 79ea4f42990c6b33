// The app's main scheduler: jobs run on the thread of the Qt event loop that made it, in the order
// they were posted, whichever thread posts them.
#pragma once

#include <QObject>

#include <memory>

#include "CleanerCore/Scheduler.h"

namespace kiv {

class QtScheduler final : public Scheduler {
public:
    // Runs its jobs on the calling thread's event loop.
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    void post(std::function<void()> job) override;
    // Never early: the delay is measured on the steady clock from this call, wherever it is made.
    void postAfter(Seconds delay, std::function<void()> job) override;

private:
    // Jobs are queued on this object; those still waiting when it goes are dropped.
    std::unique_ptr<QObject> context_;
};

}  // namespace kiv
