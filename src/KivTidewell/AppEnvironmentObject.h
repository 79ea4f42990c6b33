// The object graph for QML: the nine navigation properties, read and written by raw names, the
// sidebar's areas, and the app's active state as the toolkit reports it. The graph itself stays
// plain C++; this adapter only forwards and follows its change notices.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "PlatformKit/ApplicationState.h"
#include "PlatformKit/PhotoLibrary.h"
#include "SettingsStore/ChangeSignal.h"

namespace kiv {
class AppEnvironment;
class Scheduler;
}  // namespace kiv

// The graph's headers reach engines whose members are named like Qt's keywords, so only the
// adapter's source includes them, ahead of any Qt header.
namespace kiv::app {

// Active while the application state is Qt::ApplicationActive. On the main thread.
class QtApplicationState final : public platform::ApplicationState {
public:
    bool isActive() const override;
};

class AppEnvironmentObject : public QObject {
    Q_OBJECT
    // An area's raw name, or empty for none.
    Q_PROPERTY(QString selectedArea READ selectedArea WRITE setSelectedArea NOTIFY selectedAreaChanged)
    Q_PROPERTY(QString appsTab READ appsTab WRITE setAppsTab NOTIFY appsTabChanged)
    Q_PROPERTY(QString speedTab READ speedTab WRITE setSpeedTab NOTIFY speedTabChanged)
    Q_PROPERTY(QString clutterTab READ clutterTab WRITE setClutterTab NOTIFY clutterTabChanged)
    Q_PROPERTY(bool appsStarted READ appsStarted WRITE setAppsStarted NOTIFY appsStartedChanged)
    Q_PROPERTY(bool speedStarted READ speedStarted WRITE setSpeedStarted NOTIFY speedStartedChanged)
    Q_PROPERTY(bool clutterStarted READ clutterStarted WRITE setClutterStarted NOTIFY clutterStartedChanged)
    Q_PROPERTY(bool showHistory READ showHistory WRITE setShowHistory NOTIFY showHistoryChanged)
    Q_PROPERTY(bool showWhatsNew READ showWhatsNew WRITE setShowWhatsNew NOTIFY showWhatsNewChanged)
    Q_PROPERTY(QStringList visibleAreas READ visibleAreas NOTIFY visibleAreasChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    explicit AppEnvironmentObject(std::shared_ptr<AppEnvironment> environment, QObject* parent = nullptr);
    ~AppEnvironmentObject() override;
    // The app's graph over this platform's facilities and the toolkit's application state. Throws
    // when not even an in-memory database can be made. `confirmPhotoDeletion` is the photo
    // library's question; without one it answers no.
    static std::unique_ptr<AppEnvironmentObject> makeForApp(std::shared_ptr<Scheduler> main,
                                                            platform::PhotoDeletionConfirmer confirmPhotoDeletion = {});

    const std::shared_ptr<AppEnvironment>& core() const { return environment_; }

    QString selectedArea() const;
    void setSelectedArea(const QString& raw);
    QString appsTab() const;
    void setAppsTab(const QString& raw);
    QString speedTab() const;
    void setSpeedTab(const QString& raw);
    QString clutterTab() const;
    void setClutterTab(const QString& raw);
    bool appsStarted() const;
    void setAppsStarted(bool on);
    bool speedStarted() const;
    void setSpeedStarted(bool on);
    bool clutterStarted() const;
    void setClutterStarted(bool on);
    bool showHistory() const;
    void setShowHistory(bool on);
    bool showWhatsNew() const;
    void setShowWhatsNew(bool on);
    QStringList visibleAreas() const;
    bool canCheckForUpdates() const;

signals:
    void selectedAreaChanged();
    void appsTabChanged();
    void speedTabChanged();
    void clutterTabChanged();
    void appsStartedChanged();
    void speedStartedChanged();
    void clutterStartedChanged();
    void showHistoryChanged();
    void showWhatsNewChanged();
    void visibleAreasChanged();
    void canCheckForUpdatesChanged();

private:
    std::shared_ptr<AppEnvironment> environment_;
    Subscription changes_;
};

}  // namespace kiv::app
