// The two screen layouts: a tabbed area (the tab bar floating over the content on the glass
// surface and giving way while the content runs a compact flow, stacked above it on the
// standard one) and an area's start screen (the emblem on the left half, the texts after the
// middle, the orb at the bottom), sized from the space they are given.
#pragma once

#include <optional>

#include "CleanerCore/ScanItem.h"
#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Layout.h"
#include "DesignSystem/Looks.h"

namespace kiv {

namespace tabbedArea {
// Above and below the bar.
inline constexpr double barPadding = 8;
// How far the content is pushed down, which is also the inset its environment learns: the bar's
// height on the glass surface while the content is not compact, else nothing.
inline constexpr double contentInset(Surface surface, bool compact) {
    return surface == Surface::immersive && !compact ? Layout::tabBarHeight : 0;
}
// The standard bar never hides, and only the glass surface listens for the compact wish.
inline constexpr bool showsBar(Surface surface, bool compact) { return surface == Surface::standard || !compact; }
inline constexpr bool watchesCompact(Surface surface) { return surface == Surface::immersive; }
// Going compact and back: the bars' motion, or at once under Reduce Motion.
inline constexpr std::optional<Motion> compactMotion(bool reduceMotion) {
    return reduceMotion ? std::nullopt : std::optional<Motion>(motion::bars);
}
}  // namespace tabbedArea

namespace heroLayout {

struct Metrics {
    double half = 0;
    double emblemCap = 0;
    double emblemSize = 0;
    double emblemFrameWidth = 0;
    double textMaxWidth = 0;  // never below 0, however narrow the space
    double textLeading = Layout::heroTextLeading;
    double textRaise = Layout::heroTextRaise;
    double rowBottomPadding = 0;
    double orbBottomPadding = 0;
    bool operator==(const Metrics&) const = default;
};
// The sizes in a space `width` × `height`, for an emblem of `corners` corners, with or without the
// window's floating orb.
Metrics metrics(double width, double height, int corners, bool hasFloatingOrb);
// The emblem's corners: the area's, four outside any area.
int corners(std::optional<Area> area);
// The hero title shrinks to fit its line, down to this share of its size.
inline constexpr double titleMinimumScale = 0.6;
inline constexpr double subtitleOpacity = 0.72;

}  // namespace heroLayout

}  // namespace kiv
