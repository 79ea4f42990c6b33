// The main window's shape: transparent behind its content, which is clipped to 25-point rounded
// corners while windowed and to square ones in full screen. The window's QML root draws the
// clip from its `cornerRadius` property, which this sets. One window at a time; main thread only.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace kiv::app {

class WindowShape : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowShape() override;

    // Managing the window already managed changes nothing; another drops the old one's watches.
    void attach(QQuickWindow* window);
    void setCornerRadius(double radius);

    QQuickWindow* window() const { return window_; }
    int watchCount() const { return static_cast<int>(observers_.size()); }

private:
    void removeObservers();

    QPointer<QQuickWindow> window_;
    QList<QMetaObject::Connection> observers_;
    bool wasFullScreen_ = false;
};

}  // namespace kiv::app
