// The app's delegate over the toolkit: it runs the launch once the event loop turns, keeps the
// process alive after the last window closes while the menu-bar item is on, keeps the windows in
// or out of the task bar as the Dock and menu-bar switches say (again on every change, one turn
// after it), shows the menu-bar item, and sends a clicked notification to its area or tool.
//
// The menu-bar item and its panel are the MenuBarExtra's; the process stays after its last window
// only while that item is shown, as a desktop without a tray would leave the app running unseen.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KivTidewell/AppLaunch.h"
#include "SettingsStore/ChangeSignal.h"

namespace kiv {
class Scheduler;
}

namespace kiv::app {

class AppEnvironmentObject;
class MenuBarExtra;
class TaskbarPresence;

class AppDelegate final : public QObject, private LaunchSteps {
    Q_OBJECT
public:
    explicit AppDelegate(AppEnvironmentObject* environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Posts the launch to the event loop's first turn; a second call does nothing.
    void start();
    QSystemTrayIcon* statusItem() const;
    // None until the launch has run.
    MenuBarExtra* menuBar() const { return menuBar_.get(); }
    TaskbarPresence& presence() { return *presence_; }

    // The user info of a clicked notification: "trashedApp", "tool", "area".
    void routeNotification(const std::map<std::string, std::string>& userInfo);
    void routeNotification(const std::optional<std::string>& trashedApp, const std::optional<std::string>& tool,
                           const std::optional<std::string>& area);

signals:
    void launched();

private:
    bool preventCloudDownloads() override;
    void applyActivationPolicy(bool reactivate) override;
    void watchActivationSettings() override;
    void installNotificationDelegate() override;
    void recordLaunch() override;
    void checkWhatsNew() override;
    void startAlertMonitor() override;
    // The menu-bar item as menuBarEnabled and the tray say, and quitting after the last window
    // unless the item is shown.
    void followMenuBar();

    AppEnvironmentObject* environment_;
    std::shared_ptr<Scheduler> main_;
    std::unique_ptr<TaskbarPresence> presence_;
    std::unique_ptr<MenuBarExtra> menuBar_;
    Subscription dockWatch_;
    Subscription menuBarWatch_;
    bool started_ = false;
};

}  // namespace kiv::app
