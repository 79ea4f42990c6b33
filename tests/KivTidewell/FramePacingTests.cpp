// When a window's frames may start: untouched where swaps wait for the screen, kept to the refresh
// interval where they do not.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "KivTidewell/FramePacing.h"

namespace kiv::app {
namespace {

TEST(FramePacing, TheIntervalIsTheScreensOrSixtyHertz) {
    const std::pair<double, double> cases[] = {
        {60, 1000.0 / 60},
        {144, 1000.0 / 144},
        {0, 1000.0 / 60},
        {-1, 1000.0 / 60},
        {std::numeric_limits<double>::quiet_NaN(), 1000.0 / 60},
        {100000, 1000.0 / 60},
    };
    for (const auto& [rate, interval] : cases) EXPECT_DOUBLE_EQ(FramePacing(rate).interval(), interval) << rate;
}

// A 60 Hz screen whose swaps wait: a frame or two come quick after a pause, the rest on the
// refresh, some a refresh late on a busy machine. No frame is ever held.
TEST(FramePacing, SwapsThatWaitForTheScreenAreNeverPaced) {
    FramePacing pacing(60);
    const double refresh = 1000.0 / 60;
    double t = 0;
    for (int burst = 0; burst < 20; ++burst) {
        t += 500;  // a pause, then the queued buffers take two frames at once
        for (double quick : {1.0, 3.0}) {
            t += quick;
            EXPECT_FALSE(pacing.holdUntil(t));
            pacing.swapped(t);
        }
        for (int frame = 0; frame < 30; ++frame) {
            t += refresh * (frame % 7 == 3 ? 2 : 1) + (frame % 2 ? 0.4 : -0.4);
            EXPECT_FALSE(pacing.holdUntil(t - 10));
            pacing.swapped(t);
        }
    }
    EXPECT_FALSE(pacing.pacing());
}

// Swaps that return at once: a frame 5 ms after the last plus its drawing, some slower on a busy
// machine. Once most come fast, starts keep to the refresh on average, held ones at their turn;
// after a pause the next one goes at once.
TEST(FramePacing, SwapsThatDoNotWaitKeepFramesToTheRefresh) {
    FramePacing pacing(60);
    const double refresh = pacing.interval();
    double t = 0;
    int frames = 0;
    while (!pacing.pacing()) {
        ASSERT_LT(++frames, 20) << "pacing never started";
        EXPECT_FALSE(pacing.holdUntil(t));
        t += 5 + (frames % 4 == 0 ? 12 : 3);
        pacing.swapped(t);
    }
    EXPECT_GE(frames, FramePacing::fastFramesToPace);

    // Each request comes 5 ms after its frame started; a held one is asked again at its turn.
    std::vector<double> starts;
    for (int frame = 0; frame < 120; ++frame) {
        while (auto until = pacing.holdUntil(t)) {
            EXPECT_GT(*until, t);
            t = *until;
        }
        starts.push_back(t);
        pacing.swapped(t + 4);
        t += 5;
    }
    for (std::size_t i = 2; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], refresh, 1e-9) << i;

    // Nearly at its turn counts as at its turn; a second request then waits a whole interval.
    const double next = starts.back() + refresh;
    EXPECT_FALSE(pacing.holdUntil(next - FramePacing::earlyAllowance / 2));
    EXPECT_EQ(pacing.holdUntil(next + 1), next + refresh);

    // A pause: at once, and the turns count from there.
    t = next + 1000;
    EXPECT_FALSE(pacing.holdUntil(t));
    EXPECT_EQ(pacing.holdUntil(t + 5), t + refresh);
    EXPECT_TRUE(pacing.pacing());
}

}  // namespace
}  // namespace kiv::app
