// Areas, surfaces and area themes for QML: the enumerations by their case names, the theme as a
// value type (areaTheme), and the Areas singleton with each area's theme, emblem and titles.
#pragma once

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "DesignSystem/AreaTheme.h"

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class AreaEnum : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Area)
    QML_UNCREATABLE("Area is an enumeration")
public:
    // The order of kiv::Area; none stands for no current area.
    enum Value { none = -1, smartScan, assistant, cleanup, protection, speed, applications, files, cloud, storageMap, tools, menuBar };
    Q_ENUM(Value)
};

class SurfaceEnum : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Surface)
    QML_UNCREATABLE("Surface is an enumeration")
public:
    enum Value { standard = 0, immersive = 1 };
    Q_ENUM(Value)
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

class Areas : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList all READ all CONSTANT)
    Q_PROPERTY(AreaThemeValue brand READ brand CONSTANT)
public:
    explicit Areas(QObject* parent = nullptr) : QObject(parent) {}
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
