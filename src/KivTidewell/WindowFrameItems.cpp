/*
 * Turns presses on the bare background and on the border into moves and resizes that the window
 * system carries out; neither item computes a new window position or size itself. The border test
 * is WindowChrome::resizeEdges, asked with the same size and radius for hit testing, cursor and
 * press, so the three agree on where the band lies.
 */
#include "WindowFrameItems.h"

#include <QMouseEvent>
#include <QQuickWindow>

#include <cmath>

#include "FullScreenNotices.h"
#include "KivTidewell/WindowChrome.h"

namespace kiv::app {

namespace {
// The window's shape rounds its corners by this much.
double cornerRadiusOf(const QQuickItem* item) {
    // An unset property converts to 0, which means square corners.
    return item->window() ? item->window()->property("cornerRadius").toDouble() : 0;
}

Qt::Edges edgesAt(const QQuickItem* item, QPointF p) {
    const auto e = WindowChrome::resizeEdges(p.x(), p.y(), item->width(), item->height(), cornerRadiusOf(item));
    Qt::Edges edges;
    if (e.left) edges |= Qt::LeftEdge;
    if (e.top) edges |= Qt::TopEdge;
    if (e.right) edges |= Qt::RightEdge;
    if (e.bottom) edges |= Qt::BottomEdge;
    return edges;
}

// Left with top, or right with bottom, gives the falling diagonal; the other two corners give the
// rising one. The set must not be empty, as that would come out as the vertical cursor.
Qt::CursorShape cursorFor(Qt::Edges e) {
    const bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
    if (h && v) return (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge)) ? Qt::SizeFDiagCursor
                                                                                                     : Qt::SizeBDiagCursor;
    return h ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}
}  // namespace

WindowBackgroundMover::WindowBackgroundMover(QQuickItem* parent) : QQuickItem(parent) {
    setObjectName(QStringLiteral("WindowBackgroundMover"));
    setAcceptedMouseButtons(Qt::LeftButton);
}

void WindowBackgroundMover::mousePressEvent(QMouseEvent* event) {
    if (!window() || FullScreenNotices::isFullScreen(window())) {
        event->ignore();
        return;
    }
    // A press only arms the move, so a plain click moves nothing. A drag of 2 across and 2 down is
    // 2.83 long and still waits; 3 across starts the move.
    pressed_ = event->scenePosition();
    armed_ = true;
}

void WindowBackgroundMover::mouseMoveEvent(QMouseEvent* event) {
    if (!armed_) return;
    const QPointF moved = event->scenePosition() - pressed_;
    if (std::hypot(moved.x(), moved.y()) < WindowChrome::backgroundMoveDistance) return;
    // Disarmed before the hand-over, so later moves of the same press do not ask for a second one.
    armed_ = false;
    if (window()) window()->startSystemMove();
}

void WindowBackgroundMover::mouseReleaseEvent(QMouseEvent*) { armed_ = false; }
// The grab can be lost without a release, which would leave the item armed.
void WindowBackgroundMover::mouseUngrabEvent() { armed_ = false; }

WindowResizeEdges::WindowResizeEdges(QQuickItem* parent) : QQuickItem(parent) {
    setObjectName(QStringLiteral("WindowResizeEdges"));
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
}

bool WindowResizeEdges::resting() const {
    const QWindow* w = window();
    return !w || w->windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized);
}

// Qt Quick hit-tests with this, so points inside the band's inner edge fall through to the
// content, though the item covers the whole window.
bool WindowResizeEdges::contains(const QPointF& point) const {
    return !resting() && WindowChrome::resizeEdges(point.x(), point.y(), width(), height(), cornerRadiusOf(this)).any();
}

void WindowResizeEdges::hoverMoveEvent(QHoverEvent* event) {
    const Qt::Edges e = edgesAt(this, event->position());
    if (e) setCursor(cursorFor(e));
    else unsetCursor();
}

void WindowResizeEdges::mousePressEvent(QMouseEvent* event) {
    const Qt::Edges e = edgesAt(this, event->position());
    // resting() is also true without a window, so the resize call below has one.
    if (!e || resting()) {
        event->ignore();
        return;
    }
    window()->startSystemResize(e);
}

}  // namespace kiv::app
