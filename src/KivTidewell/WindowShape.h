// The main window's shape: transparent behind its content, with 25-point rounded corners while
// windowed and square ones in full screen. The rounding is the window's own outline (an X11 window
// shape, set through QWindow::setMask), so no off-screen pass draws it; the window's
// `cornerRadius` property tells the radius in force. One window at a time; main thread only.
#pragma once

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRegion>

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

    // A rectangle of `size` with corners of `radius` rounded off, row by row: a pixel belongs to it
    // when its centre lies inside the rounded outline. Empty (no shape: the whole window) for a
    // radius of 0.
    static QRegion roundedRegion(QSize size, double radius);
    // A grab of `window` as the screen shows it: the pixels outside its shape cleared.
    static QImage onScreen(QImage grab, const QWindow* window);

private:
    void removeObservers();
    void applyMask();

    QPointer<QQuickWindow> window_;
    QList<QMetaObject::Connection> observers_;
    bool wasFullScreen_ = false;
    double radius_ = 0;
};

}  // namespace kiv::app
