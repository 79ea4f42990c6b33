// The looks of the plain core for QML: `Looks.glassButton(prominent, large, pressed, enabled)`
// and its siblings return plain objects whose colours already carry their opacity, so a view
// binds each number straight to an item. Whole-control opacities stay numbers (`opacity`).
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointF>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "DesignSystem/Color.h"
#include "DesignSystem/Components.h"
#include "DesignSystem/HeroLayout.h"
#include "DesignSystem/Looks.h"
#include "DesignSystemQml/AreaTypes.h"
#include "DesignSystemQml/OrbTypes.h"

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

// A paint as one colour: the paint's opacity multiplied into the colour's alpha.
QColor toQColor(const Paint& p);
// The paint's colour with no opacity, where a gradient fades it out.
QColor clearOf(const Paint& p);

// The palette Controls draw with in an appearance, from the system colours.
QPalette systemPalette(Appearance appearance);
// Writes that palette into the `palette` property of an item, popup or window.
void applyPalette(QObject* owner, Appearance appearance);

// The cases of PanelCheckbox's state, as constants in the manner of Surface.
class PanelCheckboxStateEnum : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PanelCheckboxState)
    QML_SINGLETON
    Q_PROPERTY(int on READ on CONSTANT)
    Q_PROPERTY(int off READ off CONSTANT)
    Q_PROPERTY(int mixed READ mixed CONSTANT)
public:
    explicit PanelCheckboxStateEnum(QObject* parent = nullptr) : QObject(parent) {}
    static PanelCheckboxStateEnum* create(QQmlEngine*, QJSEngine*) { return new PanelCheckboxStateEnum; }
    int on() const { return static_cast<int>(looks::PanelCheckboxState::on); }
    int off() const { return static_cast<int>(looks::PanelCheckboxState::off); }
    int mixed() const { return static_cast<int>(looks::PanelCheckboxState::mixed); }
};

class TriStateCheckboxStateEnum : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TriStateCheckboxState)
    QML_SINGLETON
    Q_PROPERTY(int on READ on CONSTANT)
    Q_PROPERTY(int off READ off CONSTANT)
    Q_PROPERTY(int mixed READ mixed CONSTANT)
public:
    explicit TriStateCheckboxStateEnum(QObject* parent = nullptr) : QObject(parent) {}
    static TriStateCheckboxStateEnum* create(QQmlEngine*, QJSEngine*) { return new TriStateCheckboxStateEnum; }
    int on() const { return static_cast<int>(TriStateCheckboxState::on); }
    int off() const { return static_cast<int>(TriStateCheckboxState::off); }
    int mixed() const { return static_cast<int>(TriStateCheckboxState::mixed); }
};

// What a category needs before it can be cleaned.
class RequirementEnum : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Requirement)
    QML_SINGLETON
    Q_PROPERTY(int fullDiskAccess READ fullDiskAccess CONSTANT)
    Q_PROPERTY(int administrator READ administrator CONSTANT)
public:
    explicit RequirementEnum(QObject* parent = nullptr) : QObject(parent) {}
    static RequirementEnum* create(QQmlEngine*, QJSEngine*) { return new RequirementEnum; }
    int fullDiskAccess() const { return static_cast<int>(kiv::Requirement::fullDiskAccess); }
    int administrator() const { return static_cast<int>(kiv::Requirement::administrator); }
};

class Looks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont bodyFont READ bodyFont CONSTANT)
    Q_PROPERTY(double disabledOpacity READ disabledOpacity CONSTANT)
    Q_PROPERTY(QVariantMap pressMotion READ pressMotion CONSTANT)
    Q_PROPERTY(QVariantMap tabMotion READ tabMotion CONSTANT)
    Q_PROPERTY(QVariantMap barsMotion READ barsMotion CONSTANT)
    Q_PROPERTY(QVariantMap heroHeader READ heroHeader CONSTANT)
    Q_PROPERTY(QPointF heroGlowCenter READ heroGlowCenter CONSTANT)
    Q_PROPERTY(QVariantMap flowTopBar READ flowTopBar CONSTANT)
    Q_PROPERTY(QVariantMap glassEdge READ glassEdge CONSTANT)
    Q_PROPERTY(double glassIconSymbolSize READ glassIconSymbolSize CONSTANT)
    Q_PROPERTY(QVariantMap featureRow READ featureRow CONSTANT)
    Q_PROPERTY(QVariantMap orbProgressMotion READ orbProgressMotion CONSTANT)
    Q_PROPERTY(QVariantMap orbTurnMotion READ orbTurnMotion CONSTANT)
    Q_PROPERTY(QVariantMap card READ card CONSTANT)
    Q_PROPERTY(QVariantMap glassTabs READ glassTabs CONSTANT)
    Q_PROPERTY(double tabBarPadding READ tabBarPadding CONSTANT)

