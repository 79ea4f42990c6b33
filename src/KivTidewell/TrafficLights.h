// The close, minimise and zoom buttons of the frameless main window: the window's QML draws them
// (items named windowButton.close, .minimise and .zoom in a row inside their strip container);
// this keeps the container across the top 52 points and the buttons at x 19, 19 + step and
// 19 + 2 × step, centred in the strip, whenever the window resizes, leaves full screen, becomes
// active or changes screen. In full screen they stay where they are. Main thread only.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

class QQuickItem;

namespace kiv::app {

class TrafficLights : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrafficLights() override;

    // The window already managed only repositions; another drops the old one's watches.
    void attach(QQuickWindow* window);
    void reposition();

    // The buttons' actions. Zoom enters and leaves full screen, as the platform's does.
    Q_INVOKABLE void close();
    Q_INVOKABLE void minimise();
    Q_INVOKABLE void zoom();

    QQuickWindow* window() const { return window_; }
    int watchCount() const { return static_cast<int>(observers_.size()); }

private:
    void removeObservers();
    QQuickItem* button(const char* name) const;

    QPointer<QQuickWindow> window_;
    QList<QMetaObject::Connection> observers_;
};

}  // namespace kiv::app
