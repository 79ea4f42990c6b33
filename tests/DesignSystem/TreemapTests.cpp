/*
 * Checks Treemap::layout in two ways: small cases with their rectangles written out, and generated
 * weight lists judged by general properties and by equality with the plain reference layout.
 * randomFixtures builds the same lists for the soundness test and the scaling test, and
 * expectSound holds the properties. Rejected input must still give one zero rectangle per weight.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "DesignSystem/Treemap.h"
#include "DesignSystem/TreemapReference.h"

namespace kiv {
namespace {

using Weights = std::vector<double>;

struct Case {
    const char* name;
    Weights weights;
    Rect in;
    std::vector<Rect> expected;
};

TEST(Treemap, LaysOutTheDocumentedCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rect zero{};
    // In the tie case each weight has area 5000 on a side of 100: alone the worst ratio is 2, and
    // together it is 2 again, so both share one column. In the case with a zero between, the zero
    // starts a new row with the last weight and keeps that row's height of 100 with no width.
    const Case cases[] = {
        {"no weights", {}, {0, 0, 100, 100}, {}},
        {"zero total", {0, 0}, {0, 0, 100, 100}, {zero, zero}},
        {"negative total", {-1, 1}, {0, 0, 100, 100}, {zero, zero}},
        {"not-a-number total", {1, nan}, {0, 0, 100, 100}, {zero, zero}},
        {"zero-wide rectangle", {1, 2}, {0, 0, 0, 100}, {zero, zero}},
        {"zero-high rectangle", {1, 2}, {0, 0, 100, 0}, {zero, zero}},
        {"one weight", {5}, {0, 0, 300, 200}, {{0, 0, 300, 200}}},
        {"a tie joins the row", {1, 1}, {0, 0, 100, 100}, {{0, 0, 100, 50}, {0, 50, 100, 50}}},
        {"zero weight between", {1, 0, 1}, {0, 0, 100, 100}, {{0, 0, 50, 100}, {50, 0, 0, 100}, {50, 0, 50, 100}}},
        {"worse row starts anew", {3, 1}, {0, 0, 400, 100}, {{0, 0, 300, 100}, {300, 0, 100, 100}}},
        {"origin kept", {1, 1}, {10, 20, 100, 100}, {{10, 20, 100, 50}, {10, 70, 100, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Treemap::layout(c.weights, c.in), c.expected);
    }
}

// Trailing zero weights (empty files at the end of a size-sorted list) form a row whose sum is 0.
TEST(Treemap, RowsOfZeroWeightsGetEmptyRectanglesAtTheFreeOrigin) {
    auto out = Treemap::layout(Weights{1, 0, 0}, {0, 0, 100, 100});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (Rect{0, 0, 100, 100}));
    // The free rectangle is now 0 wide at x = 100. A row that sums to 0 gets neither width nor
    // height, unlike a zero weight that shares its row with a positive one.
    EXPECT_EQ(out[1], (Rect{100, 0, 0, 0}));
    EXPECT_EQ(out[2], (Rect{100, 0, 0, 0}));
}

// One weight 10^17 times the others takes the whole width after rounding, leaving a free
// rectangle 0 wide; dividing by it gave infinite rectangles.
TEST(Treemap, AFreeRectangleWornToNothingGivesEmptyRectangles) {
    // Doubles near 1e17 lie 16 apart, so adding 1 twice leaves the total at 1e17 and the first
    // area is the full 864000.
    auto out = Treemap::layout(Weights{1e17, 1, 1}, {0, 0, 1200, 720});
    EXPECT_EQ(out[0], (Rect{0, 0, 1200, 720}));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(out[i].width) && std::isfinite(out[i].height));
        EXPECT_EQ(out[i].width * out[i].height, 0);
    }
}

TEST(Treemap, AnInfiniteTotalGivesTheAllZeroOutput) {
    const double inf = std::numeric_limits<double>::infinity();
    // Each 1e308 is finite, but their sum overflows to infinity, so the total has to be checked
    // and not just the weights.
    for (const Weights& w : {Weights{inf, 1}, Weights{1e308, 1e308}}) {
        auto out = Treemap::layout(w, {0, 0, 100, 100});
        EXPECT_EQ(out, std::vector<Rect>(2));
    }
}

struct Fixture {
    const char* name;
    Weights weights;
};

std::vector<Fixture> randomFixtures() {
    // The fixed seed makes a failure repeatable: each call returns the same weights.
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> size(0, 1e11);
    std::vector<Fixture> all;
    for (size_t n : {2u, 7u, 60u, 900u}) {
        Weights w(n);
        for (auto& x : w) x = std::floor(size(rng));
        all.push_back({"random", w});
        Weights sorted = w;
        std::sort(sorted.rbegin(), sorted.rend());
        // At least one weight becomes zero, even for n = 2; with n = 900 the last 90 do.
        for (size_t i = sorted.size() - std::max<size_t>(1, n / 10); i < sorted.size(); ++i) sorted[i] = 0;
        all.push_back({"sorted, trailing zeros", sorted});
        Weights spread = w;
        // The exponents run 0, 3.7, 7.4, 11.1, 2.8 and so on, so neighbours differ by orders of
        // magnitude.
        for (size_t i = 0; i < n; ++i) spread[i] = std::pow(10.0, std::fmod(static_cast<double>(i) * 3.7, 12.0));
        all.push_back({"twelve decades", spread});
    }
    all.push_back({"equal", Weights(500, 3)});
    all.push_back({"ties", {4, 4, 2, 2, 1, 1, 1, 1, 0, 0}});
    return all;
}

// What every layout must be: finite rectangles inside the input that never overlap, with areas in
// proportion to the weights.
void expectSound(const Weights& weights, const std::vector<Rect>& out, Rect in) {
    ASSERT_EQ(out.size(), weights.size());
    double total = 0;
    for (double w : weights) total += w;
    const double eps = 1e-9 * std::max(in.width, in.height);
    for (size_t i = 0; i < out.size(); ++i) {
        const Rect& r = out[i];
        ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height)) << i;
        EXPECT_GE(r.width, 0) << i;
        EXPECT_GE(r.height, 0) << i;
        EXPECT_GE(r.minX(), in.minX() - eps) << i;
        EXPECT_GE(r.minY(), in.minY() - eps) << i;
        EXPECT_LE(r.maxX(), in.maxX() + eps) << i;
        EXPECT_LE(r.maxY(), in.maxY() + eps) << i;
        double expectedArea = weights[i] / total * in.width * in.height;
        EXPECT_NEAR(r.width * r.height, expectedArea, 1e-6 * in.width * in.height) << i;
    }
    // Overlap is tested on a sample when the layout is large; every pair otherwise.
    size_t step = out.size() > 200 ? out.size() / 100 : 1;
    // With 900 rectangles the step is 9, so 100 of them are each compared with every later one.
    for (size_t i = 0; i < out.size(); i += step)
        for (size_t j = i + 1; j < out.size(); ++j) {
            double w = std::min(out[i].maxX(), out[j].maxX()) - std::max(out[i].minX(), out[j].minX());
            double h = std::min(out[i].maxY(), out[j].maxY()) - std::max(out[i].minY(), out[j].minY());
            // Neighbours share edges, so an overlap counts only when it is both wider and higher
            // than the rounding allowance.
            EXPECT_FALSE(w > eps && h > eps) << i << " overlaps " << j;
        }
}

TEST(Treemap, RandomWeightsGiveSoundLayoutsEqualToThePlainForm) {
    const Rect in{0, 0, 1200, 720};
    for (const auto& f : randomFixtures()) {
        SCOPED_TRACE(testing::Message() << f.name << ", " << f.weights.size() << " weights");
        auto out = Treemap::layout(f.weights, in);
        expectSound(f.weights, out, in);
        EXPECT_EQ(out, test::referenceTreemap(f.weights, in));
    }
}

TEST(Treemap, ScalingTheWeightsChangesNothing) {
    const Rect in{5, 7, 640, 480};
    for (const auto& f : randomFixtures()) {
        SCOPED_TRACE(testing::Message() << f.name << ", " << f.weights.size() << " weights");
        auto base = Treemap::layout(f.weights, in);
        for (double factor : {1e-6, 3.0, 1e6}) {
            Weights scaled = f.weights;
            // Multiplying rounds each weight anew, so the results are compared within a tolerance
            // and not for equality.
            for (auto& w : scaled) w *= factor;
            auto out = Treemap::layout(scaled, in);
            // Twelve decades of weights leave slivers whose lengths carry rounding of the strips
            // before them; a ten-thousandth of a point is far below anything drawn.
            const double eps = 1e-4;
            for (size_t i = 0; i < out.size(); ++i) {
                EXPECT_NEAR(out[i].x, base[i].x, eps);
                EXPECT_NEAR(out[i].y, base[i].y, eps);
                EXPECT_NEAR(out[i].width, base[i].width, eps);
                EXPECT_NEAR(out[i].height, base[i].height, eps);
            }
        }
    }
}

}  // namespace
}  // namespace kiv
