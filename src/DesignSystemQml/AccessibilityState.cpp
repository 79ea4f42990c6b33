/*
 * Holds the process's one reduce-motion flag and hands the same object to each QML engine, marked
 * as owned by C++ so that no engine deletes it.
 */
#include "DesignSystemQml/AccessibilityState.h"

#include <QJSEngine>

namespace kiv::qml {

AccessibilityState& AccessibilityState::shared() {
    static AccessibilityState* state = new AccessibilityState;  // lives as long as the process
    return *state;
}

AccessibilityState* AccessibilityState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void AccessibilityState::setReduceMotion(bool on) {
    if (on == reduceMotion_) return;
    reduceMotion_ = on;
    emit reduceMotionChanged();
}

}  // namespace kiv::qml
