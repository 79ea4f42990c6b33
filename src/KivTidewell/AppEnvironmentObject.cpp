/*
 * Puts the object graph behind a QObject, so that Qt code can read and change its navigation state
 * through properties. Getters ask the graph each time, and areas and tabs cross the border as
 * their raw text names. Setters only forward to the graph and emit nothing themselves: the change
 * signal comes back through the subscription made in the constructor, so changes made by links,
 * menus or notifications reach Qt the same way. The factory fills in the Qt-side facilities before
 * it builds the graph from them.
 */
#include "KivTidewell/AppEnvironment.h"

#include "AppEnvironmentObject.h"
#include "DesktopNotifications.h"
#include "ShellFacilities.h"

#include <QGuiApplication>

namespace kiv::app {

namespace {
// The length is passed along because a string_view need not end in a zero byte; Qt takes it as a
// signed size, hence the cast.
QString text(std::string_view raw) { return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())); }
}  // namespace

// Any state but active, such as inactive or hidden, gives false.
bool QtApplicationState::isActive() const { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

AppEnvironmentObject::AppEnvironmentObject(std::shared_ptr<AppEnvironment> environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    using Field = AppEnvironment::Field;
    // The callback holds a bare `this`, while the graph is shared and may outlive this object, so
    // the subscription is kept in a member instead of being dropped or handed elsewhere.
    changes_ = environment_->subscribe([this](Field field) {
        // Has no default case, so a compiler that checks enum switches can point out a newly added
        // Field that is not mapped here.
        switch (field) {
        case Field::selectedArea: emit selectedAreaChanged(); break;
        case Field::appsTab: emit appsTabChanged(); break;
        case Field::speedTab: emit speedTabChanged(); break;
        case Field::clutterTab: emit clutterTabChanged(); break;
        case Field::appsStarted: emit appsStartedChanged(); break;
        case Field::speedStarted: emit speedStartedChanged(); break;
        case Field::clutterStarted: emit clutterStartedChanged(); break;
        case Field::showHistory: emit showHistoryChanged(); break;
        case Field::showWhatsNew: emit showWhatsNewChanged(); break;
        case Field::canCheckForUpdates: emit canCheckForUpdatesChanged(); break;
        // A new rule pack may switch areas on or off.
        case Field::rules: emit visibleAreasChanged(); break;
        // Nothing in this object exposes the recommendation, so there is no signal to send.
        case Field::menuRecommendation: break;
        }
    });
}

AppEnvironmentObject::~AppEnvironmentObject() = default;

std::unique_ptr<AppEnvironmentObject> AppEnvironmentObject::makeForApp(std::shared_ptr<Scheduler> main,
                                                                       platform::PhotoDeletionConfirmer confirmPhotoDeletion) {
    // Every facility must be in place before make() below, which moves the whole set into the
    // graph.
    auto facilities = AppFacilities::system(std::move(main));
    facilities.confirmPhotoDeletion = std::move(confirmPhotoDeletion);
    facilities.applicationState = std::make_shared<QtApplicationState>();
    // Runs before the notification center is assigned, so the desktop one stands whatever this
    // step puts there.
    addShellFacilities(facilities);
    facilities.notificationCenter = std::make_shared<DesktopNotificationCenter>();
    // Clicks are routed from the launch on (AppDelegate).
    return std::make_unique<AppEnvironmentObject>(AppEnvironment::make(std::move(facilities)));
}

bool AppEnvironmentObject::appsStarted() const { return environment_->appsStarted(); }
void AppEnvironmentObject::setAppsStarted(bool on) { environment_->setAppsStarted(on); }
bool AppEnvironmentObject::speedStarted() const { return environment_->speedStarted(); }
void AppEnvironmentObject::setSpeedStarted(bool on) { environment_->setSpeedStarted(on); }
bool AppEnvironmentObject::clutterStarted() const { return environment_->clutterStarted(); }
void AppEnvironmentObject::setClutterStarted(bool on) { environment_->setClutterStarted(on); }
bool AppEnvironmentObject::showHistory() const { return environment_->showHistory(); }
void AppEnvironmentObject::setShowHistory(bool on) { environment_->setShowHistory(on); }
bool AppEnvironmentObject::showWhatsNew() const { return environment_->showWhatsNew(); }
void AppEnvironmentObject::setShowWhatsNew(bool on) { environment_->setShowWhatsNew(on); }
bool AppEnvironmentObject::canCheckForUpdates() const { return environment_->canCheckForUpdates(); }

// No selection is given as a null QString, which setSelectedArea() reads back as no selection,
// because isEmpty() is also true for a null string.
QString AppEnvironmentObject::selectedArea() const {
    const auto& area = environment_->selectedArea();
    return area ? text(area::rawValue(*area)) : QString();
}

void AppEnvironmentObject::setSelectedArea(const QString& raw) {
    if (raw.isEmpty()) return environment_->setSelectedArea(std::nullopt);
    // An unknown name is ignored and the selection stays as it was; only the empty text above
    // clears it.
    if (auto area = area::fromRawValue(raw.toStdString())) environment_->setSelectedArea(*area);
}

QString AppEnvironmentObject::appsTab() const { return text(ApplicationsView::rawValue(environment_->appsTab())); }
// A name that matches no tab changes nothing. A valid one also leaves the area's start page, so a
// single call may bring appsStartedChanged as well as appsTabChanged.
void AppEnvironmentObject::setAppsTab(const QString& raw) {
    if (auto tab = ApplicationsView::tabFromRawValue(raw.toStdString())) environment_->setAppsTab(*tab);
}

QString AppEnvironmentObject::speedTab() const { return text(PerformanceView::rawValue(environment_->speedTab())); }
void AppEnvironmentObject::setSpeedTab(const QString& raw) {
    if (auto tab = PerformanceView::tabFromRawValue(raw.toStdString())) environment_->setSpeedTab(*tab);
}

QString AppEnvironmentObject::clutterTab() const { return text(ClutterView::rawValue(environment_->clutterTab())); }
// As with the other tabs, there is no "none" to choose: the graph holds a tab at all times.
void AppEnvironmentObject::setClutterTab(const QString& raw) {
    if (auto tab = ClutterView::tabFromRawValue(raw.toStdString())) environment_->setClutterTab(*tab);
}

// Built afresh on each call in the sidebar's order, so a caller that keeps the list must read it
// again after visibleAreasChanged. If a new rule pack switches one area off, the next read is one
// name shorter.
QStringList AppEnvironmentObject::visibleAreas() const {
    QStringList names;
    for (const Area a : environment_->visibleAreas()) names.append(text(area::rawValue(a)));
    return names;
}

}  // namespace kiv::app
