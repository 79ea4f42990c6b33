/*
 * Announces a full-screen change to a window's listeners before asking the window for it, so
 * directly connected slots have finished by the time the state changes.
 */
#include "FullScreenNotices.h"

namespace kiv::app {

FullScreenNotices* FullScreenNotices::of(QWindow* window) {
    if (auto* found = window->findChild<FullScreenNotices*>(QString(), Qt::FindDirectChildrenOnly)) return found;
    return new FullScreenNotices(window);
}

bool FullScreenNotices::isFullScreen(const QWindow* window) {
    return window && window->windowStates().testFlag(Qt::WindowFullScreen);
}

void FullScreenNotices::toggle(QWindow* window) {
    if (!window) return;
    if (isFullScreen(window)) {
        emit of(window)->willExitFullScreen();
        // Clears only the full-screen flag, so a maximised flag set beside it survives.
        window->setWindowStates(window->windowStates() & ~Qt::WindowFullScreen);
    } else {
        emit of(window)->willEnterFullScreen();
        window->setWindowStates(window->windowStates() | Qt::WindowFullScreen);
    }
}

}  // namespace kiv::app
