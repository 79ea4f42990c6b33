// The app's delegate over the toolkit: it runs the launch once the event loop turns, keeps the
// process alive after the last window closes while the menu-bar item is on, keeps the windows in
// or out of the task bar as the Dock and menu-bar switches say (again on every change, one turn
// after it), shows the menu-bar item, sends a clicked notification to its area or tool, and starts
// the alert monitor last, which then runs for as long as the delegate, that is the process.
//
// The menu-bar item is a QSystemTrayIcon: Qt offers it as a StatusNotifierItem when a watcher on
// the session bus reports a registered host at start, else through the XEmbed tray.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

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
class TaskbarPresence;

class AppDelegate final : public QObject, private LaunchSteps {
    Q_OBJECT
public:
    // Starts the running system's monitor over the graph; tests hand in their own.
    using MonitorStart = std::function<std::shared_ptr<AlertMonitor>(std::shared_ptr<AppEnvironment>)>;
    explicit AppDelegate(AppEnvironmentObject* environment, MonitorStart startMonitor = defaultMonitorStart(),
                         QObject* parent = nullptr);
    ~AppDelegate() override;

    // Posts the launch to the event loop's first turn; a second call does nothing.
    void start();
    QSystemTrayIcon* statusItem() const { return statusItem_; }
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
    // Quitting after the last window and the menu-bar item, as menuBarEnabled says.
    void followMenuBar();

    AppEnvironmentObject* environment_;
    MonitorStart startMonitor_;
    std::shared_ptr<AlertMonitor> monitor_;
    std::shared_ptr<Scheduler> main_;
    std::unique_ptr<TaskbarPresence> presence_;
    QPointer<QSystemTrayIcon> statusItem_;
    Subscription dockWatch_;
    Subscription menuBarWatch_;
    bool started_ = false;
};

}  // namespace kiv::app