public:
    explicit Looks(QObject* parent = nullptr) : QObject(parent) {}
    static Looks* create(QQmlEngine*, QJSEngine*) { return new Looks; }

    QFont bodyFont() const;
    double disabledOpacity() const { return looks::disabledOpacity; }
    // duration in milliseconds and a BezierSpline curve for easing.bezierCurve.
    QVariantMap pressMotion() const;
    QVariantMap tabMotion() const;
    QVariantMap barsMotion() const;
    QVariantMap heroHeader() const;
    QPointF heroGlowCenter() const { return {looks::heroGlowCenter.x, looks::heroGlowCenter.y}; }
    QVariantMap flowTopBar() const;
    QVariantMap glassEdge() const;
    double glassIconSymbolSize() const { return looks::glassIconSymbolSize; }
    QVariantMap featureRow() const;
    QVariantMap orbProgressMotion() const;
    QVariantMap orbTurnMotion() const;
    QVariantMap card() const;
    QVariantMap glassTabs() const;
    double tabBarPadding() const { return tabbedArea::barPadding; }

    Q_INVOKABLE QVariantMap cardFill(int surface, bool dark) const;
    // A colour, or undefined when nothing is drawn.
    Q_INVOKABLE QVariant screenBackground(int surface, bool dark) const;
    Q_INVOKABLE QVariant listSurface(int surface, bool dark) const;
    Q_INVOKABLE QVariantMap barBackground(int surface, bool dark) const;

    Q_INVOKABLE QVariantMap primaryButton(bool pressed, bool enabled, int surface,
                                          const kiv::qml::AreaThemeValue& theme) const;
    Q_INVOKABLE double pressScale(bool pressed) const { return looks::pressScale(pressed); }
    Q_INVOKABLE bool heroStackDrawsBackground(int surface) const;

    // title: a string, or null or undefined for none; area: an Area case or Area.none.
    Q_INVOKABLE QString flowTopBarTitle(const QVariant& title, int area) const;
    Q_INVOKABLE QVariantMap quietGlassButton(bool pressed, bool hovering, bool enabled) const;
    Q_INVOKABLE QVariantMap resultTileBackground(bool highlighted) const;

    Q_INVOKABLE QVariantMap lightButtonFace(bool pressed) const;
    Q_INVOKABLE QVariantMap lightButton(bool pressed, bool enabled) const;
    Q_INVOKABLE QVariantMap panelButton(bool pressed, bool enabled) const;
    Q_INVOKABLE QVariantMap panelLink(bool pressed) const;
    Q_INVOKABLE QVariantMap panelCheckbox(int state, bool locked) const;

    Q_INVOKABLE QVariantMap glassButton(bool prominent, bool large, bool pressed, bool enabled) const;
    // ring: a colour, or null or undefined for none.
    Q_INVOKABLE QVariantMap glassSquare(bool pressed, const QVariant& ring) const;
    Q_INVOKABLE QVariantMap glassLink(bool pressed, bool hovering, bool enabled) const;
    Q_INVOKABLE QString filledSymbol(const QString& name) const;

    // The outline in the frame (x, y, width, height): {startX, startY, elements: [{arc, x, y,
    // radiusX, radiusY, clockwise}]}, each element ending at (x, y); the last one closes it.
    Q_INVOKABLE QVariantMap roundedPolygon(int corners, double cornerRadius, bool fillsRect, double x, double y,
                                           double width, double height) const;
    // Shadows are {color, radius, offsetX, offsetY}; gradients lists of {color, position}.
    Q_INVOKABLE double shadowBlurRadius(double radius) const { return looks::shadowBlurRadius(radius); }
    Q_INVOKABLE QVariantMap glassEmblem(const kiv::qml::AreaThemeValue& theme, int corners, double size) const;
    Q_INVOKABLE QVariantMap featureTile(const kiv::qml::AreaThemeValue& theme, double size) const;
    Q_INVOKABLE double featureChevronOpacity(bool hovering) const { return looks::featureChevronOpacity(hovering); }
    Q_INVOKABLE double featureLinkOpacity(bool pressed) const { return looks::featureLinkOpacity(pressed); }
    Q_INVOKABLE QVariantMap scanOrb(const kiv::qml::AreaThemeValue& theme, bool floating, bool enabled) const;
    // arc is the arc's share of the circle, 0 without one.
    Q_INVOKABLE QVariantMap orbRing(const kiv::qml::OrbRingValue& ring) const;
    Q_INVOKABLE double orbTurningRotation(bool turning, bool reduceMotion) const {
        return looks::orbTurningRotation(turning, reduceMotion);
    }
    Q_INVOKABLE bool orbTurningAnimates(bool reduceMotion) const { return looks::orbTurningAnimates(reduceMotion); }
    Q_INVOKABLE QVariantMap orbPlaceholder(const kiv::qml::AreaThemeValue& theme, double centreInset, bool enabled) const;

    // spokenValue is already looked up in the translation tables.
    Q_INVOKABLE QVariantMap triStateCheckbox(int state) const;
    Q_INVOKABLE QColor rowTint(bool active, bool prominentRow, int surface, const kiv::qml::AreaThemeValue& theme,
                               bool dark) const;
    Q_INVOKABLE QVariantMap usageBar(bool dark) const;
    Q_INVOKABLE double usageBarFill(double width, double fraction) const { return looks::usageBarFill(width, fraction); }
    // "42 percent"
    Q_INVOKABLE QString usageBarValue(double fraction) const;
    Q_INVOKABLE QVariantMap lockNotice(int requirement, bool hasAction) const;
    // A date said from now (the clock's now unless given): "just now", "2 hours ago".
    Q_INVOKABLE QString relativeText(const QDateTime& date, const QVariant& now = QVariant()) const;

    Q_INVOKABLE QVariantMap glassField(bool focused) const;
    Q_INVOKABLE QVariantMap glassTabChip(bool selected) const;
    Q_INVOKABLE bool glassTabsUseGlass(int surface) const;

    // {inset, showsBar, watchesCompact}
    Q_INVOKABLE QVariantMap tabbedArea(int surface, bool compact) const;
    // A motion, or undefined when the change is at once.
    Q_INVOKABLE QVariant compactMotion(bool reduceMotion) const;
    // area: an Area case or Area.none.
    Q_INVOKABLE QVariantMap heroLayout(double width, double height, int area, bool hasFloatingOrb) const;
};

}  // namespace kiv::qml
