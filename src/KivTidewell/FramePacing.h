// When a window's frames may start. Qt Quick starts the next frame of an animation a few
// milliseconds after the last one was handed over, and relies on the swap to wait for the screen.
// Where it does not wait (a software renderer, a virtual machine's display, a screen with vsync
// turned off), frames come several times faster than the screen shows them: the drawing takes
// processors the app's work needs, and Qt Quick, which steps its animations by one refresh each
// frame, plays them that many times too fast.
//
// Pacing starts only once a run of frames has come much faster than the screen refreshes, which a
// swap that waits never gives; from then on frame starts keep to the refresh interval. A screen
// whose swaps wait is left as it is. Times are milliseconds on one steady clock. Plain C++, used
// from the window's render thread (swaps) and its main thread (starts) under the caller's lock.
#pragma once

#include <optional>

namespace kiv::app {

class FramePacing {
public:
    // Frames that came under 85 % of the interval after the one before, less those that
    // did not, that start pacing; a swap that waits for the screen gives two or three such after a
    // pause, and then none.
    static constexpr int fastFramesToPace = 8;
    // A start this close before its turn goes at once: timers fire to the millisecond.
    static constexpr double earlyAllowance = 1.0;

    // The screen's refresh rate in hertz; an unknown or implausible one counts as 60.
    explicit FramePacing(double refreshRate);

    double interval() const { return interval_; }
    bool pacing() const { return pacing_; }

    // A frame was handed to the screen at `at`.
    void swapped(double at);
    // A frame is wanted at `now`: none when it may start now (its start is counted), else the
    // time it may start; ask again then.
    std::optional<double> holdUntil(double now);

private:
    double interval_;
    bool pacing_ = false;
    int fastFrames_ = 0;
    std::optional<double> lastSwap_;
    std::optional<double> nextStart_;
};

}  // namespace kiv::app
