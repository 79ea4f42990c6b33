#include "KivTidewell/AlertMonitor.h"
#include "KivTidewell/AppEnvironment.h"

#include "AppDelegate.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>

#include "AppEnvironmentObject.h"
#include "DesignSystemQml/SymbolImages.h"
#include "FileSystemKit/FileFacts.h"
#include "ScanFlowUIQml/QtScheduler.h"
#include "TaskbarPresence.h"

namespace kiv::app {

AppDelegate::AppDelegate(AppEnvironmentObject* environment, MonitorStart startMonitor, QObject* parent)
    : QObject(parent), environment_(environment), startMonitor_(std::move(startMonitor)),
      main_(std::make_shared<QtScheduler>()), presence_(std::make_unique<TaskbarPresence>()) {}

AppDelegate::~AppDelegate() {
    if (statusItem_) delete statusItem_.data();
}

AppDelegate::MonitorStart AppDelegate::defaultMonitorStart() {
    return [](std::shared_ptr<AppEnvironment> environment) { return AlertMonitor::startForApp(std::move(environment)); };
}

void AppDelegate::start() {
    if (started_) return;
    started_ = true;
    QTimer::singleShot(0, this, [this] {
        runLaunch(*this);
        emit launched();
    });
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
    const bool on = environment_->core()->settings().menuBarEnabled.value();
    QGuiApplication::setQuitOnLastWindowClosed(quitsAfterLastWindowClosed(on));
    if (on && !statusItem_) {
        auto* item = new QSystemTrayIcon;
        const QImage drawing = qml::renderSymbolIcon(qml::symbolIcon(QStringLiteral("sparkles")), Qt::white, QSize(64, 64));
        item->setIcon(QIcon(QPixmap::fromImage(drawing)));
        item->setToolTip(QStringLiteral("Kiv Tidewell"));
        connect(item, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                environment_->core()->open(std::nullopt);
        });
        statusItem_ = item;
    }
    if (statusItem_) statusItem_->setVisible(on);
}

void AppDelegate::installNotificationDelegate() { environment_->core()->routeNotificationClicks(); }

void AppDelegate::recordLaunch() { environment_->core()->recordLaunch(); }

void AppDelegate::checkWhatsNew() { environment_->core()->checkWhatsNew(); }

void AppDelegate::startAlertMonitor() {
    if (startMonitor_) monitor_ = startMonitor_(environment_->core());
}

}  // namespace kiv::app
