// The app's delegate over the toolkit: it runs the launch once the event loop turns (after the
// first frame of the window the app opens on), keeps the process alive after the last window
// closes while the menu-bar item is on, keeps the windows in or out of the task bar as the Dock
// and menu-bar switches say (again on every change, one turn after it), shows the menu-bar item,
// sends a clicked notification to its area or tool, and starts the alert monitor last, which then
// runs for as long as the delegate, that is the process.
//
// The menu-bar item and its panel are the MenuBarExtra's; the process stays after its last window
// only while that item is shown, as a desktop without a tray would leave the app running unseen.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

#include <functional>
#include <memory>

#include "KivTidewell/AppLaunch.h"
#include "SettingsStore/ChangeSignal.h"

namespace kiv {
class AlertMonitor;
class AppEnvironment;
class Scheduler;
}

namespace kiv::app {

class AppEnvironmentObject;
class MenuBarExtra;
class TaskbarPresence;

class AppDelegate final : public QObject, private LaunchSteps {
    Q_OBJECT
public:
    static constexpr int firstFrameWaitMilliseconds = 1000;
    // Starts the running system's monitor over the graph; tests hand in their own.
    using MonitorStart = std::function<std::shared_ptr<AlertMonitor>(std::shared_ptr<AppEnvironment>)>;
    explicit AppDelegate(AppEnvironmentObject* environment, MonitorStart startMonitor = defaultMonitorStart(),
                         QObject* parent = nullptr);
    ~AppDelegate() override;

    // Posts the launch to the event loop's first turn; a second call does nothing. Given the
    // window the app opens on, the launch waits for that window's first frame instead, so that
    // its file writes and its menu-bar item come after the window is on the screen; a window that
    // shows no frame within a second does not hold it back.
    void start(QWindow* shownFirst = nullptr);
    QSystemTrayIcon* statusItem() const;
    // None until the launch has run.
    MenuBarExtra* menuBar() const { return menuBar_.get(); }
    TaskbarPresence& presence() { return *presence_; }
    // Absent until the launch's last step.
    const std::shared_ptr<AlertMonitor>& monitor() const { return monitor_; }
    static MonitorStart defaultMonitorStart();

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
    MonitorStart startMonitor_;
    std::shared_ptr<AlertMonitor> monitor_;
    std::shared_ptr<Scheduler> main_;
    std::unique_ptr<TaskbarPresence> presence_;
    std::unique_ptr<MenuBarExtra> menuBar_;
    Subscription dockWatch_;
    Subscription menuBarWatch_;
    bool started_ = false;
    bool launchPosted_ = false;
};

}  // namespace kiv::app
