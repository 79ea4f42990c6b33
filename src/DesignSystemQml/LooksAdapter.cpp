/*
 * Hands the design system's plain C++ look values to QML as colours, fonts, variants and
 * string-keyed maps. A typical method turns its int and bool arguments into enums, asks the
 * function of the same name in `looks` for the look, and copies the fields into a map; no result
 * is kept between calls. The small converters at the top and the two palette functions hold the
 * rules that the methods share. The map keys are a contract with QML: a misspelt key still
 * compiles and reads there as undefined.
 */
#include "DesignSystemQml/LooksAdapter.h"

#include <QVariantList>

#include <cmath>

#include "DesignSystem/RoundedPolygon.h"
#include "PlatformKit/RelativeDateFormatter.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystemQml/DesignSystemQml.h"

namespace kiv::qml {

namespace {
// QML hands enums over as ints. A number other than immersive's becomes standard, so a stray value
// never turns into a Surface without a name.
Surface surfaceOf(int s) { return s == static_cast<int>(Surface::immersive) ? Surface::immersive : Surface::standard; }
Appearance appearanceOf(bool dark) { return dark ? Appearance::dark : Appearance::light; }
// The length is passed along because a string_view need not end in a null byte.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// QML animations take whole milliseconds, so the seconds are scaled and rounded to the nearest:
// 0.25 becomes 250, and 0.1234 becomes 123.
QVariantMap motionMap(const Motion& m) {
    // QML's BezierSpline takes the two control points and the end point (1, 1).
    return {{"duration", qRound(m.seconds * 1000)},
            {"curve", QVariantList{m.curve[0], m.curve[1], m.curve[2], m.curve[3], 1.0, 1.0}}};
}

QVariantMap shadowMap(const looks::Shadow& s) {
    return {{"color", toQColor(s.color)}, {"radius", s.radius}, {"offsetX", s.offsetX}, {"offsetY", s.offsetY}};
}

// N is deduced from the array, so looks with different numbers of stops share this one function.
// The stops keep their order, and each becomes a map with `color` and `position`.
template <size_t N>
QVariantList stops(const std::array<looks::GradientStop, N>& list) {
    QVariantList out;
    for (const auto& s : list) out.append(QVariantMap{{"color", toQColor(s.paint)}, {"position", s.location}});
    return out;
}
}  // namespace

QColor toQColor(const Paint& p) {
    Color c = p.color;
    c.opacity *= p.opacity;
    return toQColor(c);
}

// The same colour with alpha 0, for the far end of a fade. Keeping the red, green and blue
// matters: Qt's own transparent is black with alpha 0, and blending the channels towards it
// without premultiplying would darken the middle of the fade.
QColor clearOf(const Paint& p) { return toQColor(Paint{p.color, 0}); }

// Builds the palette for the given appearance, whatever the desktop itself is using, since `c`
// resolves the dynamic colours against `a`. Setting a role without naming a group fills the
// active, inactive and disabled groups alike, so a disabled control gets no dimmer text from this
// palette.
QPalette systemPalette(Appearance a) {
    auto c = [a](const DynamicColor& d) { return toQColor(d.resolved(a)); };
    const bool dark = a == Appearance::dark;
    QPalette p;
    p.setColor(QPalette::Window, c(SystemColor::windowBackground));
    p.setColor(QPalette::WindowText, c(SystemColor::label));
    p.setColor(QPalette::Base, c(SystemColor::controlBackground));
    p.setColor(QPalette::AlternateBase, dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xF4, 0xF5, 0xF5));
    p.setColor(QPalette::Text, c(SystemColor::label));
    p.setColor(QPalette::PlaceholderText, c(SystemColor::secondaryLabel));
    p.setColor(QPalette::Button, dark ? QColor(0x50, 0x50, 0x50) : QColor(Qt::white));
    p.setColor(QPalette::ButtonText, c(SystemColor::label));
    p.setColor(QPalette::BrightText, Qt::white);
    // The accent is a fixed colour and is not resolved by appearance, so highlights and links look
    // the same in light and dark, and white serves as the highlighted text in both.
    p.setColor(QPalette::Highlight, toQColor(Color::kivBlue));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, toQColor(Color::kivBlue));
    // From Light through Midlight and Mid to Dark the shades only get darker, in both appearances:
    // 5A, 46, 3A, 1A when dark and white, E3, BF, A0 when light. Styles that draw bevels count on
    // that order, so change the four together.
    p.setColor(QPalette::Light, dark ? QColor(0x5A, 0x5A, 0x5A) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, dark ? QColor(0x46, 0x46, 0x46) : QColor(0xE3, 0xE3, 0xE3));
    p.setColor(QPalette::Mid, dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xBF, 0xBF, 0xBF));
    p.setColor(QPalette::Dark, dark ? QColor(0x1A, 0x1A, 0x1A) : QColor(0xA0, 0xA0, 0xA0));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::ToolTipBase, dark ? QColor(0x3C, 0x3C, 0x3C) : QColor(0xF7, 0xF7, 0xF7));
    p.setColor(QPalette::ToolTipText, c(SystemColor::label));
    return p;
}

