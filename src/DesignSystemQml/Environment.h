// Environment values of the design system for QML: `Environment.area: Area.cleanup` on an item
// sets currentArea and areaTheme for everything below it; surface and floatingOrb are set the
// same way. Qt 6.4 has no public way to propagate attached values, so each attached object reads
// every value from the nearest ancestor that set it (again after any ancestor is re-parented),
// else the default: no area, the brand theme, the standard surface, no orb.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "DesignSystemQml/AreaTypes.h"

namespace kiv::qml {

class EnvironmentValues : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int area READ currentArea WRITE setArea NOTIFY currentAreaChanged)
    Q_PROPERTY(int currentArea READ currentArea WRITE setCurrentArea NOTIFY currentAreaChanged)
    Q_PROPERTY(kiv::qml::AreaThemeValue areaTheme READ areaTheme WRITE setAreaTheme NOTIFY areaThemeChanged)
    Q_PROPERTY(int surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(QObject* floatingOrb READ floatingOrb WRITE setFloatingOrb NOTIFY floatingOrbChanged)

public:
    explicit EnvironmentValues(QObject* owner);

    int currentArea() const;
    AreaThemeValue areaTheme() const;
    int surface() const;
    QObject* floatingOrb() const;

    // Sets the area and, around it, that area's theme.
    void setArea(int area);
    void setCurrentArea(int area);
    void setAreaTheme(const AreaThemeValue& theme);
    void setSurface(int surface);
    void setFloatingOrb(QObject* orb);

signals:
    void currentAreaChanged();
    void areaThemeChanged();
    void surfaceChanged();
    void floatingOrbChanged();

private:
    struct Local {
        std::optional<int> currentArea;
        std::optional<AreaThemeValue> areaTheme;
        std::optional<int> surface;
        std::optional<QPointer<QObject>> floatingOrb;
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

class Environment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Environment is only attached")
    QML_ATTACHED(kiv::qml::EnvironmentValues)
public:
    static EnvironmentValues* qmlAttachedProperties(QObject* object) { return new EnvironmentValues(object); }
};

}  // namespace kiv::qml
