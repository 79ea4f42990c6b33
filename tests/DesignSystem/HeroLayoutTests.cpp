// The start screen's sizes from the space it is given, and how a tabbed area pushes its content
// down and gives way to a compact flow.
#include <gtest/gtest.h>

#include "DesignSystem/HeroLayout.h"

namespace kiv {
namespace {

TEST(HeroLayout, SizesFollowTheSpaceTheCornersAndTheFloatingOrb) {
    struct Row {
        const char* what;
        double width, height;
        std::optional<Area> area;
        bool floating;
        double emblem, frame, text, rowBottom, orbBottom;
    } rows[] = {
        // min(343, 360, 313.5): the polygon's cap.
        {"protection, wide, floating orb", 1000, 700, Area::protection, true, 313.5, 500, 380, 76, 0},
        // min(245, 252, 303.6): the height's share; the text column min(324, 380).
        {"cleanup, no orb", 700, 500, Area::cleanup, false, 245, 350, 324, 57.6, 28},
        {"no area, tall", 1400, 1000, std::nullopt, false, 303.6, 700, 380, 57.6, 28},
        {"speed, narrow", 400, 900, Area::speed, true, 144, 200, 174, 76, 0},
        // Under about 52 points the text column would be negative: it has no room instead.
        {"too narrow for text", 40, 300, Area::cleanup, false, 14.4, 20, 0, 57.6, 28},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto m = heroLayout::metrics(r.width, r.height, heroLayout::corners(r.area), r.floating);
        EXPECT_DOUBLE_EQ(m.emblemSize, r.emblem);
        EXPECT_DOUBLE_EQ(m.emblemFrameWidth, r.frame);
        EXPECT_DOUBLE_EQ(m.half, r.width / 2);
        EXPECT_DOUBLE_EQ(m.textMaxWidth, r.text);
        EXPECT_DOUBLE_EQ(m.rowBottomPadding, r.rowBottom);
        EXPECT_DOUBLE_EQ(m.orbBottomPadding, r.orbBottom);
        EXPECT_DOUBLE_EQ(m.textLeading, 2);
        EXPECT_DOUBLE_EQ(m.textRaise, 8);
    }
    EXPECT_EQ(heroLayout::corners(std::nullopt), 4);
    EXPECT_EQ(heroLayout::corners(Area::protection), 8);
    EXPECT_DOUBLE_EQ(heroLayout::metrics(1000, 700, 4, true).emblemCap, 303.6);
    EXPECT_DOUBLE_EQ(heroLayout::metrics(1000, 700, 6, true).emblemCap, 313.5);
}

TEST(TabbedArea, TheGlassBarPushesTheContentUntilItIsCompactTheStandardOneAlwaysStays) {
    using namespace tabbedArea;
    struct Row {
        Surface surface;
        bool compact;
        double inset;
        bool bar;
    } rows[] = {
        {Surface::immersive, false, 46, true},
        {Surface::immersive, true, 0, false},
        {Surface::standard, false, 0, true},
        {Surface::standard, true, 0, true},
    };
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(contentInset(r.surface, r.compact), r.inset) << r.compact;
        EXPECT_EQ(showsBar(r.surface, r.compact), r.bar) << r.compact;
    }
    EXPECT_TRUE(watchesCompact(Surface::immersive));
    EXPECT_FALSE(watchesCompact(Surface::standard));
    // A 30-point glass bar with its padding is exactly the inset.
    EXPECT_DOUBLE_EQ(30 + 2 * barPadding, Layout::tabBarHeight);
    EXPECT_EQ(compactMotion(false), motion::bars);
    EXPECT_FALSE(compactMotion(true)) << "at once with Reduce Motion";
}

}  // namespace
}  // namespace kiv
