/*
 * Translates between the numbers QML holds for areas and the design system's own cases, themes and
 * texts. The lookups by number go through areaOf(), and a number that names no area yields the
 * brand theme, an empty string or zero corners.
 */
#include "DesignSystemQml/AreaTypes.h"

#include "DesignSystemQml/DesignSystemQml.h"

namespace kiv::qml {

namespace {
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

std::optional<Area> areaOf(int value) {
    // The number serves as an index here, while Areas::all() hands out the enumeration's values,
    // so allCases must list the cases in the order of their values, from 0 up.
    if (value < 0 || value >= static_cast<int>(area::allCases.size())) return std::nullopt;
    return area::allCases[static_cast<size_t>(value)];
}

QColor AreaThemeValue::top() const { return toQColor(theme_.top); }
QColor AreaThemeValue::bottom() const { return toQColor(theme_.bottom); }
QColor AreaThemeValue::glow() const { return toQColor(theme_.glow); }
QColor AreaThemeValue::accent() const { return toQColor(theme_.accent); }

QVariantList Areas::all() const {
    QVariantList out;
    for (Area a : area::allCases) out.append(static_cast<int>(a));
    return out;
}

AreaThemeValue Areas::theme(int a) const {
    auto v = areaOf(a);
    return AreaThemeValue(v ? area::theme(*v) : AreaTheme::brand);
}

QString Areas::emblemSymbol(int a) const {
    auto v = areaOf(a);
    return v ? text(area::emblemSymbol(*v)) : QString();
}

int Areas::emblemCorners(int a) const {
    auto v = areaOf(a);
    return v ? area::emblemCorners(*v) : 0;
}

QString Areas::title(int a) const {
    auto v = areaOf(a);
    return v ? text(area::title(*v)) : QString();
}

QString Areas::symbol(int a) const {
    auto v = areaOf(a);
    return v ? text(area::symbol(*v)) : QString();
}

QString Areas::rawValue(int a) const {
    auto v = areaOf(a);
    return v ? text(area::rawValue(*v)) : QString();
}

}  // namespace kiv::qml
