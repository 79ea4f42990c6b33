#include "KivTidewell/AppEnvironment.h"
#include "KivTidewell/AppLaunch.h"

#include "AppCommands.h"
#include "AppEnvironmentObject.h"

#include <QApplication>
#include <QMessageBox>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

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
    if (!settingsWindow_) {
        if (!engine_) engine_ = std::make_unique<QQmlEngine>();
        QQmlComponent component(engine_.get(), QUrl(QStringLiteral("qrc:/qt/qml/Kiv/Shell/SettingsWindow.qml")));
        auto* made = qobject_cast<QQuickWindow*>(component.create());
        if (!made) {
            qWarning("The settings window cannot be made: %s", qPrintable(component.errorString()));
            return;
        }
        made->setObjectName(QStringLiteral("settings"));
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
