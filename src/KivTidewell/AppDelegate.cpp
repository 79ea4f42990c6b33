#include "KivTidewell/AppEnvironment.h"

#include "AppDelegate.h"

#include <QApplication>
#include <QTimer>

#include "AppCommands.h"
#include "AppEnvironmentObject.h"
#include "FileSystemKit/FileFacts.h"
#include "MenuBarExtra.h"
#include "ScanFlowUIQml/QtScheduler.h"
#include "TaskbarPresence.h"

namespace kiv::app {

AppDelegate::AppDelegate(AppEnvironmentObject* environment, QObject* parent)
    : QObject(parent), environment_(environment), main_(std::make_shared<QtScheduler>()),
      presence_(std::make_unique<TaskbarPresence>()) {}

AppDelegate::~AppDelegate() = default;

QSystemTrayIcon* AppDelegate::statusItem() const { return menuBar_ ? menuBar_->item() : nullptr; }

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
    if (!menuBar_)
        menuBar_ = std::make_unique<MenuBarExtra>(environment_, environment_->core()->openWindowAction(),
                                                  [] { QCoreApplication::quit(); });
    menuBar_->follow();
    QGuiApplication::setQuitOnLastWindowClosed(quitsAfterLastWindowClosed(menuBar_->shown()));
}

// The desktop notification centre's click callback comes with the alerts; until then a click
// reaches routeNotification() only from the shell's own callers.
void AppDelegate::installNotificationDelegate() {}

void AppDelegate::recordLaunch() { environment_->core()->recordLaunch(); }

void AppDelegate::checkWhatsNew() { environment_->core()->checkWhatsNew(); }

// The alert monitor comes with the alerts; the launch keeps its place last.
void AppDelegate::startAlertMonitor() {}

void AppDelegate::routeNotification(const std::map<std::string, std::string>& userInfo) {
    auto read = [&](const char* key) -> std::optional<std::string> {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    routeNotification(read("trashedApp"), read("tool"), read("area"));
}

void AppDelegate::routeNotification(const std::optional<std::string>& trashedApp, const std::optional<std::string>& tool,
                                    const std::optional<std::string>& area) {
    AppEnvironment& e = *environment_->core();
    const auto target = notificationTarget(trashedApp, tool, area, [](std::string_view) { return false; });
    if (std::holds_alternative<NotificationTarget::TrashedApp>(target)) return AppCommands::open(e, Area::applications);
    if (auto open = std::get_if<NotificationTarget::Open>(&target)) return AppCommands::open(e, open->area);
    AppCommands::open(e, std::nullopt);
}

}  // namespace kiv::app
