/*
 * Checks that inBackground runs its work on another thread and delivers the outcome, value or
 * exception, as a future to a callback on the thread that drives the main scheduler.
 */
#include "ScanFlowUI/FeatureServices.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "TestSupport/ManualScheduler.h"

namespace kiv {
namespace {

TEST(InBackgroundTest, TheWorkRunsOffTheMainThreadAndItsValueComesBackOnIt) {
    auto main = std::make_shared<test::ManualScheduler>();
    const auto mainThread = std::this_thread::get_id();
    std::thread::id workedOn, doneOn;
    std::optional<int> value;
    inBackground(
        main, [&] {
            workedOn = std::this_thread::get_id();
            return 42;
        },
        [&](std::future<int> outcome) {
            doneOn = std::this_thread::get_id();
            value = outcome.get();
        });
    // The callback runs inside awaitPost on the calling thread, so value and doneOn are set once
    // it returns.
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(value, 42);
    EXPECT_NE(workedOn, mainThread);
    EXPECT_EQ(doneOn, mainThread);
}

TEST(InBackgroundTest, WhatTheWorkThrowsIsRethrownOnTheMainThread) {
    auto main = std::make_shared<test::ManualScheduler>();
    std::string caught;
    inBackground(
        main, []() -> void { throw std::runtime_error("database is locked"); },
        [&](std::future<void> outcome) {
            try {
                // The exception travels inside the future, and get() is what throws it again here.
                outcome.get();
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
        });
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(caught, "database is locked");
}

}  // namespace
}  // namespace kiv
