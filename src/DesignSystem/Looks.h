// The numbers of every backdrop, surface, bar and button look, as pure functions of what changes
// them: pressed, enabled, hovering, the surface, the appearance and the area theme. The QML types
// of the same names only bind to these; nothing here knows about pixels or Qt.
//
// Continuous (squircle) corners are drawn as circular ones on this platform: the radii below are
// the radii of circular corners.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "CleanerCore/ScanItem.h"
#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Color.h"
#include "DesignSystem/FloatingOrb.h"
#include "DesignSystem/Font.h"
#include "DesignSystem/Layout.h"

namespace kiv {

// A colour drawn at an opacity of its own; the opacity multiplies the colour's alpha.
struct Paint {
    Color color;
    double opacity = 1;
    bool operator==(const Paint&) const = default;
};

// The system's semantic colours that the looks draw with, in each appearance (the values of the
// platform the app was designed on).
namespace SystemColor {
inline constexpr DynamicColor label{"labelColor", {1, 1, 1, 0.85}, {0, 0, 0, 0.85}};
inline constexpr DynamicColor secondaryLabel{"secondaryLabelColor", {1, 1, 1, 0.55}, {0, 0, 0, 0.5}};
inline constexpr DynamicColor windowBackground{"windowBackgroundColor", Color{0x323232u}, Color{0xECECECu}};
inline constexpr DynamicColor controlBackground{"controlBackgroundColor", Color{0x1E1E1Eu}, Color::white};
inline constexpr DynamicColor control{"controlColor", {1, 1, 1, 0.25}, Color::white};
inline constexpr DynamicColor separator{"separatorColor", {1, 1, 1, 0.1}, {0, 0, 0, 0.1}};
// What destructive buttons are titled in.
inline constexpr DynamicColor systemRed{"systemRedColor", Color{0xFF453Au}, Color{0xFF3B30u}};
}  // namespace SystemColor

// A timing curve and its length: the cubic Bézier from (0, 0) through two control points to (1, 1).
struct Motion {
    double seconds = 0;
    std::array<double, 4> curve{};  // x1, y1, x2, y2
    bool operator==(const Motion&) const = default;
};

namespace motion {
inline constexpr std::array<double, 4> easeOut{0, 0, 0.58, 1};
inline constexpr std::array<double, 4> easeInOut{0.42, 0, 0.58, 1};
inline constexpr std::array<double, 4> linear{0, 0, 1, 1};
// Press and hover feedback.
inline constexpr Motion press{0.12, easeOut};
inline constexpr Motion tabSelection{0.15, easeOut};
// Showing and hiding bars.
inline constexpr Motion bars{0.25, easeInOut};
// The orb's progress arc following its fraction, and one turn of its turning ring (repeated).
inline constexpr Motion orbProgress{0.25, easeOut};
inline constexpr Motion orbTurn{1.2, linear};
}  // namespace motion

namespace looks {

// The system's body font, the font controls inherit where a look names none.
inline constexpr Font bodyFont{13, FontWeight::regular};

// A disabled control is drawn at this opacity as a whole.
inline constexpr double disabledOpacity = 0.45;
inline constexpr double enabledOpacity(bool enabled) { return enabled ? 1.0 : disabledOpacity; }

// --- Backdrops and surfaces ---

// The area's backdrop in a space of the given size: the diagonal gradient, the glow around the
// caller's centre and the shade from the top-leading corner, with radii from the larger side.
struct AreaBackgroundLook {
    double extent = 0;  // max(width, height)
    Paint glow;         // at the glow's centre; it fades to nothing at glowRadius
    double glowRadius = 0;
    double shadeFrom = 0;  // untouched nearer the top-leading corner than this
    double shadeTo = 0;    // full shade from here on
    Paint shade;
    bool operator==(const AreaBackgroundLook&) const = default;
};
AreaBackgroundLook areaBackground(const AreaTheme& theme, Size size);

struct CardFillLook {
    Paint fill;
    Paint border;  // stroked inside the outline
    double borderWidth = 1;
    bool operator==(const CardFillLook&) const = default;
};
CardFillLook cardFill(Surface surface, Appearance appearance);

// What a feature screen's root, a list and a bar draw behind their content; none is nothing.
std::optional<Color> screenBackground(Surface surface, Appearance appearance);
std::optional<Color> listSurface(Surface surface, Appearance appearance);

struct BarBackgroundLook {
    Paint fill;
    std::optional<Paint> topHairline;  // along the top edge only
    double hairlineHeight = 1;
    bool operator==(const BarBackgroundLook&) const = default;
};
BarBackgroundLook barBackground(Surface surface, Appearance appearance);

// --- Filled buttons and hero screens ---

struct PrimaryButtonLook {
    // Standard: one colour; immersive: the area's accent at the top edge to its top colour at the
    // bottom edge.
    std::variant<Color, LinearGradient> fill;
    double fillOpacity = 1;  // dims the capsule's fill only, never the label
    Paint border;
    double borderWidth = 1;
    Color label = Color::white;
    Font font{bodyFont.size, FontWeight::semibold};
    double paddingH = 16;
    double paddingV = 8;
    double minHeight = 32;
    bool operator==(const PrimaryButtonLook&) const = default;
};
PrimaryButtonLook primaryButton(bool pressed, bool enabled, Surface surface, const AreaTheme& theme);

// The scale of a control drawn with press feedback; it animates with motion::press both ways.
inline constexpr double pressScale(bool pressed) { return pressed ? 0.96 : 1.0; }

struct HeroHeaderLook {
    double spacing = 8;
    double symbolSize = 44;
    FontWeight symbolWeight = FontWeight::light;
    double symbolOpacity = 0.95;
    TextStyle title = screenTitleStyle();
    TextStyle subtitle = heroSubtitleStyle();
    double subtitleOpacity = 0.72;
    double subtitleLineSpacing = 3;
    double subtitleMaxWidth = 520;
};
inline constexpr HeroHeaderLook heroHeader{};

inline constexpr UnitPoint heroGlowCenter{0.4, 0.48};
// A hero stack draws the area's backdrop itself only on the standard surface; on the immersive
// one the window's backdrop already lies behind it.
inline constexpr bool heroStackDrawsBackground(Surface surface) { return surface == Surface::standard; }
// Its whole subtree draws as on a dark background.
inline constexpr Appearance heroStackScheme = Appearance::dark;

// --- Flow chrome ---

struct FlowTopBarLook {
    double height = 44;
    Font titleFont = Font::kivFlowTitle;
    Paint title{Color::white, 0.75};
    double titleTop = Layout::flowTitleTop;
    double titleHeight = 22;
    double buttonLeading = Layout::flowBarLeading;
    double buttonTop = Layout::flowBarTop;
    std::string_view buttonSymbol = "arrow.counterclockwise";
    double buttonSymbolSize = 12.5;
    double buttonLabelSpacing = 7;
};
inline constexpr FlowTopBarLook flowTopBar{};
// A given title as passed, else the current area's title, else nothing.
std::string flowTopBarTitle(const std::optional<std::string>& title, std::optional<Area> currentArea);

struct QuietGlassButtonLook {
    Font font = Font::kivGlassButton;
    Paint label;
    double paddingH = 12;
    double minHeight = 32;
    double radius = 8;
    Paint fill;
    double opacity = 1;
    bool operator==(const QuietGlassButtonLook&) const = default;
};
// Hover changes animate with motion::press; press changes switch at once.
QuietGlassButtonLook quietGlassButton(bool pressed, bool hovering, bool enabled);

struct ResultTileBackgroundLook {
    double radius = 16;
    Paint fill;
    Paint border;
    double borderWidth = 1;
    bool operator==(const ResultTileBackgroundLook&) const = default;
};
ResultTileBackgroundLook resultTileBackground(bool highlighted);

// Votes for the compact sidebar combine by OR: once one is true the rest are not asked.
inline constexpr bool reduceCompactSidebar(bool value, bool next) { return value || next; }

// --- Controls on light panels ---

inline constexpr Color lightFaceText{0x1D1D1Fu};
inline constexpr Color lightFaceFill{0xF1EFF3u};

struct LightButtonFaceLook {
    Font font = Font::kivGlassButton;
    Color text = lightFaceText;
    double paddingH = 13;
    double minHeight = 32;
    double radius = 8;
    Paint fill;
    bool operator==(const LightButtonFaceLook&) const = default;
};
LightButtonFaceLook lightButtonFace(bool pressed);

struct LightButtonLook {
    LightButtonFaceLook face;
    double opacity = 1;
    bool operator==(const LightButtonLook&) const = default;
};
LightButtonLook lightButton(bool pressed, bool enabled);

struct PanelButtonLook {
    Font font{14, FontWeight::semibold};
    Color label = Color::white;
    double paddingH = 18;
    double minWidth = 92;
    double minHeight = 40;
    double radius = 10;
    Paint fill;
    bool operator==(const PanelButtonLook&) const = default;
};
PanelButtonLook panelButton(bool pressed, bool enabled);

struct PanelLinkLook {
    Font font = Font::kivPanelControl;
    Paint label;
    bool operator==(const PanelLinkLook&) const = default;
};
// The same whether enabled or not.
PanelLinkLook panelLink(bool pressed);

enum class PanelCheckboxState { on, off, mixed };

struct PanelCheckboxLook {
    double box = 16;
    double radius = 4;
    std::optional<Color> fill;   // the filled square
    std::optional<Paint> border;  // the empty square's outline, inside its edge
    double borderWidth = 1;
    std::string_view symbol;  // none when empty
    double symbolSize = 0;
    Color symbolColor;
    bool operator==(const PanelCheckboxLook&) const = default;
};
// A locked box shows the grey lock whatever its state.
PanelCheckboxLook panelCheckbox(PanelCheckboxState state, bool locked);

// --- Glass controls ---

// The light edge every glass control strokes along its border, 1 point inside its outline.
struct GlassEdgeLook {
    Paint top{Color::white, 0.45};
    Paint bottom{Color::white, 0.18};
    double width = 1;
};
inline constexpr GlassEdgeLook glassEdge{};

struct GlassButtonLook {
    Font font = Font::kivGlassButton;
    Color text;
    double paddingH = 13;
    double minHeight = 32;
    double radius = 8;
    Paint fill;
    double edgeOpacity = 1;
    double opacity = 1;
    bool operator==(const GlassButtonLook&) const = default;
};
// No animation, no scale and no hover effect: the pressed fill switches at once.
GlassButtonLook glassButton(bool prominent, bool large, bool pressed, bool enabled);

struct GlassSquareLook {
    Paint foreground{Color::white, 0.9};
    double side = 32;
    double radius = 8;
    Paint fill;
    std::optional<Paint> ring;  // over the edge, inside the same outline
    double ringWidth = 1.5;
    bool operator==(const GlassSquareLook&) const = default;
};
// Its scale (pressScale) and fill change animate with motion::press.
GlassSquareLook glassSquare(bool pressed, std::optional<Color> ring);

// The symbol of a glass icon button, at this size and semibold, in its filled form.
inline constexpr double glassIconSymbolSize = 15;

struct GlassLinkLook {
    FontWeight weight = FontWeight::semibold;
    Paint foreground;
    bool underline = false;
    double opacity = 1;
    bool operator==(const GlassLinkLook&) const = default;
};
GlassLinkLook glassLink(bool pressed, bool hovering, bool enabled);

// A text field dressed as glass: its text and placeholder, padding and height, and the fill and
// border that brighten with focus (animated with motion::press both ways).
struct GlassFieldLook {
    Font font{14, FontWeight::regular};
    Color text = Color::white;
    Paint placeholder{Color::white, 0.4};
    double paddingH = 12;
    double height = 40;
    double radius = 8;
    Paint fill;
    Paint border;  // inside the outline
    double borderWidth = 1;
    bool operator==(const GlassFieldLook&) const = default;
};
GlassFieldLook glassField(bool focused);

// The glass tab bar: a dark capsule holding one chip per tab; the chosen chip is a white capsule
// with midnight text. Selection changes animate with motion::tabSelection.
struct GlassTabChipLook {
    Font font{12, FontWeight::semibold};
    Paint text;
    Paint fill;
    double paddingH = 14;
    double height = 24;
    bool operator==(const GlassTabChipLook&) const = default;
};
GlassTabChipLook glassTabChip(bool selected);

struct GlassTabsLook {
    double spacing = 2;
    double padding = 3;
    Paint fill{Color::black, 0.22};
    Paint border{Color::white, 0.12};
    double borderWidth = 1;
};
inline constexpr GlassTabsLook glassTabs{};
// Glass chips on the immersive surface; the plain segmented control on the standard one.
inline constexpr bool glassTabsUseGlass(Surface surface) { return surface == Surface::immersive; }

// --- Emblems, feature tiles and rows, the scan orb ---

// A drop shadow: its colour, blur radius and offset.
struct Shadow {
    Paint color;
    double radius = 0;
    double offsetX = 0, offsetY = 0;
    bool operator==(const Shadow&) const = default;
};
// The blur radius a shadow is drawn with: `radius` rounded up to a step of at most a quarter of
// its power of two (whole points below 4). The blur's shader is made anew for every radius, and on
// a software renderer each costs a frame or more, so a shadow that follows an animated size (an
// emblem while a tab bar slides away) must not get a new radius every frame.
double shadowBlurRadius(double radius);

struct GradientStop {
    Paint paint;
    double location = 0;
    bool operator==(const GradientStop&) const = default;
};

// Every measure of an emblem `size` wide. Its polygon fills each frame it is drawn in.
struct GlassEmblemLook {
    int corners = 3;
    double size = 0;
    double cornerRadius = 0;
    double faceHeight = 0;
    double depth = 0;  // the slab's offset, the symbol's raise and the band below the face
    double viewHeight = 0;
    std::array<GradientStop, 3> face;  // top to bottom
    UnitPoint topLightCenter{0.5, 0.02};  // in the face's frame
    Paint topLight;                       // fading to clear at topLightRadius
    double topLightRadius = 0;
    UnitPoint bottomGlowCenter{0.5, 1.05};
    Paint bottomGlow;
    double bottomGlowRadius = 0;
    double rimWidth = 2;  // centred on the outline, butt caps, mitre joins
    double rimMiterLimit = 10;
    Paint rimTop, rimBottom;
    double symbolSize = 0;  // medium weight, filled form
    Paint symbolTop, symbolBottom;
    Shadow symbolShadow;
    Paint slab;
    double slabBlur = 1;
    Shadow shadow;  // under the whole emblem
    bool operator==(const GlassEmblemLook&) const = default;
};
GlassEmblemLook glassEmblem(const AreaTheme& theme, int corners, double size);

// A feature tile `size` points square; every measure scales with size / Layout::featureTile.
struct FeatureTileLook {
    double size = 0;
    double unit = 1;
    double cornerRadius = 0;
    Color base;
    Paint accentTop, accentBottom;
    Paint sheen;  // at the top edge, clear from the centre down
    Paint shade;  // at the bottom edge, clear from the centre up
    double symbolSize = 0;  // semibold, filled form
    Paint symbolTop, symbolBottom;
    Shadow symbolShadow;
    Shadow shadow;  // stops growing at three times the standard side
    bool operator==(const FeatureTileLook&) const = default;
};
FeatureTileLook featureTile(const AreaTheme& theme, double size);

struct FeatureRowLook {
    double tile = Layout::featureTile;
    double spacing = Layout::featureTileToLabel;
    Font titleFont = Font::kivFeature;
    Color title = Color::white;
    std::string_view chevron = "chevron.right";
    double chevronSize = 12;
    Paint chevronColor{Color::white, 0.75};
    // Pulled towards the title, so that it sits 8 points after it.
    double chevronLeading = -12;
};
inline constexpr FeatureRowLook featureRow{};
// Hover changes fade the chevron with motion::press; a press dims the whole row at once.
inline constexpr double featureChevronOpacity(bool hovering) { return hovering ? 1.0 : 0.0; }
inline constexpr double featureLinkOpacity(bool pressed) { return pressed ? 0.7 : 1.0; }

struct ScanOrbLook {
    double size = Layout::orbSize;
    double ringSide = Layout::orbSize + 2 * Layout::orbRingGap;
    Font titleFont = Font::kivOrb;
    Color title = Color::white;
    double titleMinimumScale = 0.7;  // shrunk this far before it is cut
    double titlePadding = 10;        // left and right
    std::array<GradientStop, 3> disc;  // radial, from the centre to the edge
    Paint sheen{Color::white, 0.16};   // at the top edge, clear at the centre
    Paint shade{Color::black, 0.2};    // at the bottom edge, clear at the centre
    double rimWidth = Layout::orbRing;  // inside the disc's edge
    Paint rimTop{Color::white, 0.7}, rimBottom{Color::white, 0.3};
    Shadow glow;
    double opacity = 1;
    bool operator==(const ScanOrbLook&) const = default;
};
// Inline and floating orbs differ only in the glow; a disabled orb has none.
ScanOrbLook scanOrb(const AreaTheme& theme, bool floating, bool enabled);

struct OrbRingLook {
    bool track = false;  // the full circle, flat ends
    Paint trackColor{Color::white, 0.16};
    double lineWidth = Layout::orbProgressLine;
    double radius = (Layout::orbSize + 2 * Layout::orbRingGap) / 2;  // of the stroke's centre line
    // The arc over the track as a share of the circle (round ends), none without one; a progress
    // arc starts at 12 o'clock, a turning one wherever its rotation puts it.
    std::optional<double> arc;
    bool turning = false;
    Paint arcColor{Color::white, 0.92};
    bool operator==(const OrbRingLook&) const = default;
};
OrbRingLook orbRing(const FloatingOrb::Ring& ring);
// A progress arc's length: at least 2 % (for values below, and for not-a-number), at most all.
double orbProgressEnd(double fraction);
inline constexpr double orbTurningLength = 0.22;
// The turning arc's rotation in degrees, clockwise from its start at 3 o'clock: a turning orb is
// carried from -90 towards 270 by motion::orbTurn, unless motion is reduced; then it stands at 12
// o'clock.
inline constexpr double orbTurningRotation(bool turning, bool reduceMotion) {
    return turning && !reduceMotion ? 270 : -90;
}
inline constexpr bool orbTurningAnimates(bool reduceMotion) { return !reduceMotion; }

// The space a slot keeps for the window's floating orb, and the glow it draws there.
struct OrbPlaceholderLook {
    double width = Layout::orbSize;
    double height = 0;  // the orb above its centre
    double glowDiameter = Layout::orbGlow;
    double glowCentreAboveBottom = 0;  // the orb's centre
    Paint glow;  // at the centre, fading to clear at the glow's edge
    bool operator==(const OrbPlaceholderLook&) const = default;
};
OrbPlaceholderLook orbPlaceholder(const AreaTheme& theme, double centreInset, bool enabled);

}  // namespace looks
}  // namespace kiv
