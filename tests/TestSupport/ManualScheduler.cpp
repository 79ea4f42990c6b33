/*
 * Keeps jobs in a map sorted by due time and moves a hand-held clock past them. post() and
 * postAfter() only queue and wake a waiter; runDue(), advance() and awaitPost() run the jobs on
 * the caller's thread. One mutex guards the clock, the counter and the map.
 */
#include "TestSupport/ManualScheduler.h"

#include <chrono>

namespace kiv::test {

ManualScheduler::ManualScheduler(Date start) : now_(start) {}

Date ManualScheduler::now() const {
    std::lock_guard guard(lock_);
    return now_;
}

Clock ManualScheduler::clock() const {
    // The clock holds a pointer to this scheduler, which must outlive it.
    return [this] { return now(); };
}

void ManualScheduler::post(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.emplace(std::make_pair(now_, sequence_++), std::move(job));
    }
    posted_.notify_all();
}

void ManualScheduler::postAfter(Seconds delay, std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        // A negative delay counts as zero, so no job is queued in the past.
        jobs_.emplace(std::make_pair(now_ + (delay < Seconds(0) ? Seconds(0) : delay), sequence_++), std::move(job));
    }
    posted_.notify_all();
}

// Takes the job out under the lock but leaves running it to runDue(), so the job itself may post
// or read the clock without deadlock. An empty function ends that loop.
std::function<void()> ManualScheduler::takeDue() {
    std::lock_guard guard(lock_);
    if (jobs_.empty() || jobs_.begin()->first.first > now_) return {};
    auto job = std::move(jobs_.begin()->second);
    jobs_.erase(jobs_.begin());
    return job;
}

int ManualScheduler::runDue() {
    int ran = 0;
    while (auto job = takeDue()) {
        job();
        ++ran;
    }
    return ran;
}

void ManualScheduler::advance(Seconds by) {
    Date end;
    {
        std::lock_guard guard(lock_);
        end = now_ + by;
    }
    // With jobs due in 10 and 30 seconds, advance(20) stops at 10 to run the first, then sets the
    // clock to 20 and leaves the second queued.
    for (;;) {
        runDue();
        std::lock_guard guard(lock_);
        if (jobs_.empty() || jobs_.begin()->first.first > end) {
            now_ = end;
            break;
        }
        now_ = jobs_.begin()->first.first;
    }
    runDue();
}

bool ManualScheduler::awaitPost() {
    {
        std::unique_lock guard(lock_);
        const bool came = posted_.wait_for(guard, std::chrono::minutes(1), [this] {
            return !jobs_.empty() && jobs_.begin()->first.first <= now_;
        });
        if (!came) return false;
    }
    runDue();
    return true;
}

std::optional<Date> ManualScheduler::nextDue() const {
    std::lock_guard guard(lock_);
    if (jobs_.empty()) return std::nullopt;
    return jobs_.begin()->first.first;
}

}  // namespace kiv::test
