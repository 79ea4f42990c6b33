/*
 * Decides which photos look alike, which one of a set is best and whether a single photo is
 * flawed, from readings alone and without touching files. Sets are lists of indexes into the
 * readings, and bestFirst needs the same readings to rank them.
 */
#include "PhotosEngine/SimilarSets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kiv::photos {

namespace {

// Shortens the chain as it climbs: with 3→2→1→0, asking for 3 hangs 3 under 1 and returns 0.
size_t rootOf(std::vector<size_t>& parent, size_t x) {
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

// The logarithm lets sharpness outweigh size: sharpness 11 at 3 million pixels scores about 164,
// sharpness 10 at 12 million about 163.
double score(const Reading& r) {
    double s = r.sharpness * std::log(static_cast<double>(std::max<std::int64_t>(r.pixels, 2)));
    // A score that is no number would break the order; it ranks last.
    return std::isnan(s) ? -std::numeric_limits<double>::infinity() : s;
}

}  // namespace

// Similarity is passed on: if A matches B and B matches C, all three form one set, even when A and
// C differ. The readings must be in ascending date order, because the inner loop stops at the
// first one too far away.
std::vector<std::vector<size_t>> similarSets(const std::vector<Reading>& readings, const Distance& distance) {
    const size_t n = readings.size();
    std::vector<size_t> parent(n);
    for (size_t i = 0; i < n; ++i) parent[i] = i;
    for (size_t i = 0; i < n; ++i) {
        const Reading& a = readings[i];
        if (!a.date) continue;
        for (size_t j = i + 1; j < n && j <= i + comparedFollowers; ++j) {
            const Reading& b = readings[j];
            if (!b.date) break;
            double apart = secondsSince1970(*b.date) - secondsSince1970(*a.date);
            if (!(apart <= comparedSeconds)) break;
            if (!a.print || !b.print || a.print->elementCount() != b.print->elementCount()) continue;
            auto d = distance(*a.print, *b.print);
            if (!d) continue;
            float threshold = a.print->requestRevision <= 1 ? oldRevisionThreshold : distanceThreshold;
            if (*d < threshold) parent[rootOf(parent, j)] = rootOf(parent, i);
        }
    }
    std::map<size_t, std::vector<size_t>> byRoot;
    for (size_t i = 0; i < n; ++i) byRoot[rootOf(parent, i)].push_back(i);
    std::vector<std::vector<size_t>> sets;
    for (auto& [root, members] : byRoot)
        if (members.size() >= 2) sets.push_back(std::move(members));
    // A root need not be the smallest member: joining 0 with 2 and then 1 with 2 makes 1 the root.
    // Sorting by first member restores the order of the readings.
    std::sort(sets.begin(), sets.end(), [](const auto& x, const auto& y) { return x.front() < y.front(); });
    return sets;
}

// Favourites come before any score, and equal photos keep their order.
std::vector<size_t> bestFirst(std::vector<size_t> set, const std::vector<Reading>& readings) {
    std::stable_sort(set.begin(), set.end(), [&](size_t x, size_t y) {
        const Reading& a = readings[x];
        const Reading& b = readings[y];
        if (a.isFavorite != b.isFavorite) return a.isFavorite;
        return score(a) > score(b);
    });
    return set;
}

std::optional<Flaw> flaw(const Reading& r) {
    // A photo whose picture was never measured must not be offered as flawed on its zeros.
    if (!r.measured || r.isScreenshot || r.pixels < flawMinimumPixels) return std::nullopt;
    // The first match wins, so a photo both dark and blurry is reported as dark only.
    if (r.brightness < darkBelow) return Flaw::dark;
    if (r.brightness > brightAbove) return Flaw::bright;
    if (r.sharpness < blurryBelow) return Flaw::blurry;
    return std::nullopt;
}

}  // namespace kiv::photos
