// Full screen as the app asks for it. The toolkit only tells once a window has changed state, but
// some things must change before: the corners go square before the change to full screen is
// asked for. So the app's own requests go through here, which tells a window's listeners first.
#pragma once

#include <QObject>
#include <QWindow>

namespace kiv::app {

class FullScreenNotices : public QObject {
    Q_OBJECT
public:
    // The window's notices, made on first use and kept by the window.
    static FullScreenNotices* of(QWindow* window);
    static bool isFullScreen(const QWindow* window);
    // Enters full screen, or leaves it for the state before.
    static void toggle(QWindow* window);

signals:
    void willEnterFullScreen();
    void willExitFullScreen();

private:
    using QObject::QObject;
};

}  // namespace kiv::app
