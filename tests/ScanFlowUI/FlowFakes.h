// Stand-ins for what a flow model drives: scan and clean operations whose every call waits on its
// pool thread until the test ends it, and stores that record what they were given. Nothing here
// sleeps; a test that waits for a call that never comes fails after a minute instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CleanerCore/Cancelled.h"
#include "CleanerCore/History.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"

namespace kiv::test {

template <typename R>
class HeldOperation {
public:
    struct Call {
        std::optional<ScanContext> context;  // a scan's
        std::vector<ScanItem> items;         // a clean's, copied as the call came
        ItemsToClean handed;                 // what the clean was handed, read until the call ends
        ProgressCallback progress;
        CancellationFlag* flag = nullptr;
        std::thread::id thread;

        void finish(R value) { end([v = std::move(value)] { return v; }); }
        void fail(std::string what) { end([what]() -> R { throw std::runtime_error(what); }); }
        // Ends as an engine does once its flag is raised.
        void stop() { end([]() -> R { throw Cancelled(); }); }
        void end(std::function<R()> outcome) {
            std::lock_guard guard(lock);
            if (ended) return;
            ended = true;
            promise.set_value(std::move(outcome));
        }

        std::mutex lock;
        bool ended = false;
        std::promise<std::function<R()>> promise;
    };

    R run(std::optional<ScanContext> context, std::vector<ScanItem> items, const ProgressCallback& progress,
          CancellationFlag& flag, ItemsToClean handed = {}) {
        auto call = std::make_shared<Call>();
        call->context = std::move(context);
        call->items = std::move(items);
        call->handed = handed;
        call->progress = progress;
        call->flag = &flag;
        call->thread = std::this_thread::get_id();
        auto outcome = call->promise.get_future();
        {
            std::lock_guard guard(lock_);
            calls_.push_back(call);
        }
        changed_.notify_all();
        return outcome.get()();
    }

    // The index-th call (from 0), once it has come.
    std::shared_ptr<Call> await(std::size_t index) {
        std::unique_lock guard(lock_);
        const bool came = changed_.wait_for(guard, std::chrono::minutes(1), [&] { return calls_.size() > index; });
        EXPECT_TRUE(came) << "call " << index << " never came";
        return came ? calls_[index] : nullptr;
    }

    std::size_t count() {
        std::lock_guard guard(lock_);
        return calls_.size();
    }

    // Ends the calls a test left waiting, so no pool thread blocks past the test.
    void releaseAll() {
        std::vector<std::shared_ptr<Call>> calls;
        {
            std::lock_guard guard(lock_);
            calls = calls_;
        }
        for (auto& c : calls) c->end([]() -> R {
            if constexpr (std::is_same_v<R, ScanResult>) throw Cancelled();
            return R{};
        });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Call>> calls_;
};

using HeldScan = HeldOperation<ScanResult>;
using HeldClean = HeldOperation<CleanReport>;

class RecordingHistory final : public HistoryStoring {
public:
    void append(const HistoryRecord& record) override {
        std::lock_guard guard(lock_);
        if (failure_) throw std::runtime_error(*failure_);
        appended_.push_back(record);
    }
    std::vector<HistoryRecord> records(std::optional<Area>, std::int64_t) override { return appended(); }
    void clear() override {}

    void failWith(std::string what) {
        std::lock_guard guard(lock_);
        failure_ = std::move(what);
    }
    std::vector<HistoryRecord> appended() {
        std::lock_guard guard(lock_);
        return appended_;
    }

private:
    std::mutex lock_;
    std::optional<std::string> failure_;
    std::vector<HistoryRecord> appended_;
};

class RecordingIgnoreList final : public IgnoreListStoring {
public:
    std::vector<IgnoreRule> ignoreRules() override {
        std::lock_guard guard(lock_);
        return added_;
    }
    void addIgnoreRule(const IgnoreRule& rule) override {
        std::lock_guard guard(lock_);
        if (failure_) throw std::runtime_error(*failure_);
        added_.push_back(rule);
    }
    void removeIgnoreRule(std::int64_t) override {}

    void failWith(std::string what) {
        std::lock_guard guard(lock_);
        failure_ = std::move(what);
    }

private:
    std::mutex lock_;
    std::optional<std::string> failure_;
    std::vector<IgnoreRule> added_;
};

}  // namespace kiv::test
