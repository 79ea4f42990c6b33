/*
 * Callers leave content in a single slot, and the writer's thread takes it out and writes it with
 * the lock released. Two counters tie the sides together: one counts contents handed over, the
 * other how far the thread has got, and a flush waits for the second to reach the first. A
 * process-wide list of living writers lets all of them be flushed at exit.
 */
#include "PlatformKit/WriteBehind.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

#include "CleanerCore/Log.h"

namespace kiv::platform {

namespace {

struct Writers {
    std::mutex lock;
    std::vector<WriteBehind*> alive;
};

// Made before the exit hook is registered, so it is still there when the hook runs.
Writers& writers() {
    static Writers* made = [] {
        auto* w = new Writers;
        std::atexit([] { WriteBehind::flushAll(); });
        return w;
    }();
    return *made;
}

}  // namespace

WriteBehind::WriteBehind(Write write) : write_(std::move(write)) {
    Writers& w = writers();
    std::lock_guard hold(w.lock);
    w.alive.push_back(this);
}

WriteBehind::~WriteBehind() {
    {
        // Leaving the list comes first: flushAll holds its lock throughout, so it never meets a
        // writer half destroyed.
        Writers& w = writers();
        std::lock_guard hold(w.lock);
        std::erase(w.alive, this);
    }
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The thread writes what is waiting before it stops.
    if (thread_.joinable()) thread_.join();
}

void WriteBehind::write(std::string bytes) {
    write(Make([bytes = std::move(bytes)]() mutable { return std::move(bytes); }));
}

void WriteBehind::write(Make make) {
    {
        std::lock_guard hold(lock_);
        waiting_ = std::move(make);
        ++handed_;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void WriteBehind::flush() {
    std::unique_lock hold(lock_);
    // Later writes do not lengthen the wait, and with nothing ever handed over it ends at once.
    const std::uint64_t target = handed_;
    ended_.wait(hold, [&] { return written_ >= target; });
}

void WriteBehind::flushAll() {
    Writers& w = writers();
    std::lock_guard hold(w.lock);
    for (WriteBehind* writer : w.alive) writer->flush();
}

void WriteBehind::run() {
    std::unique_lock hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return waiting_ || stopping_; });
        // Waiting content goes before stopping, so the thread ends only with the slot empty.
        if (!waiting_) return;
        Make make = std::move(waiting_);
        waiting_ = nullptr;
        // Replaced contents count too: after three quick writes, one trip to the disk takes
        // written_ from 0 to 3.
        const std::uint64_t upTo = handed_;
        hold.unlock();
        try {
            write_(make());
        } catch (const std::exception& e) {
            Log::storage.error("A file could not be written: {}", std::string(e.what()));
        } catch (...) {
            Log::storage.error("A file could not be written: unknown error");
        }
        make = nullptr;  // what it held goes here, not under the lock
        hold.lock();
        // Reached after a failed write as well, or flush would wait forever.
        written_ = upTo;
        ended_.notify_all();
    }
}

}  // namespace kiv::platform
