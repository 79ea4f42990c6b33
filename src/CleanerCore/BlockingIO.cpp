#include "CleanerCore/BlockingIO.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kiv::BlockingIO {

void Pool::submit(std::function<void()> job) {
    std::unique_lock<std::mutex> g(lock_);
    jobs_.push_back(std::move(job));
    if (jobs_.size() <= idle_) {
        wake_.notify_one();
        return;
    }
    try {
        std::thread([this] { work(); }).detach();
    } catch (...) {
        // The caller hears that the job failed, and its captures may be gone by the time a worker
        // got to it: it must never run. No worker has seen it, since the lock is still held.
        jobs_.pop_back();
        throw;
    }
}

void Pool::work() {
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

namespace {

Pool& pool() {
    // Never destroyed: detached workers may still be finishing when the process exits.
    static Pool* p = [] {
        growHeapsInLargeSteps();
        return new Pool;
    }();
    return *p;
}

}  // namespace

void growHeapsInLargeSteps() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_TOP_PAD, 4 << 20);
        // Setting any of these stops glibc from raising its thresholds as large blocks are freed,
        // so they are set as far as it would raise them: a block of up to 32 MB comes from the
        // heaps, and what is freed stays there for the next, rather than every large buffer being
        // mapped fresh and unmapped again, each unmapping stopping every running thread.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
}

void submit(std::function<void()> job) { pool().submit(std::move(job)); }

void touchPages(void* data, std::size_t bytes, int jobs) {
    constexpr std::size_t page = 4096, pagesPerJob = 64;
    // Below a few hundred pages the jobs would cost more than they save.
    if (!data || bytes < 256 * page) return;
    auto* bytesAt = static_cast<volatile unsigned char*>(data);
    const std::size_t pages = (bytes + page - 1) / page;
    const auto touch = [&](std::size_t from, std::size_t to) {
        for (std::size_t p = from; p < to; ++p) bytesAt[p * page] = 0;
    };
    if (jobs <= 1) return touch(0, pages);
    try {
        forEach((pages + pagesPerJob - 1) / pagesPerJob, jobs, [&](std::size_t part) {
            touch(part * pagesPerJob, std::min(pages, (part + 1) * pagesPerJob));
        });
    } catch (const std::system_error&) {
        // No thread to be had at all: the owner's own writes take the faults.
    }
}

}  // namespace kiv::BlockingIO
