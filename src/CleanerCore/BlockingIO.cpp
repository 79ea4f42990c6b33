#include "CleanerCore/BlockingIO.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kiv::BlockingIO {

namespace {

class Pool {
public:
    void submit(std::function<void()> job) {
        std::unique_lock<std::mutex> g(lock_);
        jobs_.push_back(std::move(job));
        if (jobs_.size() > idle_) {
            std::thread([this] { work(); }).detach();
        } else {
            wake_.notify_one();
        }
    }

private:
    void work() {
        // The kernel keeps 15 characters of a thread name.
        pthread_setname_np(pthread_self(), "kiv.tidewell.io");
        std::unique_lock<std::mutex> g(lock_);
        for (;;) {
            while (jobs_.empty()) {
                ++idle_;
                bool woke = wake_.wait_for(g, std::chrono::seconds(30), [this] { return !jobs_.empty(); });
                --idle_;
                if (!woke) return;
            }
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            g.unlock();
            job();
            g.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    size_t idle_ = 0;
};

Pool& pool() {
    // Never destroyed: detached workers may still be finishing when the process exits.
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

void submit(std::function<void()> job) { pool().submit(std::move(job)); }

}  // namespace kiv::BlockingIO
