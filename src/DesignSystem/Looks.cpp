/*
 * Computes the look of each control and backdrop from its state flags, surface, appearance and
 * theme. The functions keep no state and can be called in any order. Most start from a look struct
 * whose defaults come from the header and overwrite only what depends on the arguments, so an
 * unset field means the header's default applies. A few fill the struct by position instead, where
 * the order of the fields matters. Where states overlap, the order of the tests decides which one
 * wins.
 */
#include "DesignSystem/Looks.h"

#include <algorithm>
#include <cmath>

namespace kiv::looks {

namespace {
constexpr Paint white(double opacity) { return {Color::white, opacity}; }
constexpr Paint black(double opacity) { return {Color::black, opacity}; }
}  // namespace

// A 1200 × 720 space gives m = 1200, a glow radius of 504 and a shade running from 720 to 1500.
// Its far corner is about 1399 from the top-leading one, so full shade is not reached there; that
// takes a shorter side of at least three quarters of the longer.
AreaBackgroundLook areaBackground(const AreaTheme& theme, Size size) {
    // The larger side, not the diagonal: a portrait space measures by its height.
    const double m = std::max(size.width, size.height);
    // Filled by position, and three neighbouring values are plain doubles: swapping them would
    // still compile.
    return {m, {theme.glow, 0.55}, 0.42 * m, 0.6 * m, 1.25 * m, black(0.35)};
}

CardFillLook cardFill(Surface surface, Appearance appearance) {
    if (surface == Surface::immersive) return {white(0.08), white(0.12)};
    // The label colour brings its own alpha, so in the dark appearance the border ends up at 0.55
    // × 0.15, about 0.08.
    return {{DynamicColor::kivCard.resolved(appearance), 1}, {SystemColor::secondaryLabel.resolved(appearance), 0.15}};
}

std::optional<Color> screenBackground(Surface surface, Appearance appearance) {
    // The appearance plays no part on the immersive surface; nothing is painted, so whatever lies
    // behind stays visible.
    if (surface == Surface::immersive) return std::nullopt;
    return DynamicColor::kivBackground.resolved(appearance);
}

std::optional<Color> listSurface(Surface surface, Appearance appearance) {
    // A standard list keeps the background the system's list would draw.
    return screenBackground(surface, appearance);
}

BarBackgroundLook barBackground(Surface surface, Appearance appearance) {
    if (surface == Surface::immersive) return {black(0.18), white(0.1)};
    // The bar material: the window's background, translucent.
    return {{DynamicColor::kivBackground.resolved(appearance), 0.85}, std::nullopt};
}

PrimaryButtonLook primaryButton(bool pressed, bool enabled, Surface surface, const AreaTheme& theme) {
    PrimaryButtonLook look;
    if (surface == Surface::immersive) {
        // The gradient runs straight down the middle, from (0.5, 0) to (0.5, 1) in unit
        // coordinates. Readers must check which alternative fill holds, as the other branch stores
        // a single colour.
        look.fill = LinearGradient{{theme.accent, theme.top}, {0.5, 0}, {0.5, 1}};
        look.border = white(0.3);
    } else {
        look.fill = Color::kivBlue;
        // Present but invisible, so both surfaces lay out alike.
        look.border = white(0);
    }
    // Disabled is tested first, so a disabled button stays at 0.4 even while pressed.
    look.fillOpacity = !enabled ? 0.4 : pressed ? 0.75 : 1.0;
    return look;
}

std::string flowTopBarTitle(const std::optional<std::string>& title, std::optional<Area> currentArea) {
    // Tests whether a title was given, not whether it has text: one that is set but empty still
    // replaces the area's title.
    if (title) return *title;
    if (currentArea) return std::string(area::title(*currentArea));
    return {};
}

QuietGlassButtonLook quietGlassButton(bool pressed, bool hovering, bool enabled) {
    QuietGlassButtonLook look;
    look.label = white(hovering || pressed ? 0.95 : 0.75);
    // Pressed outranks hovering here, while the label treats both alike. At rest the fill is fully
    // transparent.
    look.fill = white(pressed ? 0.2 : hovering ? 0.12 : 0);
    look.opacity = enabledOpacity(enabled);
    return look;
}

ResultTileBackgroundLook resultTileBackground(bool highlighted) {
    return {16, white(highlighted ? 0.3 : 0.24), white(0.12)};
}

LightButtonFaceLook lightButtonFace(bool pressed) {
    LightButtonFaceLook look;
    look.fill = {lightFaceFill, pressed ? 0.8 : 1.0};
    return look;
}

LightButtonLook lightButton(bool pressed, bool enabled) { return {lightButtonFace(pressed), enabledOpacity(enabled)}; }

PanelButtonLook panelButton(bool pressed, bool enabled) {
    PanelButtonLook look;
    // Disabling swaps the colour instead of dimming the button, and a press then changes nothing.
    look.fill = enabled ? Paint{PanelPalette::accent, pressed ? 0.8 : 1.0} : Paint{PanelPalette::disabledButton, 1};
    return look;
}

PanelLinkLook panelLink(bool pressed) { return {Font::kivPanelControl, {PanelPalette::accent, pressed ? 0.6 : 1.0}}; }

PanelCheckboxLook panelCheckbox(PanelCheckboxState state, bool locked) {
    PanelCheckboxLook look;
    // Tested before the state, so a locked box gets neither fill nor outline, only the lock. An
    // unlocked box that is off gets only the outline; on and mixed differ just in their symbol.
    if (locked) {
        look.symbol = "lock.fill";
        look.symbolSize = 11;
        look.symbolColor = PanelPalette::secondary;
    } else if (state == PanelCheckboxState::off) {
        look.border = Paint{PanelPalette::accent, 0.75};
    } else {
        look.fill = PanelPalette::accent;
        look.symbol = state == PanelCheckboxState::on ? "checkmark" : "minus";
        look.symbolSize = 9.5;
        look.symbolColor = Color::white;
    }
    return look;
}

GlassButtonLook glassButton(bool prominent, bool large, bool pressed, bool enabled) {
    GlassButtonLook look;
    look.text = prominent ? Color::kivMidnight : Color::white;
    look.paddingH = large ? 17 : 13;
    look.minHeight = large ? Layout::largeButtonHeight : Layout::glassButtonHeight;
    look.radius = Layout::glassButtonRadius;
    look.fill = white(prominent ? (pressed ? 0.8 : 1.0) : (pressed ? 0.26 : 0.17));
    // A prominent button is already almost or fully white, so the light edge is switched off for
    // it.
    look.edgeOpacity = prominent ? 0 : 1;
    look.opacity = enabledOpacity(enabled);
    return look;
}

GlassSquareLook glassSquare(bool pressed, std::optional<Color> ring) {
    GlassSquareLook look;
    look.side = Layout::cornerButton;
    look.radius = Layout::cornerButtonRadius;
    look.fill = white(pressed ? 0.24 : Layout::cornerButtonFill);
    if (ring) look.ring = Paint{*ring, 1};
    return look;
}

GlassLinkLook glassLink(bool pressed, bool hovering, bool enabled) {
    GlassLinkLook look;
    look.foreground = white(pressed ? 0.7 : 1.0);
    // A disabled link is not underlined on hover, though a press still dims it: 0.7 × 0.45 leaves
    // about 0.32.
    look.underline = hovering && enabled;
    look.opacity = enabledOpacity(enabled);
    return look;
}

double shadowBlurRadius(double radius) {
    // Written as a negation so that not-a-number, for which every comparison is false, also gives
    // 0.
    if (!(radius > 0)) return 0;
    if (radius < 4) return std::ceil(radius);
    // For 59.4 the power of two below is 32, so the step is 8 and the result 64. Radii above 56
    // and up to 64 share that result, which is what keeps an animated size from needing a new blur
    // each frame.
    const double step = std::exp2(std::floor(std::log2(radius))) / 4;
    return std::ceil(radius / step) * step;
}

GlassEmblemLook glassEmblem(const AreaTheme& theme, int corners, double size) {
    GlassEmblemLook look;
    // Fewer than three corners cannot form a polygon, so lower counts become a triangle.
    look.corners = std::max(3, corners);
    look.size = size;
    look.cornerRadius = 0.16 * size;
    look.faceHeight = Layout::emblemFaceRatio * size;
    look.depth = Layout::emblemDepth * size;
    // Needs the two lines above it first. At size 330 the face is 270.6 high and the depth 14.85,
    // which makes 285.45.
    look.viewHeight = look.faceHeight + look.depth;
    look.face = {{{{theme.accent, 1}, 0}, {{theme.top, 1}, 0.55}, {{theme.bottom, 1}, 1}}};
    look.topLight = white(0.42);
    look.topLightRadius = 0.62 * size;
    look.bottomGlow = {theme.glow, 0.35};
    look.bottomGlowRadius = 0.5 * size;
    look.rimTop = white(0.7);
    look.rimBottom = white(0.12);
    look.symbolSize = 0.42 * size;
    look.symbolTop = white(1);
    look.symbolBottom = white(0.78);
    // Blur 10 and offset 6 are fixed, unlike the emblem's own shadow below, which grows with size.
    look.symbolShadow = {{theme.bottom, 0.6}, 10, 0, 6};
    look.slab = {theme.bottom, 1};
    look.shadow = {{theme.glow, 0.55}, 0.18 * size, 0, 0.08 * size};
    return look;
}

FeatureTileLook featureTile(const AreaTheme& theme, double size) {
    FeatureTileLook look;
    // A tile of 56 has u = 2, which doubles the corner radius to 14 and the symbol to 34.
    const double u = size / Layout::featureTile;
    look.size = size;
    look.unit = u;
    look.cornerRadius = Layout::featureTileRadius * u;
    look.base = theme.top;
    look.accentTop = {theme.accent, 1};
    look.accentBottom = {theme.accent, 0.62};
    look.sheen = white(0.3);
    look.shade = black(0.16);
    look.symbolSize = Layout::featureTileSymbol * u;
    look.symbolTop = white(1);
    look.symbolBottom = white(0.86);
    look.symbolShadow = {{theme.bottom, 0.35}, u, 0, u};
    // Both caps take effect at u = 3, a tile of 84, where 1.5 × 3 is 4.5; the symbol's shadow has
    // no cap and keeps growing.
    look.shadow = {black(0.22), std::min(1.5 * u, 4.5), 0, std::min(u, 3.0)};
    return look;
}

ScanOrbLook scanOrb(const AreaTheme& theme, bool floating, bool enabled) {
    ScanOrbLook look;
    look.disc = {{{{theme.top, 1}, 0}, {{theme.top, 1}, 0.35}, {{theme.accent, 1}, 1}}};
    // A disabled orb keeps the placement's blur and offset; only the glow's opacity goes.
    look.glow = floating ? Shadow{{theme.glow, 0.4}, 24, 0, 0} : Shadow{{theme.glow, 0.7}, 22, 0, 6};
    // Must follow the choice of glow, which would overwrite the zero.
    if (!enabled) look.glow.color.opacity = 0;
    look.opacity = enabledOpacity(enabled);
    return look;
}

OrbRingLook orbRing(const FloatingOrb::Ring& ring) {
    OrbRingLook look;
    // A ring that is neither a fraction nor turning falls through both tests and keeps the
    // defaults: no track and no arc.
    if (auto f = std::get_if<FloatingOrb::Fraction>(&ring)) {
        look.track = true;
        look.arc = orbProgressEnd(f->value);
    } else if (std::holds_alternative<FloatingOrb::Turning>(ring)) {
        look.track = true;
        look.arc = orbTurningLength;
        look.turning = true;
    }
    return look;
}

double orbProgressEnd(double fraction) {
    // Handled apart so that the result does not hang on the argument order below: std::min(1.0,
    // fraction) would turn not-a-number into a full circle.
    if (std::isnan(fraction)) return 0.02;
    return std::max(0.02, std::min(fraction, 1.0));
}

OrbPlaceholderLook orbPlaceholder(const AreaTheme& theme, double centreInset, bool enabled) {
    OrbPlaceholderLook look;
    // Reaches from the bottom up to the orb's top edge: a centre inset of 72 plus half of 96 gives
    // 120.
    look.height = centreInset + Layout::orbSize / 2;
    look.glowCentreAboveBottom = centreInset;
    look.glow = {theme.glow, enabled ? 0.3 : 0.1};
    return look;
}

GlassFieldLook glassField(bool focused) {
    GlassFieldLook look;
    look.fill = {Color::white, focused ? 0.14 : 0.09};
    look.border = {Color::white, focused ? 0.55 : 0.18};
    look.borderWidth = focused ? 1.5 : 1;
    return look;
}

GlassTabChipLook glassTabChip(bool selected) {
    GlassTabChipLook look;
    look.text = selected ? Paint{Color::kivMidnight, 1} : Paint{Color::white, 0.82};
    // An unselected chip keeps white at opacity 0, so selecting it changes only the opacity, not
    // the colour.
    look.fill = {Color::white, selected ? 1.0 : 0.0};
    return look;
}

}  // namespace kiv::looks
