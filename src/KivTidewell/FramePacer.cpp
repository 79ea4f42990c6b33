/*
 * Filters a window's update requests and lets FramePacing decide which may start a frame now.
 * Swaps reported on the render thread feed the pacing; a request that comes too soon is swallowed,
 * and a single-shot timer sends it again at its turn. The lock guards only the pacing, while the
 * timer and the delivering flag stay on the main thread.
 */
#include "FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kiv::app {

void FramePacer::attach(QQuickWindow* window) {
    if (window && !window->findChild<FramePacer*>(QString(), Qt::FindDirectChildrenOnly)) new FramePacer(window);
}

FramePacer::FramePacer(QQuickWindow* window)
    : QObject(window), window_(window), pacing_(window->screen() ? window->screen()->refreshRate() : 0) {
    clock_.start();
    held_.setSingleShot(true);
    held_.setTimerType(Qt::PreciseTimer);
    connect(&held_, &QTimer::timeout, this, &FramePacer::deliver);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // Runs on the render thread through the direct connection, so the time is that of the
            // swap itself and not of a later turn of the main loop.
            std::lock_guard hold(lock_);
            pacing_.swapped(now());
        },
        Qt::DirectConnection);
    // Another screen may refresh at another rate, or wait in its swaps: find out anew.
    connect(window, &QWindow::screenChanged, this, &FramePacer::restart);
    window->installEventFilter(this);
}

void FramePacer::restart(QScreen* screen) {
    held_.stop();
    std::lock_guard hold(lock_);
    pacing_ = FramePacing(screen ? screen->refreshRate() : 0);
}

double FramePacer::now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    // The request sent by deliver() must pass here unasked: its start is already counted, so
    // asking again would hold it once more.
    if (watched != window_ || event->type() != QEvent::UpdateRequest || delivering_) return false;
    if (held_.isActive()) return true;  // the held one goes at its turn
    std::optional<double> until;
    {
        std::lock_guard hold(lock_);
        until = pacing_.holdUntil(now());
    }
    if (!until) return false;
    // Rounded up so the timer doesn't fire before the turn: 6.5 ms left becomes 7. The lower bound
    // covers a turn that passes between the two clock readings.
    held_.start(std::max(0, static_cast<int>(std::ceil(*until - now()))));
    return true;
}

void FramePacer::deliver() {
    {
        std::lock_guard hold(lock_);
        if (auto until = pacing_.holdUntil(now())) {
            held_.start(std::max(0, static_cast<int>(std::ceil(*until - now()))));
            return;
        }
    }
    // As the platform delivers it; the window starts its frame from here.
    delivering_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    delivering_ = false;
}

}  // namespace kiv::app
