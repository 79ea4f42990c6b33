/*
 * Turns an invisible item's scene and visibility changes into queued passes over its window. One
 * window may be configured several times, so the background items are looked up before they are
 * made, and the shape returns early for the window it already holds. The attach signal still goes
 * out on every pass that has a window.
 */
#include "WindowConfigurator.h"

#include <QMetaObject>
#include <QtQml/qqml.h>

#include "TitleBarAreaView.h"
#include "WindowFrameItems.h"

namespace kiv::app {

WindowConfigurator::WindowConfigurator(QQuickItem* parent) : QQuickItem(parent) {}

void WindowConfigurator::componentComplete() {
    QQuickItem::componentComplete();
    schedule();
}

void WindowConfigurator::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged) schedule();
}

void WindowConfigurator::schedule() {
    // The call runs after the current change has finished, when the item may sit in another window
    // or in none; configure() returns on null.
    QPointer<WindowConfigurator> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->configure(self->window());
        },
        Qt::QueuedConnection);
}

void WindowConfigurator::configure(QQuickWindow* window) {
    if (!window) return;
    // The window is frameless with its content to the top edge: there is no title, title bar or
    // separator to hide.
    moveByBackground(window);
    shape_.attach(window);
    lights_.attach(window);
    emit attach(window);
}

void WindowConfigurator::moveByBackground(QQuickWindow* window) {
    QQuickItem* root = window->contentItem();
    // The mover marks the window as done. The edges are made in the same call, so one lookup
    // covers both.
    if (root->findChild<WindowBackgroundMover*>(QString(), Qt::FindDirectChildrenOnly)) return;
    auto* mover = new WindowBackgroundMover(root);
    mover->setZ(-1);
    // Above the controls' popups too, as the window manager's borders were.
    auto* edges = new WindowResizeEdges(root);
    edges->setZ(2000000);
    auto fit = [root, mover, edges] {
        mover->setSize(root->size());
        edges->setSize(root->size());
    };
    // The mover is the context of both connections, so they end with it. The signals report later
    // changes only, hence the first fit() by hand.
    connect(root, &QQuickItem::widthChanged, mover, fit);
    connect(root, &QQuickItem::heightChanged, mover, fit);
    fit();
}

void registerWindowChromeTypes() {
    static const bool done = [] {
        qmlRegisterType<WindowConfigurator>("Kiv.App", 1, 0, "WindowConfigurator");
        qmlRegisterType<TitleBarAreaView>("Kiv.App", 1, 0, "TitleBarAreaView");
        qmlRegisterUncreatableType<DoubleClickChoice>("Kiv.App", 1, 0, "DoubleClickChoice", "made by the shell");
        qmlRegisterUncreatableType<TrafficLights>("Kiv.App", 1, 0, "TrafficLights", "made by the configurator");
        return true;
    }();
    (void)done;
}

}  // namespace kiv::app
