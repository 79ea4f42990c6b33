#include "KivTidewell/AppEnvironment.h"
#include "KivTidewell/AppLaunch.h"

#include "AppCommands.h"
#include "AppEnvironmentObject.h"
#include "SettingsFeature/SettingsView.h"
#include "SettingsViewObject.h"

#include <QApplication>
#include <QMessageBox>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "AppWindow.h"
#include "DesignSystemQml/DesignSystemQml.h"

namespace kiv::app {

AppCommands::AppCommands(AppEnvironmentObject* environment, QObject* parent)
    : QObject(parent), environment_(environment) {
    connect(environment_, &AppEnvironmentObject::canCheckForUpdatesChanged, this, &AppCommands::canCheckForUpdatesChanged);
}

AppCommands::~AppCommands() {
    if (settingsWindow_) delete settingsWindow_.data();
}

QVariantList AppCommands::goItems() const {
    QVariantList items;
    for (const auto& item : goMenuItems()) {
        const auto raw = area::rawValue(item.area);
        items.append(QVariantMap{{"area", QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()))},
                                 {"title", QString::fromUtf8(item.title.data(), static_cast<qsizetype>(item.title.size()))},
                                 {"shortcut", QStringLiteral("Ctrl+") + QChar(item.digit)}});
    }
    return items;
}

bool AppCommands::canCheckForUpdates() const { return environment_->canCheckForUpdates(); }

void AppCommands::go(const QString& area) {
    if (auto parsed = area::fromRawValue(area.toStdString())) environment_->core()->open(parsed);
}

void AppCommands::checkForUpdates() {
    if (canCheckForUpdates()) environment_->core()->updaterController().checkForUpdates();
}

void AppCommands::openSettings() {
    AppEnvironment& e = *environment_->core();
    // Ahead of other apps' windows, so the settings window opens in front.
    e.facilities().activation->activate();
    if (e.openWindowAction()) return e.openWindowAction()("settings");
    showSettingsWindow();
}

void AppCommands::showSettingsWindow() {
    if (!settingsWindow_) {
        if (!engine_) {
            engine_ = std::make_unique<QQmlEngine>();
            qml::prepareEngine(*engine_);
        }
        AppEnvironment& e = *environment_->core();
        if (!settingsView_)
            settingsView_ = std::make_unique<SettingsViewObject>(std::make_unique<SettingsView>(e.settings(), e.settingsActions()));
        QQuickWindow* made = makeSideWindow(*engine_, QStringLiteral("SettingsWindow.qml"), QStringLiteral("settings"),
                                            settingsView_.get(), QStringLiteral("settings"));
        if (!made) return;
        settingsWindow_ = made;
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->requestActivate();
}

void AppCommands::showHistory() { environment_->setShowHistory(true); }

void AppCommands::sendFeedback() { environment_->core()->sendFeedback(); }

void AppCommands::uninstall() {
    environment_->core()->uninstallSelf([] { QCoreApplication::quit(); });
}

void AppCommands::quit() { QCoreApplication::quit(); }

void AppCommands::about() {
    QMessageBox::about(nullptr, QStringLiteral("About Kiv Tidewell"),
                       QStringLiteral("Kiv Tidewell\nVersion %1").arg(QCoreApplication::applicationVersion()));
}

}  // namespace kiv::app
