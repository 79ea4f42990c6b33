// Runs the test's Qt event loop until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace kiv {

// Runs the event loop until `done` holds; a lost job fails the test after a minute instead of
// hanging it.
inline void runLoopUntil(const std::function<bool()>& done) {
    bool gaveUp = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { gaveUp = true; });
    guard.start(std::chrono::minutes(1));
    while (!done() && !gaveUp) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(gaveUp) << "the loop waited a minute for jobs that never ran";
}

}  // namespace kiv
