// A thread that runs jobs one after another: the app's main thread, where every piece of user-facing
// state lives. Work done elsewhere hands its outcome back through post(); waits go through
// postAfter(), so tests move time by hand instead of sleeping.
#pragma once

#include <functional>

#include "CleanerCore/Date.h"

namespace kiv {

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `job` on the scheduler's thread after the jobs already due. Safe from any thread.
    virtual void post(std::function<void()> job) = 0;
    // Runs `job` on the scheduler's thread once `delay` has passed by the scheduler's clock.
    virtual void postAfter(Seconds delay, std::function<void()> job) = 0;
};

}  // namespace kiv
