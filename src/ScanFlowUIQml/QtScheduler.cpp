#include "QtScheduler.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>

namespace kiv {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Qt rounds timers to whole milliseconds and may fire a little early, so a timer that comes before
// the deadline waits again for what is left. A job that is already due is still queued, never run
// inside the call that posted it.
void runAt(QObject* context, SteadyClock::time_point deadline, std::function<void()> job) {
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) {
        QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
        return;
    }
    // Qt keeps a timer's interval in an int of milliseconds; a longer wait is taken in steps.
    const auto ms = std::min(std::chrono::ceil<std::chrono::milliseconds>(left),
                             std::chrono::milliseconds(std::numeric_limits<int>::max()));
    QTimer::singleShot(ms, Qt::PreciseTimer, context,
                       [context, deadline, job = std::move(job)]() mutable {
                           if (SteadyClock::now() >= deadline)
                               job();
                           else
                               runAt(context, deadline, std::move(job));
                       });
}

// Runs the job only while its scheduler lives.
std::function<void()> guarded(const std::shared_ptr<std::atomic<bool>>& open, std::function<void()> job) {
    return [open, job = std::move(job)] {
        if (open->load()) job();
    };
}

}  // namespace

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()), open_(std::make_shared<std::atomic<bool>>(true)) {}

QtScheduler::~QtScheduler() {
    open_->store(false);
    // Only the loop's own thread may delete the context, which its events may be reaching.
    if (QThread::currentThread() != context_->thread()) context_.release()->deleteLater();
}

void QtScheduler::post(std::function<void()> job) {
    // Queued events to one receiver are delivered in the order posted, from any thread.
    QMetaObject::invokeMethod(context_.get(), guarded(open_, std::move(job)), Qt::QueuedConnection);
}

void QtScheduler::postAfter(Seconds delay, std::function<void()> job) {
    job = guarded(open_, std::move(job));
    const auto wait = delay > Seconds(0) ? std::chrono::ceil<SteadyClock::duration>(delay) : SteadyClock::duration::zero();
    const auto deadline = SteadyClock::now() + wait;
    QObject* context = context_.get();
    // Timers belong to a thread with an event loop; the pool's threads have none, so the timer is
    // started on the scheduler's own thread.
    if (QThread::currentThread() == context->thread()) {
        runAt(context, deadline, std::move(job));
        return;
    }
    QMetaObject::invokeMethod(
        context, [context, deadline, job = std::move(job)]() mutable { runAt(context, deadline, std::move(job)); },
        Qt::QueuedConnection);
}

}  // namespace kiv
