// Keeps a window's frames to its screen's refresh rate where the swap does not wait for the
// screen (FramePacing says when): an update request that comes too soon is held and delivered at
// its turn, so the main thread stays free meanwhile rather than waiting on the render thread.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <mutex>

#include "KivTidewell/FramePacing.h"

class QQuickWindow;
class QScreen;

namespace kiv::app {

class FramePacer : public QObject {
    Q_OBJECT

public:
    // Paces `window` for as long as it lives; owned by it.
    static void attach(QQuickWindow* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FramePacer(QQuickWindow* window);
    void restart(QScreen* screen);
    double now() const;
    void deliver();

    QQuickWindow* window_;
    QElapsedTimer clock_;
    QTimer held_;
    bool delivering_ = false;
    std::mutex lock_;  // the pacing is told of swaps on the render thread
    FramePacing pacing_;
};

}  // namespace kiv::app
