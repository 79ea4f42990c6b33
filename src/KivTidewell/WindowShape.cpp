#include "WindowShape.h"

#include "FullScreenNotices.h"
#include "KivTidewell/WindowChrome.h"

namespace kiv::app {

WindowShape::~WindowShape() { removeObservers(); }

void WindowShape::removeObservers() {
    for (const auto& c : observers_) disconnect(c);
    observers_.clear();
}

void WindowShape::attach(QQuickWindow* window) {
    if (window == window_) return;
    removeObservers();
    window_ = window;
    if (!window) return;
    // The window was made with an alpha channel; the clear colour keeps the corners clear.
    window->setColor(Qt::transparent);
    wasFullScreen_ = FullScreenNotices::isFullScreen(window);
    // Connected to this object, so the handlers end with it.
    observers_ = {
        connect(FullScreenNotices::of(window), &FullScreenNotices::willEnterFullScreen, this,
                [this] { setCornerRadius(WindowChrome::cornerRadius(true)); }),
        connect(window, &QWindow::windowStateChanged, this,
                [this] {
                    const bool full = FullScreenNotices::isFullScreen(window_);
                    if (full) setCornerRadius(WindowChrome::cornerRadius(true));
                    else if (wasFullScreen_) setCornerRadius(WindowChrome::cornerRadius(false));
                    wasFullScreen_ = full;
                }),
    };
    setCornerRadius(WindowChrome::cornerRadius(wasFullScreen_));
}

void WindowShape::setCornerRadius(double radius) {
    if (!window_) return;
    window_->setProperty("cornerRadius", radius);
}

}  // namespace kiv::app
