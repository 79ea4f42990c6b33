// The tokens as QML singletons under their own names (Color, PanelPalette, Spacing, Layout,
// Tracking, Fonts, LinearGradient), published from the plain tables so no value is written
// twice. Fonts stands for the font type, since QtQuick already owns the name Font.
#pragma once

#include <QQmlPropertyMap>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class ColorTokens : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(Color)
    QML_SINGLETON
public:
    explicit ColorTokens(QObject* parent = nullptr);
    static ColorTokens* create(QQmlEngine*, QJSEngine*) { return new ColorTokens; }
    // Colour built from 0xRRGGBB; the top byte is ignored.
    Q_INVOKABLE QColor hex(double hex, double opacity = 1.0) const;
    Q_INVOKABLE QColor mixed(const QColor& a, const QColor& b, double by) const;

private:
    void resolveDynamic();
};

class PanelPaletteTokens : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(PanelPalette)
    QML_SINGLETON
public:
    explicit PanelPaletteTokens(QObject* parent = nullptr);
    static PanelPaletteTokens* create(QQmlEngine*, QJSEngine*) { return new PanelPaletteTokens; }
};

class SpacingTokens : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(Spacing)
    QML_SINGLETON
public:
    explicit SpacingTokens(QObject* parent = nullptr);
    static SpacingTokens* create(QQmlEngine*, QJSEngine*) { return new SpacingTokens; }
};

// Sizes are QSizeF; the hairline stops an object with top, peak and bottom.
class LayoutTokens : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(Layout)
    QML_SINGLETON
public:
    explicit LayoutTokens(QObject* parent = nullptr);
    static LayoutTokens* create(QQmlEngine*, QJSEngine*) { return new LayoutTokens; }
};

class TrackingTokens : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(Tracking)
    QML_SINGLETON
public:
    explicit TrackingTokens(QObject* parent = nullptr);
    static TrackingTokens* create(QQmlEngine*, QJSEngine*) { return new TrackingTokens; }
};

// The font tokens by name, and the text styles (heroTitleStyle, ...) as fonts that carry their
// kerning as letter spacing.
class FontTokens : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(Fonts)
    QML_SINGLETON
public:
    explicit FontTokens(QObject* parent = nullptr);
    static FontTokens* create(QQmlEngine*, QJSEngine*) { return new FontTokens; }
};

// kivHero: an object with colors (two), start and end (unit points).
class GradientTokens : public QQmlPropertyMap {
    Q_OBJECT
    QML_NAMED_ELEMENT(LinearGradient)
    QML_SINGLETON
public:
    explicit GradientTokens(QObject* parent = nullptr);
    static GradientTokens* create(QQmlEngine*, QJSEngine*) { return new GradientTokens; }
};

// Lists of every token for screens that show them all, resolved for the current appearance.
class TokenCatalog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TokenCatalog)
    QML_SINGLETON
    Q_PROPERTY(QVariantList colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(QVariantList fonts READ fonts CONSTANT)
    Q_PROPERTY(QVariantList textStyles READ textStyles CONSTANT)
public:
    explicit TokenCatalog(QObject* parent = nullptr);
    static TokenCatalog* create(QQmlEngine*, QJSEngine*) { return new TokenCatalog; }
    QVariantList colors() const;
    QVariantList fonts() const;
    QVariantList textStyles() const;
signals:
    void colorsChanged();
};

}  // namespace kiv::qml