// Copies the palette of `systemPalette` role by role into the palette object of a Qt Quick item or
// window. The values are written once, so the call has to be repeated when the appearance changes.
void applyPalette(QObject* owner, Appearance a) {
    // Qt Quick's palette type is private; its colour roles are ordinary properties of the object
    // that `palette` returns.
    auto* palette = owner ? owner->property("palette").value<QObject*>() : nullptr;
    // A null owner, or one without a `palette` property that holds an object, ends here with
    // nothing changed.
    if (!palette) return;
    const QPalette p = systemPalette(a);
    // The names must match the properties of Qt Quick's palette exactly. `setProperty` with an
    // unknown name makes a new dynamic property instead of failing, and the colour would then
    // silently have no effect.
    const std::pair<const char*, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"placeholderText", QPalette::PlaceholderText},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"brightText", QPalette::BrightText},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"link", QPalette::Link},
        {"light", QPalette::Light},
        {"midlight", QPalette::Midlight},
        {"mid", QPalette::Mid},
        {"dark", QPalette::Dark},
        {"shadow", QPalette::Shadow},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
    };
    // Reading the active group is enough, because `systemPalette` gives the three groups the same
    // colours.
    for (const auto& [name, role] : roles) palette->setProperty(name, p.color(QPalette::Active, role));
}

QFont Looks::bodyFont() const { return toQFont(looks::bodyFont); }

QVariantMap Looks::pressMotion() const { return motionMap(motion::press); }
QVariantMap Looks::tabMotion() const { return motionMap(motion::tabSelection); }
QVariantMap Looks::barsMotion() const { return motionMap(motion::bars); }

// The opacities are folded into the alpha of white, so QML sets a colour and needs no separate
// opacity for the symbol or the subtitle. The fonts carry their kerning with them in the same way.
QVariantMap Looks::heroHeader() const {
    const auto& h = looks::heroHeader;
    return {{"spacing", h.spacing},
            {"symbolSize", h.symbolSize},
            {"symbolColor", toQColor(Paint{Color::white, h.symbolOpacity})},
            {"titleFont", toQFont(h.title.font, h.title.kerning)},
            {"subtitleFont", toQFont(h.subtitle.font, h.subtitle.kerning)},
            {"subtitleColor", toQColor(Paint{Color::white, h.subtitleOpacity})},
            {"subtitleLineSpacing", h.subtitleLineSpacing},
            {"subtitleMaxWidth", h.subtitleMaxWidth}};
}

QVariantMap Looks::flowTopBar() const {
    const auto& b = looks::flowTopBar;
    return {{"height", b.height},
            {"titleFont", toQFont(b.titleFont)},
            {"titleColor", toQColor(b.title)},
            {"titleTop", b.titleTop},
            {"titleHeight", b.titleHeight},
            {"buttonLeading", b.buttonLeading},
            {"buttonTop", b.buttonTop},
            {"buttonSymbol", text(b.buttonSymbol)},
            {"buttonSymbolSize", b.buttonSymbolSize},
            {"buttonLabelSpacing", b.buttonLabelSpacing}};
}

QVariantMap Looks::glassEdge() const {
    const auto& e = looks::glassEdge;
    return {{"top", toQColor(e.top)}, {"bottom", toQColor(e.bottom)}, {"width", e.width}};
}

