/*
 * Keeps the three window buttons in place and carries out their actions. attach binds to one
 * window, watches its changes and those of the buttons' container, and each watched change leads
 * to reposition, which looks the buttons up by name and corrects the container, the row and then
 * the buttons. The button items belong to the QML and are not stored here, so they may be rebuilt
 * between calls.
 */
#include "TrafficLights.h"

#include <QQuickItem>

#include <functional>

#include "FullScreenNotices.h"
#include "KivTidewell/WindowChrome.h"

namespace kiv::app {

TrafficLights::~TrafficLights() { removeObservers(); }

// Needed before switching windows: the old window may live on, and its signals would still call
// reposition for the new one.
void TrafficLights::removeObservers() {
    for (const auto& c : observers_) disconnect(c);
    observers_.clear();
}

// Searches depth first and returns the first match, or null without a window or a match. findChild
// would follow QObject parents, which can differ from the visual tree.
QQuickItem* TrafficLights::button(const char* name) const {
    const QString wanted = QString::fromUtf8(name);
    // The buttons hang in the visual tree, made by a Loader or a Repeater.
    std::function<QQuickItem*(QQuickItem*)> search = [&](QQuickItem* item) -> QQuickItem* {
        for (QQuickItem* c : item->childItems()) {
            if (c->objectName() == wanted) return c;
            if (QQuickItem* found = search(c)) return found;
        }
        return nullptr;
    };
    return window_ ? search(window_->contentItem()) : nullptr;
}

void TrafficLights::attach(QQuickWindow* window) {
    if (window == window_) {
        reposition();
        return;
    }
    removeObservers();
    window_ = window;
    if (!window) return;
    auto again = [this] { reposition(); };
    observers_ = {
        connect(window, &QWindow::widthChanged, this, again),
        connect(window, &QWindow::heightChanged, this, again),
        // Leaving full screen is the one state change that asks for it.
        connect(window, &QWindow::windowStateChanged, this,
                [this](Qt::WindowState) {
                    // On this signal the state is already the new one, so entering full screen is
                    // skipped and leaving it repositions.
                    if (!FullScreenNotices::isFullScreen(window_)) reposition();
                }),
        connect(window, &QWindow::activeChanged, this, again),
        // A new screen may have another scale: the backing properties.
        connect(window, &QWindow::screenChanged, this, again),
    };
    // The container's own frame changes count too.
    if (QQuickItem* close = button("windowButton.close"); close && close->parentItem() && close->parentItem()->parentItem()) {
        QQuickItem* container = close->parentItem()->parentItem();
        for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged})
            observers_.append(connect(container, signal, this, again));
    }
    reposition();
}

void TrafficLights::reposition() {
    if (!window_ || FullScreenNotices::isFullScreen(window_)) return;
    QQuickItem* buttons[] = {button("windowButton.close"), button("windowButton.minimise"), button("windowButton.zoom")};
    // All three are needed, since a half-built row would give wrong positions.
    for (QQuickItem* b : buttons)
        if (!b) return;
    QQuickItem* row = buttons[0]->parentItem();
    QQuickItem* container = row ? row->parentItem() : nullptr;
    if (!container) return;

    QQuickItem* outer = container->parentItem();
    const double width = outer ? outer->width() : window_->width();
    const QRectF strip(0, 0, width, WindowChrome::stripHeight);
    // Written only when different. These setters fire the watched container signals, which call
    // reposition again from inside; the comparison lets that nested call settle instead of
    // looping.
    if (QRectF(container->position(), container->size()) != strip) {
        container->setPosition(strip.topLeft());
        container->setSize(strip.size());
    }
    const QRectF bounds(0, 0, container->width(), container->height());
    if (QRectF(row->position(), row->size()) != bounds) {
        row->setPosition(bounds.topLeft());
        row->setSize(bounds.size());
    }
    // The step comes from the first two buttons' present spacing: at x 19 and 39 it is 20, which
    // puts the third at 59. Placing them keeps that spacing, so a repeated pass changes nothing.
    const auto origins = WindowChrome::buttonOrigins(buttons[0]->x(), buttons[1]->x(),
                                                     {buttons[0]->height(), buttons[1]->height(), buttons[2]->height()});
    for (int i = 0; i < 3; ++i) {
        const QPointF at(origins[i].x, origins[i].y);
        if (buttons[i]->position() != at) buttons[i]->setPosition(at);
    }
}

void TrafficLights::close() {
    if (window_) window_->close();
}

void TrafficLights::minimise() {
    if (window_) window_->showMinimized();
}

void TrafficLights::zoom() { FullScreenNotices::toggle(window_); }

}  // namespace kiv::app
