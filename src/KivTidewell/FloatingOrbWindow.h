// The window the screens' primary action floats in: a small frameless tool window over the main
// window's bottom edge, centred under the content area, drawing whatever the shared FloatingOrb
// holds. It never takes focus, stays above its window as that window's transient, and takes
// clicks only inside the orb's circle (its input mask), so the first click acts at once. It
// follows one window at a time and hides while that window is gone, hidden, minimised, showing a
// sheet or changing to or from full screen, and while no screen offers an action. Main thread only.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWindow>

#include <memory>

#include "DesignSystem/FloatingOrb.h"
#include "KivTidewell/OrbPlacement.h"

class QQmlEngine;
class QQuickView;

namespace kiv::app {

class FloatingOrbWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QPoint panelPosition READ panelPosition WRITE setPanelPosition)
public:
    static constexpr int moveMilliseconds = 300;

    // `orbObject` is the QML face of `orb`, which the panel's view draws.
    FloatingOrbWindow(std::shared_ptr<FloatingOrb> orb, QObject* orbObject, QQmlEngine& engine);
    ~FloatingOrbWindow() override;

    // Following the window already followed changes nothing.
    void attach(QWindow* window);
    void detach();
    // Shows and places the panel, or hides it.
    void reposition(bool animated);
    // A sheet over the followed window hides the panel; once it is gone the panel comes back on
    // the next turn of the event loop.
    void setSheetOpen(bool open);
    // Called by the shell just before it enters or leaves full screen.
    void fullScreenWillChange();

    // None until the panel first shows.
    QQuickView* panel() const { return panel_.get(); }
    QWindow* followed() const { return parent_; }
    int watchCount() const { return static_cast<int>(watches_.size()); }
    QPoint panelPosition() const;
    void setPanelPosition(QPoint position);

    // The orb's click: the app comes forward, then the action runs.
    Q_INVOKABLE void press();

private:
    void hide();
    void makePanel();
    OrbPlacement::Input input() const;

    std::shared_ptr<FloatingOrb> orb_;
    QPointer<QObject> orbObject_;
    QQmlEngine* engine_;
    std::unique_ptr<QQuickView> panel_;
    QPointer<QWindow> parent_;
    QList<QMetaObject::Connection> watches_;
    QPropertyAnimation move_;
    int subscription_ = 0;
    bool hasSpec_ = false;
    double contentLeading_ = 252;
    bool sheetOpen_ = false;
};

}  // namespace kiv::app
