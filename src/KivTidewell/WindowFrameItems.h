// What a frameless window lacks from the window manager, put into the window by its configurator:
// a bare background that moves the window once a press on it has gone 3 points, and 6-point
// edges and corners that resize it. Neither acts in full screen; the edges rest while maximised.
#pragma once

#include <QPointF>
#include <QQuickItem>

namespace kiv::app {

// Below all content: it gets only the presses that nothing above takes.
class WindowBackgroundMover : public QQuickItem {
    Q_OBJECT
public:
    explicit WindowBackgroundMover(QQuickItem* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    QPointF pressed_;
    bool armed_ = false;
};

// Above all content, but holding only the border band.
class WindowResizeEdges : public QQuickItem {
    Q_OBJECT
public:
    explicit WindowResizeEdges(QQuickItem* parent = nullptr);
    bool contains(const QPointF& point) const override;

protected:
    void hoverMoveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool resting() const;
};

}  // namespace kiv::app
