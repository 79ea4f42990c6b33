// The invisible item the main window puts behind its content: it styles the window that hosts
// it and hands the window on. On creation and on every update (a new window, shown or hidden) it
// schedules configure() on the main loop, with the window read when that runs. Configuring adds
// the background mover and the resize edges once per window, attaches the shape and the window
// buttons, and then emits attach(window), which the main window gives to the floating orb.
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include "TrafficLights.h"
#include "WindowShape.h"

namespace kiv::app {

class WindowConfigurator : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject* lights READ lightsObject CONSTANT)
public:
    explicit WindowConfigurator(QQuickItem* parent = nullptr);

    void configure(QQuickWindow* window);
    WindowShape& shape() { return shape_; }
    TrafficLights& lights() { return lights_; }
    QObject* lightsObject() { return &lights_; }

signals:
    void attach(QQuickWindow* window);

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void schedule();
    void moveByBackground(QQuickWindow* window);

    // The coordinator's two: made with the item, living as long as it.
    WindowShape shape_;
    TrafficLights lights_;
};

// The types the shell's windows use from QML, under Kiv.App.
void registerWindowChromeTypes();

}  // namespace kiv::app
