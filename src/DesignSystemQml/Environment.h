// Environment values of the design system for QML: `Environment.area: Area.cleanup` on an item
// sets currentArea and areaTheme for everything below it; surface, floatingOrb, colorScheme,
// tabBarInset (how far a tabbed area pushed its content down) and prominentRow (the content sits
// on a selected row of a focused list) are set the same way. `colorScheme` (ColorScheme.light or .dark, else the window's appearance)
// decides how `Environment.dark` and the dynamic colours of `Environment.colors` resolve below
// it, and sets the Controls palette of the item that carries it. Qt 6.4 has no public way to propagate attached values, so each attached object reads
// every value from the nearest ancestor that set it (again after any ancestor is re-parented),
// else the default: no area, the brand theme, the standard surface, no orb, no inset, no
// prominent row.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "DesignSystemQml/AreaTypes.h"

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class EnvironmentValues : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int area READ currentArea WRITE setArea NOTIFY currentAreaChanged)
    Q_PROPERTY(int currentArea READ currentArea WRITE setCurrentArea NOTIFY currentAreaChanged)
    Q_PROPERTY(kiv::qml::AreaThemeValue areaTheme READ areaTheme WRITE setAreaTheme NOTIFY areaThemeChanged)
    Q_PROPERTY(int surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(QObject* floatingOrb READ floatingOrb WRITE setFloatingOrb NOTIFY floatingOrbChanged)
    Q_PROPERTY(int colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY colorSchemeChanged)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY colorSchemeChanged)
    Q_PROPERTY(double tabBarInset READ tabBarInset WRITE setTabBarInset NOTIFY tabBarInsetChanged)
    Q_PROPERTY(bool prominentRow READ prominentRow WRITE setProminentRow NOTIFY prominentRowChanged)

public:
    explicit EnvironmentValues(QObject* owner);

    int currentArea() const;
    AreaThemeValue areaTheme() const;
    int surface() const;
    QObject* floatingOrb() const;
    int colorScheme() const;
    bool dark() const;
    // kivBackground, kivCard and the system's label colours, resolved for `dark`.
    QVariantMap colors() const;
    double tabBarInset() const;
    bool prominentRow() const;

    // Sets the area and, around it, that area's theme.
    void setArea(int area);
    void setCurrentArea(int area);
    void setAreaTheme(const AreaThemeValue& theme);
    void setSurface(int surface);
    void setFloatingOrb(QObject* orb);
    void setColorScheme(int scheme);
    void setTabBarInset(double inset);
    void setProminentRow(bool prominent);

signals:
    void currentAreaChanged();
    void areaThemeChanged();
    void surfaceChanged();
    void floatingOrbChanged();
    void colorSchemeChanged();
    void tabBarInsetChanged();
    void prominentRowChanged();

private:
    struct Local {
        std::optional<int> currentArea;
        std::optional<AreaThemeValue> areaTheme;
        std::optional<int> surface;
        std::optional<QPointer<QObject>> floatingOrb;
        std::optional<int> colorScheme;
        std::optional<double> tabBarInset;
        std::optional<bool> prominentRow;
    };
    template <typename T>
    std::optional<T> inherited(std::optional<T> Local::*field) const;
    void watchAncestors();
    void announceAll();
    void announceBelow();

    QObject* owner_;
    Local local_;
    QList<QMetaObject::Connection> watches_;
};

// The cases of Environment.colorScheme; none is the window's own appearance.
class ColorSchemeEnum : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ColorScheme)
    QML_SINGLETON
    Q_PROPERTY(int none READ none CONSTANT)
    Q_PROPERTY(int light READ light CONSTANT)
    Q_PROPERTY(int dark READ dark CONSTANT)
public:
    enum Value { noneValue = -1, lightValue = 0, darkValue = 1 };
    explicit ColorSchemeEnum(QObject* parent = nullptr) : QObject(parent) {}
    static ColorSchemeEnum* create(QQmlEngine*, QJSEngine*) { return new ColorSchemeEnum; }
    int none() const { return noneValue; }
    int light() const { return lightValue; }
    int dark() const { return darkValue; }
};

class Environment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Environment is only attached")
    QML_ATTACHED(kiv::qml::EnvironmentValues)
public:
    static EnvironmentValues* qmlAttachedProperties(QObject* object) { return new EnvironmentValues(object); }
};

}  // namespace kiv::qml
