/*
 * Pins the design tokens to fixed values and relations: colour arithmetic, font faces and sizes,
 * layout tables, area themes and the icons behind symbol names. The tests share no state; they
 * read constants and lookup functions and compare them with values written here, so a deliberate
 * change to a token means changing its test too. The symbol test also reads the disk and needs the
 * icon set installed where it looks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Color.h"
#include "DesignSystem/Font.h"
#include "DesignSystem/Layout.h"
#include "DesignSystem/Symbols.h"

namespace kiv {
namespace {

TEST(Color, HexReadsOnlyTheLowTwentyFourBitsAndKeepsOpacity) {
    // The top byte 0xFF is dropped rather than read as opacity, which stays at its default of 1.
    EXPECT_EQ(Color(0xFF007AFFu), Color(0x007AFFu));
    EXPECT_EQ(Color(0x12345678u, 0.25), Color(0x345678u, 0.25));
    EXPECT_EQ(Color(0u, 0.5), (Color{0, 0, 0, 0.5}));
    EXPECT_EQ(Color(0x007AFFu), (Color{0, 122 / 255.0, 1, 1}));
}

TEST(Color, MixingInterpolatesEveryComponentAndExtrapolatesOutsideZeroToOne) {
    // The two ends differ in opacity as well, so that it is seen to move. The rows below write
    // kivBlue's red as 0 and its blue as 1; only green is read from the colour.
    const Color a = Color::kivBlue, b{1, 1, 1, 0};
    struct Row {
        double t;
        Color expected;
    } rows[] = {
        {0, a},
        {1, b},
        {0.5, {0.5, (a.green + 1) / 2, 1, 0.5}},
        {1.5, {1.5, a.green + (1 - a.green) * 1.5, 1, -0.5}},
        {-0.5, {-0.5, a.green - (1 - a.green) * 0.5, 1, 1.5}},
    };
    // Nothing is clamped: at t = 1.5 red becomes 0 + 1.5 * (1 - 0) = 1.5 and opacity 1 + 1.5 * (0
    // - 1) = -0.5.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.t);
        EXPECT_EQ(a.mixed(b, r.t), r.expected);
    }
    EXPECT_EQ(Color::kivBlue.mixed(Color::white, 1), Color::white);
}

TEST(Color, DynamicColoursFollowTheAppearance) {
    EXPECT_EQ(DynamicColor::kivBackground.resolved(Appearance::dark), Color(0x1A1A40u));
    EXPECT_EQ(DynamicColor::kivBackground.resolved(Appearance::light), Color(0xF8F8FBu));
    EXPECT_EQ(DynamicColor::kivCard.resolved(Appearance::dark), Color(0x262654u));
    EXPECT_EQ(DynamicColor::kivCard.resolved(Appearance::light), Color::white);
    EXPECT_EQ(PanelPalette::accent, Color::kivBlue);
}

TEST(Font, LargeSizesUseTheDisplayFaceAndHalfPixelsRoundUp) {
    EXPECT_EQ(Font::kivTileTitle.family(), "Inter Display");  // 20 points, the first display size
    EXPECT_EQ(Font::kivOrb.family(), "Inter");                // 18 points
    EXPECT_EQ(Font::kivHeroSubtitle.pixelSize(), 18);         // 17.5
    EXPECT_EQ(Font::kivSidebar.pixelSize(), 14);              // 13.5
    EXPECT_EQ(Font::kivPanelSize.pixelSize(), 12);
    EXPECT_EQ(heroTitleStyle(), (TextStyle{Font::kivHeroTitle, 2.0}));
}

TEST(Tokens, TablesNameEveryTokenOnce) {
    std::set<std::string_view> names;
    for (const auto& f : fontTokens) EXPECT_TRUE(names.insert(f.name).second) << f.name;
    // Cleared so that a font and a layout metric may share a name; the count below therefore
    // covers the layout metrics alone and changes when one is added or removed.
    names.clear();
    for (const auto& m : layoutMetrics()) EXPECT_TRUE(names.insert(m.name).second) << m.name;
    EXPECT_EQ(names.size(), 129u);
}

TEST(Layout, WindowAndGridRelationsHold) {
    EXPECT_GT(Layout::windowSize.width, Layout::minimumWindowSize.width);
    EXPECT_GT(Layout::windowSize.height, Layout::minimumWindowSize.height);
    EXPECT_EQ(Layout::tileGridLeading - Layout::tileGridTrailing, 1);
    EXPECT_LT(Layout::sidebarHairlineStops.top, Layout::sidebarHairlineStops.peak);
    EXPECT_LT(Layout::sidebarHairlineStops.peak, Layout::sidebarHairlineStops.bottom);
}

TEST(AreaTheme, BrandAreasShareTheBrandThemeAndSpeedGlowsInItsAccent) {
    EXPECT_EQ(area::theme(Area::smartScan), AreaTheme::brand);
    EXPECT_EQ(area::theme(Area::menuBar), AreaTheme::brand);
    EXPECT_EQ(area::theme(Area::speed).glow, area::theme(Area::speed).accent);
    EXPECT_EQ(area::theme(Area::speed).glow, Color::kivGold);
    // Tuples supply the ordering a set needs. The menu bar is left out because it shares the brand
    // theme with smart scan and would count as a duplicate, hence the size minus 1.
    std::set<std::tuple<double, double, double>> tops;
    for (Area a : area::allCases)
        if (a != Area::menuBar) tops.insert({area::theme(a).top.red, area::theme(a).top.green, area::theme(a).top.blue});
    EXPECT_EQ(tops.size(), area::allCases.size() - 1) << "every other area has a gradient of its own";
}

TEST(AreaTheme, EmblemCornersAndTheSpeedSymbolByVersion) {
    std::map<Area, int> notFour = {{Area::protection, 8}, {Area::speed, 5}, {Area::applications, 6},
                                   {Area::files, 6},      {Area::cloud, 5}};
    // The map is indexed only when the key is present, so the lookup inserts no zeros for areas
    // with the usual 4 corners.
    for (Area a : area::allCases) EXPECT_EQ(area::emblemCorners(a), notFour.count(a) ? notFour[a] : 4) << area::rawValue(a);
    EXPECT_EQ(area::emblemSymbol(Area::speed, 13), "speedometer");
    EXPECT_EQ(area::emblemSymbol(Area::speed, 14), "gauge.with.dots.needle.67percent");
    EXPECT_EQ(area::emblemSymbol(Area::speed), "gauge.with.dots.needle.67percent");
}

// Every symbol name the code can produce has a drawing, and every drawing is a file of the
// installed icon set that the build compiles in.
TEST(Symbols, EveryNameTheCodeProducesHasAnIcon) {
    for (Area a : area::allCases) {
        for (int version : {13, 14}) EXPECT_TRUE(symbols::icon(area::emblemSymbol(a, version))) << area::rawValue(a);
        EXPECT_TRUE(symbols::icon(area::symbol(a))) << area::symbol(a);
    }
    // An unknown name gives a false result and not the fallback icon, which is what lets the
    // checks above detect a missing entry.
    EXPECT_FALSE(symbols::icon("no.such.symbol"));
    for (const auto& s : symbols::table())
        EXPECT_TRUE(std::filesystem::exists("/usr/share/bootstrap-icons/svg/" + std::string(s.icon) + ".svg")) << s.icon;
    EXPECT_TRUE(std::filesystem::exists("/usr/share/bootstrap-icons/svg/" + std::string(symbols::fallbackIcon) + ".svg"));
}

}  // namespace
}  // namespace kiv
