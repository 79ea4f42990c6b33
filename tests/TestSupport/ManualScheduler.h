// A scheduler and clock moved by hand: jobs run only inside runDue() and advance(), on the test's
// thread, so a wait of six hours takes no time. Jobs posted from other threads (work finished on
// the blocking pool) are queued until the test collects them with awaitPost().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "CleanerCore/Date.h"
#include "CleanerCore/Scheduler.h"

namespace kiv::test {

class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(Date start = dateFromSeconds(1'750'000'000));

    Date now() const;
    Clock clock() const;

    void post(std::function<void()> job) override;
    void postAfter(Seconds delay, std::function<void()> job) override;

    // Runs every job due by now, including those that jobs post meanwhile; returns how many ran.
    int runDue();
    // Moves the clock forward by `by`, running each job at its own time, in time order.
    void advance(Seconds by);
    // Waits until a job is queued that is due now (up to a minute, so a lost post fails the test
    // instead of hanging it), then runs what is due. False when nothing came.
    bool awaitPost();
    // When the next waiting job is due; none when nothing waits.
    std::optional<Date> nextDue() const;

private:
    mutable std::mutex lock_;
    std::condition_variable posted_;
    Date now_;
    std::uint64_t sequence_ = 0;
    // Ordered by due time, then by posting order.
    std::map<std::pair<Date, std::uint64_t>, std::function<void()>> jobs_;

    std::function<void()> takeDue();
};

}  // namespace kiv::test