// Both colours arrive with any opacity already in their alpha. The surface and the appearance are
// separate inputs, so a binding has to pass both to follow a change of either.
QVariantMap Looks::cardFill(int surface, bool dark) const {
    auto look = looks::cardFill(surfaceOf(surface), appearanceOf(dark));
    return {{"fill", toQColor(look.fill)}, {"border", toQColor(look.border)}, {"borderWidth", look.borderWidth}};
}

// A look without a background gives an invalid QVariant, which QML reads as undefined. The caller
// has to test for that before using the result as a colour.
QVariant Looks::screenBackground(int surface, bool dark) const {
    auto c = looks::screenBackground(surfaceOf(surface), appearanceOf(dark));
    return c ? QVariant(toQColor(*c)) : QVariant();
}

// Undefined when the look names no colour, as with `screenBackground`.
QVariant Looks::listSurface(int surface, bool dark) const {
    auto c = looks::listSurface(surfaceOf(surface), appearanceOf(dark));
    return c ? QVariant(toQColor(*c)) : QVariant();
}

// `hairline` is undefined when the bar has none, but `hairlineHeight` is filled in either way. QML
// should therefore decide by the colour, not by the height, whether to draw the line.
QVariantMap Looks::barBackground(int surface, bool dark) const {
    auto look = looks::barBackground(surfaceOf(surface), appearanceOf(dark));
    return {{"fill", toQColor(look.fill)},
            {"hairline", look.topHairline ? QVariant(toQColor(*look.topHairline)) : QVariant()},
            {"hairlineHeight", look.hairlineHeight}};
}

// The fill is either one solid colour or a gradient, and QML gets the same two keys for both, so a
// single gradient item can draw either kind.
QVariantMap Looks::primaryButton(bool pressed, bool enabled, int surface, const AreaThemeValue& theme) const {
    auto look = looks::primaryButton(pressed, enabled, surfaceOf(surface), theme.theme());
    QColor start, end;
    // A solid fill uses its colour at both ends, which makes a gradient with no visible change.
    if (auto solid = std::get_if<Color>(&look.fill)) {
        start = end = toQColor(*solid);
    } else {
        // Only the first two colours are handed over, so a gradient with a third would lose it
        // here. `std::get` throws when the fill is neither kind, so a further alternative in the
        // variant needs its own branch first.
        const auto& g = std::get<LinearGradient>(look.fill);
        start = toQColor(g.colors[0]);
        end = toQColor(g.colors[1]);
    }
    return {{"fillStart", start},
            {"fillEnd", end},
            {"fillOpacity", look.fillOpacity},
            {"border", toQColor(look.border)},
            {"borderWidth", look.borderWidth},
            {"label", toQColor(look.label)},
            {"font", toQFont(look.font)},
            {"paddingH", look.paddingH},
            {"paddingV", look.paddingV},
            {"minHeight", look.minHeight}};
}

bool Looks::heroStackDrawsBackground(int surface) const { return looks::heroStackDrawsBackground(surfaceOf(surface)); }

// Undefined and null both leave `given` empty, whereas "" is passed on as a title that is present
// but blank. `looks::flowTopBarTitle` can thus tell a missing title from an empty one, and gets
// the area in either case.
QString Looks::flowTopBarTitle(const QVariant& title, int area) const {
    std::optional<std::string> given;
    if (title.isValid() && !title.isNull()) given = title.toString().toStdString();
    return QString::fromStdString(looks::flowTopBarTitle(given, areaOf(area)));
}

// The states go in as three separate flags and one finished look comes out, so which of them wins
// when several hold is settled in `looks::quietGlassButton` and not in QML.
QVariantMap Looks::quietGlassButton(bool pressed, bool hovering, bool enabled) const {
    auto look = looks::quietGlassButton(pressed, hovering, enabled);
    return {{"font", toQFont(look.font)},   {"label", toQColor(look.label)}, {"paddingH", look.paddingH},
            {"minHeight", look.minHeight},  {"radius", look.radius},         {"fill", toQColor(look.fill)},
            {"opacity", look.opacity}};
}

