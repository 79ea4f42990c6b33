// The accessibility settings the looks follow. One per process, like the appearance: the app sets
// Reduce Motion from its --reduce-motion option or the desktop's animations switch, and views
// read `Accessibility.reduceMotion` where an animation must stop.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

class AccessibilityState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Accessibility)
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
    static AccessibilityState& shared();
    static AccessibilityState* create(QQmlEngine*, QJSEngine*);

    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool on);

signals:
    void reduceMotionChanged();

private:
    AccessibilityState() = default;
    bool reduceMotion_ = false;
};

}  // namespace kiv::qml
