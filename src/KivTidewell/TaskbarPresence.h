// The app's place in the task bar, over X11: regular lists its windows in the task bar and the
// pager; accessory marks every top-level window _NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER (EWMH). A window not yet mapped carries the atoms in its property, which
// Qt merges with its own when it maps the window; a mapped one is changed by a client message to
// the root window, as only the window manager may change the state of a mapped window. Windows
// made later take the current policy when their native window is made. Tool windows (the orb's
// panel) and popups do not count. On another platform (Wayland) nothing changes.
#pragma once

#include <QObject>
#include <QWindow>

#include "KivTidewell/AppLaunch.h"

namespace kiv::app {

class TaskbarPresence final : public QObject, public ApplicationPresence {
public:
    explicit TaskbarPresence(QObject* parent = nullptr);
    ~TaskbarPresence() override;

    ActivationPolicy activationPolicy() const override { return policy_; }
    void setActivationPolicy(ActivationPolicy policy) override;
    std::vector<Window> windows() const override;
    void bringForward(std::uintptr_t window) override;

    // Whether the window counts as one of the app's top-level windows.
    static bool counts(const QWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mark(QWindow* window) const;
    ActivationPolicy policy_ = ActivationPolicy::regular;
    bool x11_ = false;
};

}  // namespace kiv::app