QVariantMap Looks::resultTileBackground(bool highlighted) const {
    auto look = looks::resultTileBackground(highlighted);
    return {{"radius", look.radius},
            {"fill", toQColor(look.fill)},
            {"border", toQColor(look.border)},
            {"borderWidth", look.borderWidth}};
}

QVariantMap Looks::lightButtonFace(bool pressed) const {
    auto look = looks::lightButtonFace(pressed);
    return {{"font", toQFont(look.font)},  {"text", toQColor(look.text)}, {"paddingH", look.paddingH},
            {"minHeight", look.minHeight}, {"radius", look.radius},       {"fill", toQColor(look.fill)}};
}

// The face is a nested map built by `lightButtonFace` from `pressed` alone, so a face drawn
// without the button looks the same as one inside it. `enabled` shows only through the opacity
// beside it.
QVariantMap Looks::lightButton(bool pressed, bool enabled) const {
    auto look = looks::lightButton(pressed, enabled);
    return {{"face", lightButtonFace(pressed)}, {"opacity", look.opacity}};
}

QVariantMap Looks::panelButton(bool pressed, bool enabled) const {
    auto look = looks::panelButton(pressed, enabled);
    return {{"font", toQFont(look.font)},  {"label", toQColor(look.label)}, {"paddingH", look.paddingH},
            {"minWidth", look.minWidth},   {"minHeight", look.minHeight},   {"radius", look.radius},
            {"fill", toQColor(look.fill)}};
}

QVariantMap Looks::panelLink(bool pressed) const {
    auto look = looks::panelLink(pressed);
    return {{"font", toQFont(look.font)}, {"label", toQColor(look.label)}};
}

// `state` is compared with the values for on and mixed, and any other number counts as off. An
// unknown state is thus never shown as checked.
QVariantMap Looks::panelCheckbox(int state, bool locked) const {
    auto s = state == static_cast<int>(looks::PanelCheckboxState::on)      ? looks::PanelCheckboxState::on
             : state == static_cast<int>(looks::PanelCheckboxState::mixed) ? looks::PanelCheckboxState::mixed
                                                                    : looks::PanelCheckboxState::off;
    auto look = looks::panelCheckbox(s, locked);
    // A missing fill or border becomes a transparent colour, so QML can bind both without a test.
    // The width also drops to 0 when there is no border: a look with a width of 1 but no border
    // colour yields 0, and no invisible edge takes up room.
    return {{"box", look.box},
            {"radius", look.radius},
            {"fill", look.fill ? toQColor(*look.fill) : QColor(Qt::transparent)},
            {"border", look.border ? toQColor(*look.border) : QColor(Qt::transparent)},
            {"borderWidth", look.border ? look.borderWidth : 0.0},
            {"symbol", text(look.symbol)},
            {"symbolSize", look.symbolSize},
            {"symbolColor", toQColor(look.symbolColor)}};
}

// `prominent` and `large` choose the variant, `pressed` and `enabled` its state. `edgeOpacity` is
// kept apart from `opacity`, as the edge has a strength of its own besides that of the button.
QVariantMap Looks::glassButton(bool prominent, bool large, bool pressed, bool enabled) const {
    auto look = looks::glassButton(prominent, large, pressed, enabled);
    return {{"font", toQFont(look.font)},  {"text", toQColor(look.text)}, {"paddingH", look.paddingH},
            {"minHeight", look.minHeight}, {"radius", look.radius},       {"fill", toQColor(look.fill)},
            {"edgeOpacity", look.edgeOpacity}, {"opacity", look.opacity}};
}

