// What the main window shows, decided here and bound in QML: the onboarding gate and its pages'
// model, the area shown, the sidebar's groups and row size, the banner's announcement and its
// link, the release notes, the History sheet's store, the Smart Scan follow-ups, the shared
// floating orb and the orb window that follows the main window. Over the app's object graph;
// main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <string>

#include "SettingsStore/ChangeSignal.h"

namespace kiv {
class AppEnvironment;
namespace qml {
class FloatingOrbObject;
class HistoryStore;
class SmartScanModelObject;
class PhotoDeletionQuestion;
class OnboardingModelObject;
}  // namespace qml
}  // namespace kiv

namespace kiv::app {

class AppEnvironmentObject;
class AreaScreens;
class DoubleClickChoice;
class FloatingOrbWindow;

class MainWindowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* environment READ environmentObject CONSTANT)
    Q_PROPERTY(bool onboarded READ onboarded NOTIFY onboardedChanged)
    Q_PROPERTY(QObject* onboarding READ onboarding CONSTANT)
    // The area's case: the selected one, Smart Scan when none is.
    Q_PROPERTY(int shownArea READ shownArea NOTIFY shownAreaChanged)
    // Empty when there is none; else id, title, body, link (empty for no button) and buttonTitle.
    Q_PROPERTY(QVariantMap announcement READ announcement NOTIFY announcementChanged)
    Q_PROPERTY(QString lastSeenVersion READ lastSeenVersion NOTIFY lastSeenVersionChanged)
    Q_PROPERTY(QObject* floatingOrb READ floatingOrb CONSTANT)
    Q_PROPERTY(QObject* historyStore READ historyStore CONSTANT)
    // The Smart Scan area's model, made when the window first shows the area.
    Q_PROPERTY(QObject* smartScan READ smartScan CONSTANT)
    // The areas' screens, made when first shown: the Cleanup flow and the Files screen.
    Q_PROPERTY(QObject* cleanupFlow READ cleanupFlow CONSTANT)
    Q_PROPERTY(QObject* clutterScreen READ clutterScreen CONSTANT)
    // The photo library's question the graph was built with; null when its maker kept none.
    Q_PROPERTY(QObject* photoQuestion READ photoQuestion CONSTANT)
    // A sheet is open over the window: the orb window hides.
    Q_PROPERTY(bool sheetOpen READ sheetOpen WRITE setSheetOpen NOTIFY sheetOpenChanged)
    // What a double click on the title strip does.
    Q_PROPERTY(QObject* doubleClickChoice READ doubleClickChoice CONSTANT)

public:
    // `question` is the one whose confirmer the graph's photo library was given, if any.
    explicit MainWindowModel(std::unique_ptr<AppEnvironmentObject> environment,
                             std::unique_ptr<qml::PhotoDeletionQuestion> question = nullptr, QObject* parent = nullptr);
    ~MainWindowModel() override;

    AppEnvironmentObject* environment() const { return environment_.get(); }
    QObject* environmentObject() const;
    const std::shared_ptr<AppEnvironment>& core() const;
    bool onboarded() const;
    QObject* onboarding() const;
    int shownArea() const;
    QVariantMap announcement() const;
    QString lastSeenVersion() const;
    QObject* floatingOrb() const;
    QObject* historyStore() const;
    QObject* smartScan();
    QObject* cleanupFlow() const;
    QObject* clutterScreen() const;
    QObject* photoQuestion() const;
    QObject* doubleClickChoice() const;
    bool sheetOpen() const { return sheetOpen_; }
    void setSheetOpen(bool open);
    // Stores the opener into the graph's open-window action.
    void storeOpener(std::function<void(const std::string& windowID)> opener);
    // Shows, raises and activates the window the content is in, once it has handed itself in.
    void showWindow();
    // None until the window first hands itself in.
    FloatingOrbWindow* orbWindow() const { return orbWindow_.get(); }

    Q_INVOKABLE void selectArea(int area);
    // {main: [area], bottom: [area], rowHeight, rowGap} for the shown areas (raw names) and height.
    Q_INVOKABLE QVariantMap sidebarLayout(const QStringList& visibleAreas, double height) const;
    Q_INVOKABLE QVariantList whatsNewNotes(const QString& version) const;
    Q_INVOKABLE void dismissAnnouncement(const QString& id);
    Q_INVOKABLE void openLink(const QString& url);
    Q_INVOKABLE void openFromSmartScan(int area);
    Q_INVOKABLE void openFinding(const QString& finding);
    // The window the main window's content is in: the orb window follows it, and opening "main"
    // brings it forward.
    Q_INVOKABLE void attach(QQuickWindow* window);

signals:
    void onboardedChanged();
    void shownAreaChanged();
    void announcementChanged();
    void lastSeenVersionChanged();
    void sheetOpenChanged();

private:
    // The question outlives the graph's flows: its going answers a waiting worker no.
    std::unique_ptr<qml::PhotoDeletionQuestion> question_;
    std::unique_ptr<AppEnvironmentObject> environment_;
    std::unique_ptr<qml::FloatingOrbObject> orb_;
    std::unique_ptr<qml::HistoryStore> history_;
    std::unique_ptr<qml::SmartScanModelObject> smartScan_;
    std::unique_ptr<qml::OnboardingModelObject> onboarding_;
    std::unique_ptr<FloatingOrbWindow> orbWindow_;
    std::unique_ptr<DoubleClickChoice> doubleClick_;
    QPointer<QQuickWindow> window_;
    std::unique_ptr<AreaScreens> screens_;
    bool sheetOpen_ = false;
    Subscription onboarded_, dismissed_, graph_;
};

}  // namespace kiv::app
