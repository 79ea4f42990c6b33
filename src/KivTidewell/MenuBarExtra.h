// The menu-bar extra on this desktop: a QSystemTrayIcon with the "sparkles" symbol and the
// tooltip "Kiv Tidewell", shown exactly while menuBarEnabled is on and the desktop has a tray, and
// the panel it opens: a frameless popup at the pointer, inside the screen's free area, holding the
// menu-bar panel over the app's eight actions. A click outside, Escape or a second activation
// closes the panel.
//
// Qt offers the item as a StatusNotifierItem when a watcher on the session bus reports a
// registered host, else through the XEmbed tray; it decides once per process. Without either
// the item counts as absent, so nothing keeps a trayless app running unseen.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <string>

#include "SettingsStore/ChangeSignal.h"

namespace kiv::app {

class AppEnvironmentObject;
class MenuPanelObject;

class MenuBarExtra final : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const std::string& windowID)>;
    // `opener` is the one the main window stored; the item and the panel store it again when they
    // appear. `quit` ends the app.
    MenuBarExtra(AppEnvironmentObject* environment, Opener opener, std::function<void()> quit, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Shows or hides the item as the switch and the tray say; at once, so the desktop's panel
    // gains or loses it in this turn.
    void follow();
    // Whether the item is on screen: the switch on and a tray to show it in.
    bool shown() const { return item_ && item_->isVisible(); }
    // The binding's write, as a desktop that takes the item out would make it: only a changed value
    // reaches the store, so an unchanged one sends no change notice.
    void write(bool present);

    QSystemTrayIcon* item() const { return item_; }
    QQuickWindow* panel() const { return panel_; }
    void togglePanel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeItem();
    void openPanel();
    // At the pointer of the last activation, kept inside the free area of the pointer's screen.
    void place();
    QIcon icon() const;

    AppEnvironmentObject* environment_;
    Opener opener_;
    std::function<void()> quit_;
    QPointer<QSystemTrayIcon> item_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<MenuPanelObject> content_;
    QPointer<QQuickWindow> panel_;
    QPoint pointer_;
    Subscription watch_;
};

}  // namespace kiv::app
