// Image feature prints: a short vector that says what a picture shows, so that two shots of one
// scene lie close together and two different pictures far apart. Ours is made of block means of
// brightness and colour over the whole picture, each part with its mean removed and scaled to unit
// length; the distance is Euclidean, from 0 (alike) to 2.
#pragma once

#include <optional>
#include <vector>

#include "PlatformKit/Bitmap.h"

namespace kiv::platform {

struct FeaturePrint {
    // Which way of making prints made this one. Revision 1 prints were on a wider scale.
    int requestRevision = 0;
    std::vector<float> elements;

    std::size_t elementCount() const { return elements.size(); }
    bool operator==(const FeaturePrint&) const = default;
};

inline constexpr int currentFeaturePrintRevision = 2;

// None for an empty picture, and for a flat one (one colour all over), which shows no scene.
std::optional<FeaturePrint> makeFeaturePrint(const Bitmap& image);

// None (an error) for prints of different element counts or a distance that is not a number.
std::optional<float> computeDistance(const FeaturePrint& a, const FeaturePrint& b);

}  // namespace kiv::platform
