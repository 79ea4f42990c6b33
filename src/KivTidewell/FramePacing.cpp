#include "KivTidewell/FramePacing.h"

#include <algorithm>
#include <cmath>

namespace kiv::app {

FramePacing::FramePacing(double refreshRate)
    : interval_(std::isfinite(refreshRate) && refreshRate >= 20 && refreshRate <= 500 ? 1000.0 / refreshRate
                                                                                     : 1000.0 / 60) {}

void FramePacing::swapped(double at) {
    if (!pacing_ && lastSwap_) {
        // A loaded machine mixes in slower frames; the fast ones must still be most.
        fastFrames_ = at - *lastSwap_ < interval_ * 0.85 ? fastFrames_ + 1 : std::max(0, fastFrames_ - 1);
        pacing_ = fastFrames_ >= fastFramesToPace;
    }
    lastSwap_ = at;
}

std::optional<double> FramePacing::holdUntil(double now) {
    if (!pacing_) return std::nullopt;
    if (nextStart_ && now + earlyAllowance < *nextStart_) return *nextStart_;
    // On the grid while frames keep up, so the rate is the screen's on average; after a pause or
    // a long frame, from now.
    nextStart_ = nextStart_ && now < *nextStart_ + interval_ / 2 ? *nextStart_ + interval_ : now + interval_;
    return std::nullopt;
}

}  // namespace kiv::app
