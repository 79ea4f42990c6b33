/*
 * Publishes the design tokens to QML. The property maps fill themselves on construction from the
 * plain core's tables, turning entries into Qt types under their token names. After that only the
 * dynamic colours change: when AppearanceState reports a change, ColorTokens resolves them again
 * and TokenCatalog announces its colour list. The catalog's lists are built anew at each call.
 */
#include "DesignSystemQml/Tokens.h"

#include <QPointF>
#include <QSizeF>
#include <QVariantMap>

#include "DesignSystem/Layout.h"
#include "DesignSystemQml/AppearanceState.h"
#include "DesignSystemQml/DesignSystemQml.h"

namespace kiv::qml {

namespace {
// The size is passed along because a string_view need not end in a null character.
QString key(std::string_view name) { return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())); }

Color fromQColor(const QColor& c) {
    // Brings colours held in another model, such as HSV, to RGB before the channels are read.
    QColor s = c.toRgb();
    return {s.redF(), s.greenF(), s.blueF(), s.alphaF()};
}

QString weightName(FontWeight w) {
    switch (w) {
        case FontWeight::light: return QStringLiteral("light");
        case FontWeight::regular: return QStringLiteral("regular");
        case FontWeight::medium: return QStringLiteral("medium");
        case FontWeight::semibold: return QStringLiteral("semibold");
    }
    // Reached only by a value outside the named weights. With no default case, compilers can warn
    // when a weight is added but not handled.
    return {};
}
}  // namespace

// Passing this to the base makes the map use the subclass's meta-object, so QML can call hex and
// mixed beside the tokens.
ColorTokens::ColorTokens(QObject* parent) : QQmlPropertyMap(this, parent) {
    for (const auto& c : fixedColorTokens) insert(key(c.name), toQColor(c.color));
    // The signal reports later changes only, so the first values have to be filled in here.
    resolveDynamic();
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &ColorTokens::resolveDynamic);
}

void ColorTokens::resolveDynamic() {
    Appearance a = AppearanceState::shared().appearance();
    // Inserting under an existing key replaces its value, and QML bindings on that token follow.
    for (const auto& c : dynamicColorTokens) insert(key(c.name), toQColor(c.resolved(a)));
}

QColor ColorTokens::hex(double hex, double opacity) const {
    // QML numbers arrive as doubles: 0x3366CC comes in as 3368652. Going through 64 bits first
    // lets the mask drop higher bits, so 0x1003366CC also gives 0x003366CC.
    auto bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hex) & 0xFFFFFFFFu);
    return toQColor(Color(bits, opacity));
}

QColor ColorTokens::mixed(const QColor& a, const QColor& b, double by) const {
    // Mixes in the plain core's Color, so QML gets the same result as C++ code.
    return toQColor(fromQColor(a).mixed(fromQColor(b), by));
}

PanelPaletteTokens::PanelPaletteTokens(QObject* parent) : QQmlPropertyMap(this, parent) {
    for (const auto& c : panelPaletteTokens) insert(key(c.name), toQColor(c.color));
}

SpacingTokens::SpacingTokens(QObject* parent) : QQmlPropertyMap(this, parent) {
    for (const auto& s : spacingTokens) insert(key(s.name), s.value);
}

LayoutTokens::LayoutTokens(QObject* parent) : QQmlPropertyMap(this, parent) {
    for (const auto& m : layoutMetrics()) {
        QVariant v;
        // At most one of these three tests matches. A further kind of metric would need its own
        // line, or its key would be inserted with an invalid value.
        if (auto d = std::get_if<double>(&m.value)) v = *d;
        if (auto s = std::get_if<Size>(&m.value)) v = QSizeF(s->width, s->height);
        if (auto h = std::get_if<HairlineStops>(&m.value))
            v = QVariantMap{{"top", h->top}, {"peak", h->peak}, {"bottom", h->bottom}};
        insert(key(m.name), v);
    }
}

TrackingTokens::TrackingTokens(QObject* parent) : QQmlPropertyMap(this, parent) {
    for (const auto& t : trackingTokens) insert(key(t.name), t.value);
}

FontTokens::FontTokens(QObject* parent) : QQmlPropertyMap(this, parent) {
    // Comes before the fonts are built, so that the families they name can be found.
    registerFonts();
    for (const auto& f : fontTokens) insert(key(f.name), toQFont(f.font));
    for (const auto& f : systemFonts) insert(key(f.name), toQFont(f.font));
    // The three tables share one map, so a name found in two of them would keep the later entry.
    // Text styles also carry their kerning into the font.
    for (const auto& s : textStyles) insert(key(s.name), toQFont(s.style.font, s.style.kerning));
}

GradientTokens::GradientTokens(QObject* parent) : QQmlPropertyMap(this, parent) {
    const auto& g = LinearGradient::kivHero;
    insert(QStringLiteral("kivHero"),
           QVariantMap{{"colors", QVariantList{toQColor(g.colors[0]), toQColor(g.colors[1])}},
                       {"start", QPointF(g.startPoint.x, g.startPoint.y)},
                       {"end", QPointF(g.endPoint.x, g.endPoint.y)}});
}

TokenCatalog::TokenCatalog(QObject* parent) : QObject(parent) {
    // Only the colour list depends on the appearance, so it alone is announced.
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &TokenCatalog::colorsChanged);
}

QVariantList TokenCatalog::colors() const {
    QVariantList out;
    Appearance a = AppearanceState::shared().appearance();
    for (const auto& c : fixedColorTokens)
        out.append(QVariantMap{{"group", "Color"}, {"name", key(c.name)}, {"color", toQColor(c.color)}, {"dynamic", false}});
    // Resolved for the appearance at the time of the call, so a list already fetched goes stale on
    // a change and must be read again after colorsChanged.
    for (const auto& c : dynamicColorTokens)
        out.append(QVariantMap{{"group", "Color"}, {"name", key(c.name)}, {"color", toQColor(c.resolved(a))}, {"dynamic", true}});
    for (const auto& c : panelPaletteTokens)
        out.append(QVariantMap{{"group", "PanelPalette"}, {"name", key(c.name)}, {"color", toQColor(c.color)}, {"dynamic", false}});
    return out;
}

QVariantList TokenCatalog::fonts() const {
    QVariantList out;
    for (const auto& f : fontTokens)
        out.append(QVariantMap{{"name", key(f.name)}, {"font", toQFont(f.font)}, {"size", f.font.size},
                               {"weight", weightName(f.font.weight)}});
    return out;
}

QVariantList TokenCatalog::textStyles() const {
    QVariantList out;
    // The kiv:: is needed because inside this class the plain name means this method, not the
    // table.
    for (const auto& s : kiv::textStyles)
        out.append(QVariantMap{{"name", key(s.name)}, {"font", toQFont(s.style.font, s.style.kerning)},
                               {"size", s.style.font.size}, {"kerning", s.style.kerning}});
    return out;
}

}  // namespace kiv::qml
