// The shared background pool "com.kiv.tidewell.io" for work that blocks. It grows a thread
// whenever every thread is busy, so a job that waits for another job of the pool never starves it.
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace kiv::BlockingIO {

inline constexpr const char* label = "com.kiv.tidewell.io";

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

}  // namespace kiv::BlockingIO
