// The shared background pool "com.kiv.tidewell.io" for work that blocks. It grows a thread
// whenever every thread is busy, so a job that waits for another job of the pool never starves it.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <vector>

namespace kiv::BlockingIO {

inline constexpr const char* label = "com.kiv.tidewell.io";

// A pool of its own; the shared one lives behind submit(). Its workers hold on to it, so a pool is
// never destroyed while it may have any.
class Pool {
public:
    // Throws std::system_error when a needed thread cannot be started; the job is then dropped,
    // never run later.
    void submit(std::function<void()> job);

private:
    void work();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    size_t idle_ = 0;
};

void submit(std::function<void()> job);

// Runs `work` on the pool and returns its value (or rethrows its exception) exactly once.
template <typename F>
auto run(F&& work) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    auto result = task->get_future();
    submit([task] { (*task)(); });
    return result.get();
}

// Like run(), but hands back the future for the caller to wait on later.
template <typename F>
auto async(F&& work) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    auto result = task->get_future();
    submit([task] { (*task)(); });
    return result;
}

// Runs body(0) ... body(count - 1) on up to `jobs` pool jobs at once, each taking the next index
// when done with one, and waits for all of them; rethrows the first job's exception after that.
template <typename Body>
void forEach(std::size_t count, int jobs, const Body& body) {
    if (count == 0) return;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) body(i);
    };
    const std::size_t n = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), 1, count);
    std::vector<std::future<void>> running;
    running.reserve(n);
    std::exception_ptr own;
    try {
        for (std::size_t j = 0; j < n; ++j) running.push_back(async(worker));
    } catch (const std::system_error&) {
        // No thread to be had for another job: the caller takes its share itself.
        if (running.empty()) throw;
        try {
            worker();
        } catch (...) {
            own = std::current_exception();
        }
    }
    // Every job must be done before the locals they share go away, whatever one of them threw.
    for (auto& r : running) r.wait();
    for (auto& r : running) r.get();
    if (own) std::rethrow_exception(own);
}

// Calls run(from, to) over [0, count) in runs of a few thousand, up to `jobs` at once on the pool
// when there are several runs; for loops whose every index writes only its own place.
template <typename Run>
void forEachRun(std::size_t count, int jobs, const Run& run) {
    constexpr std::size_t runSize = 8192;
    if (count <= runSize) {
        if (count > 0) run(std::size_t{0}, count);
        return;
    }
    forEach((count + runSize - 1) / runSize, jobs,
            [&](std::size_t r) { run(r * runSize, std::min(count, (r + 1) * runSize)); });
}

// Lets the allocator's heaps grow a few megabytes at a time rather than glibc's 128 KB. Threads
// that allocate side by side each grow a heap of their own, and every step changes the memory
// map under the lock that the page faults of every other thread wait on. Pages still count only
// once touched. Large blocks come from the heaps too, and are kept there when freed. Once per
// process; the pool and the walker call it before their threads start.
void growHeapsInLargeSteps();

// Writes one byte of every page of a large buffer fresh from the allocator, on up to `jobs` pool
// jobs at once, before its owner fills it from one thread: a page's first touch costs the kernel
// far more than filling it, and many touches at once go about as fast as one. With one job, on the
// calling thread. The buffer's contents are left undefined.
void touchPages(void* data, std::size_t bytes, int jobs);

// Makes an empty vector `count` elements long, its storage touched as above first.
template <typename T>
void resizeTouched(std::vector<T>& v, std::size_t count, int jobs) {
    v.reserve(count);
    touchPages(v.data(), count * sizeof(T), jobs);
    v.resize(count);
}

// Frees `held` on the pool, off the path of the caller's answer; here when no thread is to be had.
template <typename T>
void dropLater(T&& held) {
    try {
        submit([held = std::make_shared<std::decay_t<T>>(std::forward<T>(held))]() mutable { held.reset(); });
    } catch (const std::system_error&) {
    }
}

}  // namespace kiv::BlockingIO
