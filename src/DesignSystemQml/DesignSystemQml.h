// The QML face of the design system: conversions from the plain tokens to Qt's colours and fonts,
// and what an engine needs before it loads a screen (the module's import path, the fonts).
#pragma once

#include <QColor>
#include <QFont>

#include "DesignSystem/Color.h"
#include "DesignSystem/Font.h"

class QQmlEngine;

namespace kiv::qml {

QColor toQColor(const Color& c);
// The family, weight and whole pixel size Qt can draw, with the kerning as letter spacing.
QFont toQFont(const Font& f, double kerning = 0);
// Loads the compiled-in Inter faces once per process; false when one of them would not load.
bool registerFonts();
// The module's import path, the symbol and file icon image providers and the fonts.
void prepareEngine(QQmlEngine& engine);

}  // namespace kiv::qml
