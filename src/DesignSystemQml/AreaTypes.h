// Areas, surfaces and area themes for QML: the Area and Surface singletons with their cases, and
// the theme as a value type (areaTheme).
#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "DesignSystem/AreaTheme.h"

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

// QML reaches enumeration values only when they start with a capital, so the cases are constant
// properties of the Area and Surface singletons instead, under their own names (Area.cleanup).
class SurfaceEnum : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Surface)
    QML_SINGLETON
    Q_PROPERTY(int standard READ standard CONSTANT)
    Q_PROPERTY(int immersive READ immersive CONSTANT)
public:
    enum Value { standardValue = 0, immersiveValue = 1 };
    explicit SurfaceEnum(QObject* parent = nullptr) : QObject(parent) {}
    static SurfaceEnum* create(QQmlEngine*, QJSEngine*) { return new SurfaceEnum; }
    int standard() const { return standardValue; }
    int immersive() const { return immersiveValue; }
};

class AreaThemeValue {
    Q_GADGET
    QML_VALUE_TYPE(areaTheme)
    Q_PROPERTY(QColor top READ top CONSTANT)
    Q_PROPERTY(QColor bottom READ bottom CONSTANT)
    Q_PROPERTY(QColor glow READ glow CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
public:
    AreaThemeValue() : theme_(AreaTheme::brand) {}
    explicit AreaThemeValue(const AreaTheme& t) : theme_(t) {}
    const AreaTheme& theme() const { return theme_; }
    QColor top() const;
    QColor bottom() const;
    QColor glow() const;
    QColor accent() const;
    Q_INVOKABLE bool equals(const AreaThemeValue& other) const { return theme_ == other.theme_; }
    bool operator==(const AreaThemeValue& other) const { return theme_ == other.theme_; }

private:
    AreaTheme theme_;
};

#define KIV_AREA_CASE(name) \
    Q_PROPERTY(int name READ name CONSTANT) \
    int name() const { return static_cast<int>(kiv::Area::name); }

// The areas by case (none is -1, no area), with each area's theme, emblem and titles.
class Areas : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Area)
    QML_SINGLETON
    Q_PROPERTY(int none READ none CONSTANT)
    Q_PROPERTY(QVariantList all READ all CONSTANT)
    Q_PROPERTY(AreaThemeValue brand READ brand CONSTANT)
public:
    static constexpr int noArea = -1;
    explicit Areas(QObject* parent = nullptr) : QObject(parent) {}
    int none() const { return noArea; }
    KIV_AREA_CASE(smartScan)
    KIV_AREA_CASE(assistant)
    KIV_AREA_CASE(cleanup)
    KIV_AREA_CASE(protection)
    KIV_AREA_CASE(speed)
    KIV_AREA_CASE(applications)
    KIV_AREA_CASE(files)
    KIV_AREA_CASE(cloud)
    KIV_AREA_CASE(storageMap)
    KIV_AREA_CASE(tools)
    KIV_AREA_CASE(menuBar)
    static Areas* create(QQmlEngine*, QJSEngine*) { return new Areas; }
    QVariantList all() const;
    AreaThemeValue brand() const { return AreaThemeValue(AreaTheme::brand); }
    Q_INVOKABLE AreaThemeValue theme(int area) const;
    Q_INVOKABLE QString emblemSymbol(int area) const;
    Q_INVOKABLE int emblemCorners(int area) const;
    Q_INVOKABLE QString title(int area) const;
    Q_INVOKABLE QString symbol(int area) const;
    Q_INVOKABLE QString rawValue(int area) const;
};

// The area of a QML number, or none when it is out of range.
std::optional<Area> areaOf(int value);

}  // namespace kiv::qml

Q_DECLARE_METATYPE(kiv::qml::AreaThemeValue)
