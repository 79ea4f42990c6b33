#include "KivTidewell/AlertMonitor.h"
#include "KivTidewell/AppEnvironment.h"

#include "AppDelegate.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTimer>

#include "AppEnvironmentObject.h"
#include "FileSystemKit/FileFacts.h"
#include "MenuBarExtra.h"
#include "ScanFlowUIQml/QtScheduler.h"
#include "TaskbarPresence.h"

namespace kiv::app {

AppDelegate::AppDelegate(AppEnvironmentObject* environment, MonitorStart startMonitor, QObject* parent)
    : QObject(parent), environment_(environment), startMonitor_(std::move(startMonitor)),
      main_(std::make_shared<QtScheduler>()), presence_(std::make_unique<TaskbarPresence>()) {}

AppDelegate::~AppDelegate() = default;

QSystemTrayIcon* AppDelegate::statusItem() const { return menuBar_ ? menuBar_->item() : nullptr; }

AppDelegate::MonitorStart AppDelegate::defaultMonitorStart() {
    return [](std::shared_ptr<AppEnvironment> environment) { return AlertMonitor::startForApp(std::move(environment)); };
}

void AppDelegate::start(QWindow* shownFirst) {
    if (started_) return;
    started_ = true;
    // Once, from whichever comes first.
    auto post = [this] {
        if (launchPosted_) return;
        launchPosted_ = true;
        QTimer::singleShot(0, this, [this] {
            runLaunch(*this);
            emit launched();
        });
    };
    auto* quick = qobject_cast<QQuickWindow*>(shownFirst);
    if (!quick) return post();
    // The frame is swapped on the render thread; the launch runs on this one.
    connect(quick, &QQuickWindow::frameSwapped, this, post, static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(firstFrameWaitMilliseconds, this, post);
}

bool AppDelegate::preventCloudDownloads() { return CloudGuard::preventDownloads(); }

void AppDelegate::applyActivationPolicy(bool reactivate) {
    const auto& settings = environment_->core()->settings();
    kiv::applyActivationPolicy(*presence_, wantedActivationPolicy(settings.showDockIcon.value(), settings.menuBarEnabled.value()),
                               reactivate, *main_);
    followMenuBar();
}

void AppDelegate::watchActivationSettings() {
    auto& settings = environment_->core()->settings();
    // A setting speaks before it takes its new value, so the policy is worked out on the next turn.
    auto changed = [this](const bool&) { main_->post([this] { applyActivationPolicy(true); }); };
    dockWatch_ = settings.showDockIcon.subscribe(changed);
    menuBarWatch_ = settings.menuBarEnabled.subscribe(changed);
}

void AppDelegate::followMenuBar() {
    if (!menuBar_)
        menuBar_ = std::make_unique<MenuBarExtra>(environment_, environment_->core()->openWindowAction(),
                                                  [] { QCoreApplication::quit(); });
    menuBar_->follow();
    QGuiApplication::setQuitOnLastWindowClosed(quitsAfterLastWindowClosed(menuBar_->shown()));
}

void AppDelegate::installNotificationDelegate() { environment_->core()->routeNotificationClicks(); }

void AppDelegate::recordLaunch() { environment_->core()->recordLaunch(); }

void AppDelegate::checkWhatsNew() { environment_->core()->checkWhatsNew(); }

void AppDelegate::startAlertMonitor() {
    if (startMonitor_) monitor_ = startMonitor_(environment_->core());
}

}  // namespace kiv::app