// `ring` is a colour, or undefined or null for a square without one. The same holds on the way
// out: the returned `ring` is undefined when the look has none, though `ringWidth` is there
// regardless.
QVariantMap Looks::glassSquare(bool pressed, const QVariant& ring) const {
    std::optional<Color> ringColor;
    if (ring.isValid() && !ring.isNull()) {
        // A colour held in another model, such as hue and saturation, is brought to RGB once
        // before its channels are read. They are then fractions, so an 8-bit 255 becomes 1.0.
        QColor c = ring.value<QColor>().toRgb();
        // A value that cannot be read as a colour gives an invalid QColor and is treated as no
        // ring, not as black.
        if (c.isValid()) ringColor = Color{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
    }
    auto look = looks::glassSquare(pressed, ringColor);
    return {{"foreground", toQColor(look.foreground)},
            {"side", look.side},
            {"radius", look.radius},
            {"fill", toQColor(look.fill)},
            {"ring", look.ring ? QVariant(toQColor(*look.ring)) : QVariant()},
            {"ringWidth", look.ringWidth}};
}

QVariantMap Looks::glassLink(bool pressed, bool hovering, bool enabled) const {
    auto look = looks::glassLink(pressed, hovering, enabled);
    return {{"foreground", toQColor(look.foreground)}, {"underline", look.underline}, {"opacity", look.opacity}};
}

QString Looks::filledSymbol(const QString& name) const {
    return QString::fromStdString(symbols::filledVariant(name.toStdString()));
}

QVariantMap Looks::featureRow() const {
    const auto& r = looks::featureRow;
    return {{"tile", r.tile},
            {"spacing", r.spacing},
            {"titleFont", toQFont(r.titleFont)},
            {"titleColor", toQColor(r.title)},
            {"chevron", text(r.chevron)},
            {"chevronSize", r.chevronSize},
            {"chevronColor", toQColor(r.chevronColor)},
            {"chevronLeading", r.chevronLeading}};
}

QVariantMap Looks::orbProgressMotion() const { return motionMap(motion::orbProgress); }
QVariantMap Looks::orbTurnMotion() const { return motionMap(motion::orbTurn); }

// Turns the outline into a start point and a flat list of elements that QML can map to its lines
// and arcs. A move to (0, 0), lines to (10, 0) and (10, 10) and a close give startX 0, startY 0
// and three line elements, ending at (10, 0), (10, 10) and (0, 0).
QVariantMap Looks::roundedPolygon(int corners, double cornerRadius, bool fillsRect, double x, double y, double width,
                                  double height) const {
    const Path outline = RoundedPolygon(corners, cornerRadius, fillsRect).path({x, y, width, height});
    QVariantMap out;
    QVariantList elements;
    // Where the outline began, remembered because the closing segment has to lead back there.
    Point start;
    // A line carries the arc keys too, with radii of 0, so that QML reads the same fields from
    // each element whatever its kind.
    auto line = [&](Point p) {
        elements.append(QVariantMap{{"arc", false}, {"x", p.x}, {"y", p.y}, {"radiusX", 0.0}, {"radiusY", 0.0}, {"clockwise", true}});
    };
    for (const auto& segment : outline.segments) {
        // A move sets the start and adds no element, so the result can describe one outline only:
        // a second move would overwrite the start of the first.
        if (auto m = std::get_if<path::Move>(&segment)) {
            start = m->to;
            out["startX"] = start.x;
            out["startY"] = start.y;
        } else if (auto l = std::get_if<path::Line>(&segment)) {
            line(l->to);
        } else if (auto a = std::get_if<path::Arc>(&segment)) {
            // A tangent arc turns by less than half a circle: never the large arc.
            const Point end = a->end();
            // QML's arc is given by its end point, radii and direction, so the sweep survives only
            // as its sign. A sweep of -1 runs counter-clockwise, and one of 0 counts as clockwise.
            elements.append(QVariantMap{{"arc", true}, {"x", end.x}, {"y", end.y}, {"radiusX", a->radiusX},
                                        {"radiusY", a->radiusY}, {"clockwise", a->sweep >= 0}});
        } else {
            // A segment that is none of the three kinds above is taken as the close and drawn as a
            // line to the start. A new kind of segment therefore needs its own branch before this
            // one.
            line(start);
        }
    }
    // Set even when the outline has no segments: the list is then empty, and startX and startY are
    // missing.
    out["elements"] = elements;
    return out;
}

// The top light and the bottom glow each come as a centre, a radius and two colours, the second
// being the clear twin from `clearOf` where the fade ends. The centres are QPointF values, so QML
// reads their x and y directly, and the two shadows are nested maps.
QVariantMap Looks::glassEmblem(const AreaThemeValue& theme, int corners, double size) const {
    auto look = looks::glassEmblem(theme.theme(), corners, size);
    return {{"corners", look.corners},
            {"size", look.size},
            {"cornerRadius", look.cornerRadius},
            {"faceHeight", look.faceHeight},
            {"depth", look.depth},
            {"viewHeight", look.viewHeight},
            {"face", stops(look.face)},
            {"topLightCenter", QPointF(look.topLightCenter.x, look.topLightCenter.y)},
            {"topLight", toQColor(look.topLight)},
            {"topLightClear", clearOf(look.topLight)},
            {"topLightRadius", look.topLightRadius},
            {"bottomGlowCenter", QPointF(look.bottomGlowCenter.x, look.bottomGlowCenter.y)},
            {"bottomGlow", toQColor(look.bottomGlow)},
            {"bottomGlowClear", clearOf(look.bottomGlow)},
            {"bottomGlowRadius", look.bottomGlowRadius},
            {"rimWidth", look.rimWidth},
            {"rimMiterLimit", look.rimMiterLimit},
            {"rimTop", toQColor(look.rimTop)},
            {"rimBottom", toQColor(look.rimBottom)},
            {"symbolSize", look.symbolSize},
            {"symbolTop", toQColor(look.symbolTop)},
            {"symbolBottom", toQColor(look.symbolBottom)},
            {"symbolShadow", shadowMap(look.symbolShadow)},
            {"slab", toQColor(look.slab)},
            {"slabBlur", look.slabBlur},
            {"shadow", shadowMap(look.shadow)}};
}

// The sheen and the shade are each paired with a clear twin, so QML can fade them out without
// working out a colour itself. Sizes are returned ready for the `size` asked for, so QML must not
// scale them again.
QVariantMap Looks::featureTile(const AreaThemeValue& theme, double size) const {
    auto look = looks::featureTile(theme.theme(), size);
    return {{"size", look.size},
            {"unit", look.unit},
            {"cornerRadius", look.cornerRadius},
            {"base", toQColor(look.base)},
            {"accentTop", toQColor(look.accentTop)},
            {"accentBottom", toQColor(look.accentBottom)},
            {"sheen", toQColor(look.sheen)},
            {"sheenClear", clearOf(look.sheen)},
            {"shade", toQColor(look.shade)},
            {"shadeClear", clearOf(look.shade)},
            {"symbolSize", look.symbolSize},
            {"symbolTop", toQColor(look.symbolTop)},
            {"symbolBottom", toQColor(look.symbolBottom)},
            {"symbolShadow", shadowMap(look.symbolShadow)},
            {"shadow", shadowMap(look.shadow)}};
}

// The smallest title size is derived from the font made here, rounded up: 15 pixels at a scale of
// 0.7 is 10.5 and gives 11, where cutting off would give 10. This needs `toQFont` to set a pixel
// size, since `pixelSize()` is -1 for a font sized in points.
QVariantMap Looks::scanOrb(const AreaThemeValue& theme, bool floating, bool enabled) const {
    auto look = looks::scanOrb(theme.theme(), floating, enabled);
    QFont title = toQFont(look.titleFont);
    return {{"size", look.size},
            {"ringSide", look.ringSide},
            {"titleFont", title},
            {"titleColor", toQColor(look.title)},
            // Text shrinks only to whole pixel sizes: never below the smallest scale.
            {"titleMinimumPixelSize", static_cast<int>(std::ceil(title.pixelSize() * look.titleMinimumScale))},
            {"titlePadding", look.titlePadding},
            {"disc", stops(look.disc)},
            {"sheen", toQColor(look.sheen)},
            {"sheenClear", clearOf(look.sheen)},
            {"shade", toQColor(look.shade)},
            {"shadeClear", clearOf(look.shade)},
            {"rimWidth", look.rimWidth},
            {"rimTop", toQColor(look.rimTop)},
            {"rimBottom", toQColor(look.rimBottom)},
            {"glow", shadowMap(look.glow)},
            {"opacity", look.opacity}};
}

// A ring without an arc reports 0, so QML can bind the number directly. An absent arc and one of
// length 0 look alike there, and `turning` is handed over separately.
QVariantMap Looks::orbRing(const OrbRingValue& ring) const {
    auto look = looks::orbRing(ring.ring());
    return {{"track", look.track},
            {"trackColor", toQColor(look.trackColor)},
            {"lineWidth", look.lineWidth},
            {"radius", look.radius},
            {"arc", look.arc.value_or(0)},
            {"turning", look.turning},
            {"arcColor", toQColor(look.arcColor)}};
}

// `centreInset` goes into the look together with the theme, and the glow's place comes back
// measured up from the bottom edge, so QML has to anchor it there and not at the top.
QVariantMap Looks::orbPlaceholder(const AreaThemeValue& theme, double centreInset, bool enabled) const {
    auto look = looks::orbPlaceholder(theme.theme(), centreInset, enabled);
    return {{"width", look.width},
            {"height", look.height},
            {"glowDiameter", look.glowDiameter},
            {"glowCentreAboveBottom", look.glowCentreAboveBottom},
            {"glow", toQColor(look.glow)},
            {"glowClear", clearOf(look.glow)}};
}

QVariantMap Looks::card() const { return {{"padding", looks::card.padding}, {"radius", looks::card.radius}}; }

QVariantMap Looks::glassTabs() const {
    const auto& t = looks::glassTabs;
    return {{"spacing", t.spacing},
            {"padding", t.padding},
            {"fill", toQColor(t.fill)},
            {"border", toQColor(t.border)},
            {"borderWidth", t.borderWidth}};
}

// As in `panelCheckbox`, a number that is neither on nor mixed means off. The spoken value is
// translated at each call. `tr` reads up to a null byte, so the look's view has to cover a whole
// string literal, and lupdate cannot find the text here because it sees no literal.
QVariantMap Looks::triStateCheckbox(int state) const {
    auto s = state == static_cast<int>(TriStateCheckboxState::on)      ? TriStateCheckboxState::on
             : state == static_cast<int>(TriStateCheckboxState::mixed) ? TriStateCheckboxState::mixed
                                                                      : TriStateCheckboxState::off;
    auto look = looks::triStateCheckbox(s);
    return {{"symbol", text(look.symbol)},
            {"symbolSize", look.symbolSize},
            {"frame", look.frame},
            {"tintActive", look.tintActive},
            {"spokenValue", tr(look.spokenValue.data())}};
}

QColor Looks::rowTint(bool active, bool prominentRow, int surface, const AreaThemeValue& theme, bool dark) const {
    return toQColor(looks::rowTint(active, prominentRow, surfaceOf(surface), theme.theme(), appearanceOf(dark)));
}

QVariantMap Looks::usageBar(bool dark) const {
    auto look = looks::usageBar(appearanceOf(dark));
    return {{"height", look.height}, {"track", toQColor(look.track)}, {"minimumFill", look.minimumFill}};
}

// The number enters at %1, so a translation may place it before or after its word. Turning the
// fraction into a percentage is left to `looks::usageBarPercent`.
QString Looks::usageBarValue(double fraction) const {
    return tr("%1 percent").arg(QString::number(looks::usageBarPercent(fraction)));
}

// A number other than that of full disk access is taken as the administrator requirement, so an
// unknown one still yields a complete notice. `buttonTitle` is filled in even when `showsButton`
// is false, so QML has to go by the flag. The rules for translated texts are those of
// `triStateCheckbox`.
QVariantMap Looks::lockNotice(int requirement, bool hasAction) const {
    auto r = requirement == static_cast<int>(Requirement::fullDiskAccess) ? Requirement::fullDiskAccess
                                                                          : Requirement::administrator;
    auto look = looks::lockNotice(r, hasAction);
    return {{"spacing", look.spacing},
            {"minimumGap", look.minimumGap},
            {"padding", look.padding},
            {"radius", look.radius},
            {"fill", toQColor(look.fill)},
            {"symbol", text(look.symbol)},
            {"symbolSize", look.symbolSize},
            {"symbolColor", toQColor(look.symbolColor)},
            {"font", toQFont(look.font)},
            {"message", tr(look.message.data())},
            {"showsButton", look.showsButton},
            {"buttonTitle", tr(look.buttonTitle.data())}};
}

// Both times are passed as seconds since the epoch, so their time zones do not matter. Dividing by
// 1000.0 keeps the fraction: 1500 ms is 1.5 s.
QString Looks::relativeText(const QDateTime& date, const QVariant& now) const {
    const Date at = dateFromSeconds(date.toMSecsSinceEpoch() / 1000.0);
    // Without `now` the clock is read at the call, and a QML binding then keeps its text until
    // something else makes it run again. Passing a property that ticks as `now` keeps the phrase
    // current.
    const QDateTime reference = now.isValid() && !now.isNull() ? now.toDateTime() : QDateTime::currentDateTime();
    const std::string phrase =
        kiv::relativeText(at, dateFromSeconds(reference.toMSecsSinceEpoch() / 1000.0), platform::currentLocaleIdentifier());
    // The fixed "just now" is not looked up; the formatter's words are the locale's already.
    return QString::fromStdString(phrase);
}

QVariantMap Looks::glassField(bool focused) const {
    auto look = looks::glassField(focused);
    return {{"font", toQFont(look.font)},
            {"text", toQColor(look.text)},
            {"placeholder", toQColor(look.placeholder)},
            {"paddingH", look.paddingH},
            {"height", look.height},
            {"radius", look.radius},
            {"fill", toQColor(look.fill)},
            {"border", toQColor(look.border)},
            {"borderWidth", look.borderWidth}};
}

QVariantMap Looks::glassTabChip(bool selected) const {
    auto look = looks::glassTabChip(selected);
    return {{"font", toQFont(look.font)},
            {"text", toQColor(look.text)},
            {"fill", toQColor(look.fill)},
            {"paddingH", look.paddingH},
            {"height", look.height}};
}

bool Looks::glassTabsUseGlass(int surface) const { return looks::glassTabsUseGlass(surfaceOf(surface)); }

// `inset` and `showsBar` depend on the surface and on `compact`, but `watchesCompact` on the
// surface alone. It therefore stays the same while `compact` flips, and QML can use it to decide
// whether to follow that value at all.
QVariantMap Looks::tabbedArea(int surface, bool compact) const {
    const Surface s = surfaceOf(surface);
    return {{"inset", tabbedArea::contentInset(s, compact)},
            {"showsBar", tabbedArea::showsBar(s, compact)},
            {"watchesCompact", tabbedArea::watchesCompact(s)}};
}

// Undefined when there is no motion to play, so QML has to test the result before it reads
// `duration` or `curve`.
QVariant Looks::compactMotion(bool reduceMotion) const {
    auto m = tabbedArea::compactMotion(reduceMotion);
    return m ? QVariant(motionMap(*m)) : QVariant();
}

// The metrics follow the window's size and the area's number of corners, which is returned too so
// that the emblem is drawn with the count it was measured for. Fonts, spacings and the subtitle's
// opacity do not vary with the size. The title's minimum is rounded up as in `scanOrb`: 41 pixels
// at a scale of 0.55 is 22.55 and gives 23.
QVariantMap Looks::heroLayout(double width, double height, int area, bool hasFloatingOrb) const {
    auto m = heroLayout::metrics(width, height, heroLayout::corners(areaOf(area)), hasFloatingOrb);
    QFont title = toQFont(heroTitleStyle().font, heroTitleStyle().kerning);
    return {{"half", m.half},
            {"corners", heroLayout::corners(areaOf(area))},
            {"emblemCap", m.emblemCap},
            {"emblemSize", m.emblemSize},
            {"emblemFrameWidth", m.emblemFrameWidth},
            {"textMaxWidth", m.textMaxWidth},
            {"textLeading", m.textLeading},
            {"textRaise", m.textRaise},
            {"rowBottomPadding", m.rowBottomPadding},
            {"orbBottomPadding", m.orbBottomPadding},
            {"titleFont", title},
            {"titleMinimumPixelSize", static_cast<int>(std::ceil(title.pixelSize() * heroLayout::titleMinimumScale))},
            {"subtitleFont", toQFont(heroSubtitleStyle().font, heroSubtitleStyle().kerning)},
            {"subtitleColor", toQColor(Paint{Color::white, heroLayout::subtitleOpacity})},
            {"subtitleLineSpacing", Layout::heroSubtitleLineSpacing},
            {"titleToSubtitle", Layout::heroTitleToSubtitle},
            {"subtitleToAccessory", Layout::heroSubtitleToFeatures}};
}

}  // namespace kiv::qml
