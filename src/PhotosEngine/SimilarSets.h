// The decisions of the photos engine on readings alone: which photos form sets of near-identical
// shots, which photo of a set to keep, and which photos are flawed.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "PhotosEngine/PhotoReadings.h"

namespace kiv::photos {

// Each photo is compared with at most this many that follow it, taken at most this long after it.
inline constexpr int comparedFollowers = 30;
inline constexpr double comparedSeconds = 600;
inline constexpr float oldRevisionThreshold = 7.0f;
inline constexpr float distanceThreshold = 0.35f;

inline constexpr std::int64_t flawMinimumPixels = 300000;
inline constexpr double darkBelow = 0.08;
inline constexpr double brightAbove = 0.94;
inline constexpr double blurryBelow = 15.0;

enum class Flaw { blurry, dark, bright };

using Distance = std::function<std::optional<float>(const platform::FeaturePrint&, const platform::FeaturePrint&)>;

// Sets of positions in `readings` (each ascending, at least two, ordered by their first): the
// connected components of close pairs among photos taken moments apart.
std::vector<std::vector<size_t>> similarSets(const std::vector<Reading>& readings,
                                             const Distance& distance = platform::computeDistance);

// The set's positions, the one to keep first: favourites first, then by sharpness weighted by
// the log of the pixel count; equal photos keep their order.
std::vector<size_t> bestFirst(std::vector<size_t> set, const std::vector<Reading>& readings);

std::optional<Flaw> flaw(const Reading& reading);

}  // namespace kiv::photos
