/*
 * Keeps the process's one light or dark setting, shared by each engine under C++ ownership;
 * setting the value it already has emits nothing.
 */
#include "DesignSystemQml/AppearanceState.h"

#include <QJSEngine>

namespace kiv::qml {

AppearanceState& AppearanceState::shared() {
    static AppearanceState* state = new AppearanceState;  // lives as long as the process
    return *state;
}

AppearanceState* AppearanceState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void AppearanceState::setAppearance(Appearance a) {
    if (a == appearance_) return;
    appearance_ = a;
    emit changed();
}

}  // namespace kiv::qml
