// The app's commands as the menu button and the window's shortcuts offer them: the update check,
// Settings, History, the Go menu's ten areas, the feedback mail, the app's removal of itself and
// Quit. The choices are the graph's and AppLaunch's; this adapter only forwards.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

#include "CleanerCore/ScanItem.h"

#include <QQuickWindow>
class QQmlEngine;

namespace kiv {
class AppEnvironment;
}

namespace kiv::app {

class AppEnvironmentObject;

class AppCommands : public QObject {
    Q_OBJECT
    // {area, title, shortcut} for each Go item, in order.
    Q_PROPERTY(QVariantList goItems READ goItems CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    explicit AppCommands(AppEnvironmentObject* environment, QObject* parent = nullptr);
    ~AppCommands() override;

    QVariantList goItems() const;
    bool canCheckForUpdates() const;
    // The window "settings", once it has been opened.
    QQuickWindow* settingsWindow() const { return settingsWindow_; }

    Q_INVOKABLE void go(const QString& area);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void showHistory();
    Q_INVOKABLE void sendFeedback();
    Q_INVOKABLE void uninstall();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void about();

signals:
    void canCheckForUpdatesChanged();

private:
    AppEnvironmentObject* environment_;
    // The settings window's own, made with it.
    std::unique_ptr<QQmlEngine> engine_;
    QPointer<QQuickWindow> settingsWindow_;
};

}  // namespace kiv::app
