/*
 * Keeps a window's mask in step with its size and its full-screen state. Radius changes go through
 * setCornerRadius(), which publishes the value on the window before the mask is rebuilt; size
 * changes rebuild the mask with the radius in force. The resize edges read the published value, so
 * their band follows the same corners.
 */
#include "WindowShape.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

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
    // A guarded pointer: it turns null when the window is destroyed, which the setters check.
    // Attaching null only lets go, leaving the old window's mask and property as they stand.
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
        // The outline follows the size.
        connect(window, &QWindow::widthChanged, this, &WindowShape::applyMask),
        connect(window, &QWindow::heightChanged, this, &WindowShape::applyMask),
    };
    setCornerRadius(WindowChrome::cornerRadius(wasFullScreen_));
}

void WindowShape::setCornerRadius(double radius) {
    if (!window_) return;
    radius_ = radius;
    window_->setProperty("cornerRadius", radius);
    applyMask();
}

void WindowShape::applyMask() {
    if (!window_) return;
    const QRegion shape = roundedRegion(window_->size(), radius_);
    // In full screen the region is empty, and setting it removes the mask.
    if (shape != window_->mask()) window_->setMask(shape);
}

QRegion WindowShape::roundedRegion(QSize size, double radius) {
    if (radius <= 0 || size.isEmpty()) return {};
    // At most half the shorter side: 40 by 20 with radius 25 gives 10. At height 21 it is 10.5,
    // making 11 rows; the middle band is then empty, and the row reached from both ends merges in
    // the union.
    const double r = std::min(radius, std::min(size.width(), size.height()) / 2.0);
    const int rows = static_cast<int>(std::ceil(r));
    QRegion region(0, rows, size.width(), size.height() - 2 * rows);
    for (int y = 0; y < rows; ++y) {
        // The distance of the row's centre above the corner circle's centre, and how far in the
        // circle starts there.
        const double dy = r - (y + 0.5);
        const double inset = dy > 0 ? r - std::sqrt(std::max(0.0, r * r - dy * dy)) : 0;
        // The first pixel whose centre is inside the arc. With radius 25 the top row has dy 24.5
        // and inset 20.03, so it starts at 20; a width of 100 leaves 60.
        const int left = static_cast<int>(std::ceil(inset - 0.5));
        const int width = size.width() - 2 * left;
        if (width <= 0) continue;
        region += QRect(left, y, width, 1);
        region += QRect(left, size.height() - 1 - y, width, 1);
    }
    return region;
}

QImage WindowShape::onScreen(QImage grab, const QWindow* window) {
    if (!window || window->mask().isEmpty() || grab.isNull()) return grab;
    // Without an alpha channel the cleared pixels could not become transparent.
    if (!grab.hasAlphaChannel()) grab = grab.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal scale = grab.devicePixelRatio();
    QPainter painter(&grab);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // The painter works in the image's logical pixels.
    const QRegion outside = QRegion(QRect(QPoint(0, 0), (QSizeF(grab.size()) / scale).toSize())) - window->mask();
    for (const QRect& rect : outside) painter.fillRect(rect, Qt::transparent);
    return grab;
}

}  // namespace kiv::app
