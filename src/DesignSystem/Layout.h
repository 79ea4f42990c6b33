// Every shared size, padding, radius and fixed fraction of the screens, in points unless named a
// fraction or an opacity. Screens read these names instead of writing numbers.
#pragma once

#include <array>
#include <string_view>
#include <variant>

namespace kiv {

// Turns one macro list of names and values into typed constants, an entry count and a lookup
// table. The list is expanded three times: first into the Layout constants, then into a sum that
// counts the entries, then into rows that pair each name with its constant. Adding a line to the
// list is therefore enough to update all three. Values made of several numbers need their own
// parentheses in the list, because the preprocessor would otherwise split them at the comma. The
// small spacing scale is kept by hand instead.
struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// Stop locations of a vertical gradient that rises from nothing to a peak and fades again.
struct HairlineStops {
    // Locations must rise from top to bottom. With the sidebar's 0.13, 0.44 and 0.7 the line
    // starts to appear 13 % of the way down, is strongest at 44 % and is gone at 70 %.
    double top = 0, peak = 0, bottom = 0;
    bool operator==(const HairlineStops&) const = default;
};

namespace Spacing {
inline constexpr double xs = 4;
inline constexpr double s = 8;
inline constexpr double m = 16;
inline constexpr double l = 24;
inline constexpr double xl = 32;
inline constexpr double cardRadius = 12;
}  // namespace Spacing

// One list drives both the constants and the table the adapters publish, so the two cannot drift.
#define KIV_LAYOUT_METRICS(X) \
    X(windowSize, (Size{1200, 720})) \
    X(minimumWindowSize, (Size{900, 620})) \
    X(windowCornerRadius, 25) \
    X(contentTopInset, 44) \
    X(sidebarWidth, 252) \
    X(sidebarHairlineStops, (HairlineStops{0.13, 0.44, 0.7})) \
    X(sidebarHairlineOpacity, 0.16) \
    X(sidebarTopInset, 67) \
    X(sidebarRowInset, 16) \
    X(sidebarRowHeight, 50) \
    X(sidebarRowSpacing, 10) \
    X(sidebarRowRadius, 10) \
    X(sidebarIconBox, 24) \
    X(sidebarIconLeading, 20) \
    X(sidebarIconToLabel, 19) \
    X(sidebarSymbolSize, 19) \
    X(sidebarLabelDrop, 1) \
    X(sidebarSymbolShade, 0.5) \
    X(sidebarBottomInset, 20) \
    X(railWidth, 84) \
    X(railRowWidth, 52) \
    X(cornerButton, 32) \
    X(cornerButtonRadius, 8) \
    X(cornerButtonFill, 0.155) \
    X(cornerInset, 12) \
    X(emblemSize, 330) \
    X(emblemHeightShare, 0.49) \
    X(emblemFaceRatio, 0.82) \
    X(emblemDepth, 0.045) \
    X(heroTextWidth, 380) \
    X(heroBottomReserve, 76) \
    X(heroTextLeading, 2) \
    X(heroTextRaise, 8) \
    X(heroTitleToSubtitle, 16) \
    X(heroSubtitleToFeatures, 43) \
    X(heroFeaturesToButton, 50) \
    X(heroSubtitleLineSpacing, 3) \
    X(tabBarHeight, 46) \
    X(glassButtonHeight, 32) \
    X(glassButtonRadius, 8) \
    X(largeButtonHeight, 40) \
    X(flowBarLeading, 20) \
    X(flowBarTop, 10) \
    X(flowTitleTop, 14) \
    X(featureTile, 28) \
    X(featureTileRadius, 7) \
    X(featureTileSymbol, 17) \
    X(featureTileToLabel, 20) \
    X(featureRowSpacing, 24) \
    X(orbSize, 96) \
    X(orbRing, 2) \
    X(orbRingGap, 6) \
    X(orbProgressLine, 3) \
    X(orbBottomInset, 28) \
    X(orbOverhangCentre, 16) \
    X(orbInsetCentre, 72) \
    X(orbWindow, 256) \
    X(orbGlow, 260) \
    X(orbGlowRadius, 24) \
    X(orbGlowOpacity, 0.4) \
    X(tileRadius, 16) \
    X(tileGap, 16) \
    X(tileGridLeading, 31) \
    X(tileGridTrailing, 30) \
    X(tileGridBottom, 30) \
    X(tileGridTop, 282) \
    X(tilePadding, 19) \
    X(tileTopPadding, 15) \
    X(tileButtonInset, 20) \
    X(tileIcon, 54) \
    X(tileHeroIcon, 102) \
    X(tileTitleWidth, 247) \
    X(tileTextLeading, 21) \
    X(tileTextTop, 19) \
    X(resultsTitleTop, 108) \
    X(resultsTitleToButton, 21.5) \
    X(summaryTitleTop, 90) \
    X(summaryGridTop, 164) \
    X(summaryTileHeight, 230) \
    X(summaryTileEmblem, 202) \
    X(summaryCheckbox, 24) \
    X(panelTopInset, 9) \
    X(panelBottomInset, 9) \
    X(panelTrailingInset, 10) \
    X(panelRadius, 12) \
    X(panelHeaderHeight, 56) \
    X(panelFooterHeight, 68) \
    X(panelSectionsWidth, 258) \
    X(panelCategoriesWidth, 300) \
    X(panelSectionRow, 40) \
    X(panelSectionGap, 6) \
    X(panelCategoryRow, 64) \
    X(panelCategoryGap, 4) \
    X(panelItemRow, 72) \
    X(panelSelectionInset, 12) \
    X(panelColumnPadding, 23) \
    X(panelTitleLeading, 26) \
    X(panelIcon, 42) \
    X(panelCheckbox, 16) \
    X(panelButtonHeight, 40) \
    X(panelButtonInset, 16) \
    X(workingEmblem, 336) \
    X(workingEmblemCentre, 0.3625) \
    X(workingTitleGap, 46) \
    X(workingSubtitleGap, 14) \
    X(toolsTextLeading, 47) \
    X(toolsTitleBaseline, 49) \
    X(toolsSubtitleBaseline, 85) \
    X(toolsSubtitleWidth, 502) \
    X(toolsSearchTop, 40) \
    X(toolsSearchTrailing, 51) \
    X(toolsSearchWidth, 260) \
    X(toolsSearchHeight, 40) \
    X(toolsSearchRadius, 11) \
    X(toolsGridTop, 150) \
    X(toolsGridLeading, 56) \
    X(toolsGridTrailing, 25) \
    X(toolsScrollerInset, 15) \
    X(toolsWideHeader, 884) \
    X(toolCardHeight, 242) \
    X(toolCardMinWidth, 224) \
    X(toolCardGap, 16) \
    X(toolCardRadius, 15) \
    X(toolCardInset, 19) \
    X(toolCardIcon, 42) \
    X(toolCardTitleBaseline, 96) \
    X(toolCardNoteBaseline, 122) \
    X(toolCardNoteLineSpacing, 2.3) \
    X(toolCardButtonInset, 20) \

namespace Layout {
namespace detail {
// Whole numbers in the list are still points, not integers.
constexpr double metric(double v) { return v; }
// The struct overloads return their value unchanged; they exist so that one macro can wrap each
// entry whatever its type.
constexpr Size metric(Size v) { return v; }
constexpr HairlineStops metric(HairlineStops v) { return v; }
}  // namespace detail
// The type comes from metric(), so 25 becomes the double 25.0 and half of it is 12.5, not 12. As
// an int, heroTextWidth would also stop std::min in heroLayout::metrics from compiling, since its
// two arguments must share a type.
#define KIV_LAYOUT_CONSTANT(name, value) inline constexpr auto name = detail::metric(value);
KIV_LAYOUT_METRICS(KIV_LAYOUT_CONSTANT)
#undef KIV_LAYOUT_CONSTANT
}  // namespace Layout

using LayoutValue = std::variant<double, Size, HairlineStops>;
struct NamedMetric {
    std::string_view name;
    // Check which type is held before reading: std::get<double> works for tabBarHeight but throws
    // for windowSize, which holds a Size.
    LayoutValue value;
};

// Ignores both arguments and adds one per entry, so a list of three would expand to 0 +1 +1 +1,
// which is 3.
#define KIV_LAYOUT_COUNT(name, value) +1
inline constexpr int layoutMetricCount = 0 KIV_LAYOUT_METRICS(KIV_LAYOUT_COUNT);
#undef KIV_LAYOUT_COUNT

// The table is built on the first call, once even if several threads arrive together, and the
// returned reference stays valid afterwards. Entries keep the order of the list.
inline const std::array<NamedMetric, layoutMetricCount>& layoutMetrics() {
// #name makes the text of the identifier, while Layout::name reads the finished constant, so whole
// numbers arrive here already as doubles.
#define KIV_LAYOUT_ROW(name, value) NamedMetric{#name, LayoutValue{Layout::name}},
    // The length and the rows come from the same list, so there can be neither a missing nor a
    // blank row.
    static const std::array<NamedMetric, layoutMetricCount> table = {KIV_LAYOUT_METRICS(KIV_LAYOUT_ROW)};
#undef KIV_LAYOUT_ROW
    return table;
}

struct NamedSpacing {
    std::string_view name;
    double value;
};
// Not generated: a new Spacing constant appears here only when it is added and the length of 6 is
// raised.
inline constexpr std::array<NamedSpacing, 6> spacingTokens = {{
    {"xs", Spacing::xs}, {"s", Spacing::s}, {"m", Spacing::m},
    {"l", Spacing::l},   {"xl", Spacing::xl}, {"cardRadius", Spacing::cardRadius},
}};

}  // namespace kiv
