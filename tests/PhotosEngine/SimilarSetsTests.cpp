/*
 * Checks how shots of one scene are grouped into sets, which photo of a set comes first, and which
 * photos are marked as dark, bright or blurry. Readings come from shot(), which turns a time and
 * one number into a complete Reading, and gap() takes the place of the print distance, so an
 * expected set can be worked out by hand. The tests then change single fields and compare what
 * comes back: positions in the input vector for sets and rankings, or an optional flaw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PhotosEngine/SimilarSets.h"

namespace kiv::photos {
namespace {

using Sets = std::vector<std::vector<size_t>>;

// A one-element print whose value stands for the scene: the fake distance below is the gap.
Reading shot(double seconds, float scene, int revision = 2) {
    Reading r;
    r.id = "P" + std::to_string(static_cast<long long>(seconds)) + "-" + std::to_string(scene);
    r.date = dateFromSeconds(seconds);
    r.pixels = 12'000'000;
    r.sharpness = 100;
    r.brightness = 0.5;
    r.print = platform::FeaturePrint{revision, {scene}};
    return r;
}

std::optional<float> gap(const platform::FeaturePrint& a, const platform::FeaturePrint& b) {
    // A scene of -1 stands for a print the distance fails on.
    if (a.elements[0] < 0 || b.elements[0] < 0) return std::nullopt;
    return std::fabs(a.elements[0] - b.elements[0]);
}

TEST(SimilarSets, JoinCloseShotsTakenMomentsApart) {
    struct Case {
        const char* name;
        std::vector<Reading> readings;
        // Positions in readings. Photos that join nobody are left out, so an empty list means that
        // no two photos joined.
        Sets sets;
    } cases[] = {
        {"nothing", {}, {}},
        {"a chain joins what was never close itself", {shot(0, 0), shot(1, 0.3f), shot(2, 0.6f)}, {{0, 1, 2}}},
        {"600 s apart are compared", {shot(0, 0), shot(600, 0)}, {{0, 1}}},
        {"601 s apart are not", {shot(0, 0), shot(601, 0)}, {}},
        {"below the threshold only", {shot(0, 0), shot(1, 0.35f), shot(2, 0.7f + 0.34f)}, {}},
        {"a revision 1 print takes the wide threshold", {shot(0, 0, 1), shot(1, 5, 1), shot(2, 12, 1)}, {{0, 1}}},
        {"the same distance between newer prints does not join", {shot(0, 0), shot(1, 5)}, {}},
        {"a failed distance joins nothing", {shot(0, -1), shot(1, -1)}, {}},
        {"sets in the order of their first member",
         {shot(0, 10), shot(1, 20), shot(2, 20.1f), shot(3, 10.1f), shot(4, 30)},
         {{0, 3}, {1, 2}}},
    };
    // In the chain row the ends are 0.6 apart and meet only through photo 1, 0.3 from each; a gap
    // of 0.35 already joins nothing. Between revision 1 prints a gap of 5 joins and one of 7 does
    // not.
    for (const Case& c : cases) EXPECT_EQ(similarSets(c.readings, gap), c.sets) << c.name;
}

TEST(SimilarSets, CompareOnlyTheThirtyFollowingPhotos) {
    auto burst = [](size_t length) {
        std::vector<Reading> r;
        for (size_t i = 0; i < length; ++i) r.push_back(shot(0, 100.0f + static_cast<float>(i)));
        // The ends get scene 0 and the photos between keep 101, 102 and so on, so the two ends are
        // the only pair close enough to join, length - 1 places apart. All share one second, which
        // keeps the time limit out of it.
        r.back().print->elements[0] = 0;
        r.front().print->elements[0] = 0;
        return r;
    };
    EXPECT_EQ(similarSets(burst(31), gap), (Sets{{0, 30}}));  // the 30th after
    EXPECT_EQ(similarSets(burst(32), gap), Sets{});           // the 31st after, the same second
}

TEST(SimilarSets, APhotoWithoutDateStopsTheComparisonsAndJoinsNothing) {
    std::vector<Reading> r = {shot(0, 0), shot(1, 0), shot(2, 0)};
    // Photos 0 and 2 show the same scene 2 s apart and still stay separate: the undated photo
    // between them ends the comparisons instead of being skipped. The photo added below joins 2
    // because nothing undated lies between those two.
    r[1].date.reset();
    EXPECT_EQ(similarSets(r, gap), Sets{});
    r.push_back(shot(3, 0));
    EXPECT_EQ(similarSets(r, gap), (Sets{{2, 3}}));
}

TEST(SimilarSets, PrintsOfOtherSizesOrMissingAreNotCompared) {
    std::vector<Reading> r = {shot(0, 0), shot(1, 0), shot(2, 0)};
    r[1].print->elements.push_back(0);
    r[2].print.reset();
    EXPECT_EQ(similarSets(r), Sets{});
    // The real distance of equal prints is 0.
    EXPECT_EQ(similarSets({shot(0, 0.5f), shot(1, 0.5f)}), (Sets{{0, 1}}));
}

TEST(BestFirst, FavouritesThenTheSharpestWeightedByPixels) {
    std::vector<Reading> r = {shot(0, 0), shot(1, 0), shot(2, 0), shot(3, 0)};
    r[1].sharpness = 300;
    r[2].sharpness = 50;
    r[2].isFavorite = true;
    // Photo 2 leads as the favourite in spite of the lowest sharpness, then photo 1 with 300.
    // Photos 0 and 3 tie and keep the order they were given in.
    EXPECT_EQ(bestFirst({0, 1, 2, 3}, r), (std::vector<size_t>{2, 1, 0, 3}));
    // More pixels weigh in: 100 × ln(12e6) is less than 90 × ln(4e8).
    r[3].sharpness = 90;
    r[3].pixels = 400'000'000;
    // The products are about 1630 and 1783, so photo 3 moves ahead although photo 0 is sharper.
    EXPECT_EQ(bestFirst({0, 3}, r), (std::vector<size_t>{3, 0}));
    // NaN compares false with every number, which breaks the ordering a sort relies on, so such a
    // photo needs a fixed place: behind the measured one.
    r[0].sharpness = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(bestFirst({0, 3}, r), (std::vector<size_t>{3, 0}));
}

TEST(Flaws, TestedOnlyOnMeasuredPhotosOfAtLeast300000Pixels) {
    auto reading = [](double brightness, double sharpness, std::int64_t pixels = 300'000) {
        Reading r = shot(0, 0);
        r.brightness = brightness;
        r.sharpness = sharpness;
        r.pixels = pixels;
        return r;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Reading reading;
        std::optional<Flaw> flaw;
    } cases[] = {
        {"dark and blurry is only dark", reading(0.05, 3), Flaw::dark},
        {"0.08 is not dark", reading(0.08, 100), std::nullopt},
        {"0.94 is not bright", reading(0.94, 100), std::nullopt},
        {"bright", reading(0.95, 3), Flaw::bright},
        {"blurry", reading(0.5, 14.9), Flaw::blurry},
        {"sharp enough", reading(0.5, 15), std::nullopt},
        {"299,999 pixels", reading(0.01, 1, 299'999), std::nullopt},
        {"no number fails every test", reading(nan, nan), std::nullopt},
    };
    // The rows sit on both sides of each limit: 14.9 is blurry and 15 is not. Sharpness 3 in the
    // dark and bright rows shows that brightness decides before blur.
    for (const Case& c : cases) EXPECT_EQ(flaw(c.reading), c.flaw) << c.name;
    // The same values come back as dark for the favourite below, so only the screenshot mark
    // explains the missing flaw.
    Reading screenshot = reading(0.01, 1);
    screenshot.isScreenshot = true;
    EXPECT_EQ(flaw(screenshot), std::nullopt);
    // Twelve million pixels rule out the size limit as the reason; zeros in an unmeasured reading
    // are not measurements.
    Reading unmeasured = reading(0, 0, 12'000'000);
    unmeasured.measured = false;
    EXPECT_EQ(flaw(unmeasured), std::nullopt);
    Reading favourite = reading(0.01, 1);
    favourite.isFavorite = true;
    EXPECT_EQ(flaw(favourite), Flaw::dark);
}

}  // namespace
}  // namespace kiv::photos
