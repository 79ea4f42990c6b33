/*
 * Joins the app's object graph to the QML of the main window. The constructor builds the helper
 * objects over the graph and subscribes to its changes, which come back out as Qt signals; getters
 * read the graph's current values, and the invokable methods check what QML passes before handing
 * it on. The orb window comes later, when the QML content hands in its window through attach(), so
 * state set before then is kept here and passed on at that point.
 */
#include "KivTidewell/AppEnvironment.h"
#include "KivTidewell/Announcements.h"
#include "KivTidewell/SidebarLayout.h"
#include "KivTidewell/WhatsNew.h"

#include "MainWindowModel.h"

#include <QQmlEngine>

#include "AppEnvironmentObject.h"
#include "AreaScreens.h"
#include "ClutterScreen.h"
#include "DesignSystemQml/OrbTypes.h"
#include "FloatingOrbWindow.h"
#include "HistoryEntries.h"
#include "SmartScanModelObject.h"
#include "PhotoDeletionQuestion.h"
#include "OnboardingModelObject.h"
#include "PermissionsKit/Permissions.h"
#include "PlatformKit/SystemVersion.h"
#include "TitleBarAreaView.h"

namespace kiv::app {

namespace {
QString text(std::string_view raw) { return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())); }

// Enum cases go to QML as plain integers, the same form selectArea() takes back.
QVariantList cases(const std::vector<Area>& areas) {
    QVariantList out;
    for (Area a : areas) out.append(static_cast<int>(a));
    return out;
}
}  // namespace

MainWindowModel::MainWindowModel(std::unique_ptr<AppEnvironmentObject> environment,
                                 std::unique_ptr<qml::PhotoDeletionQuestion> question, QObject* parent)
    : QObject(parent), question_(std::move(question)), environment_(std::move(environment)) {
    // A reference to the pointer environment_ holds, so the environment passed in must not be
    // null.
    const auto& graph = core();
    screens_ = std::make_unique<AreaScreens>(graph);
    // The orb lives as long as the graph; this face of it keeps the graph alive.
    orb_ = std::make_unique<qml::FloatingOrbObject>(std::shared_ptr<FloatingOrb>(graph, &graph->floatingOrb()));
    history_ = std::make_unique<qml::HistoryStore>(graph->database());
    doubleClick_ = std::make_unique<DoubleClickChoice>(graph->facilities().defaults);
    SettingsStore& settings = graph->settings();
    // The probe path is worked out once and kept in the callback, while access itself is checked
    // again at each call.
    onboarding_ = std::make_unique<qml::OnboardingModelObject>(std::make_unique<OnboardingModel>(
        settings, [probe = FullDiskAccess::probePath(graph->locations())] { return FullDiskAccess::isGranted(probe); },
        graph->facilities().main, graph->facilities().urlOpener, platform::runningSystemVersion().major));
    // Settings notify before they take the new value, so QML rereads them one turn later.
    onboarded_ = settings.hasCompletedOnboarding.subscribe(
        [this](const bool&) { QMetaObject::invokeMethod(this, &MainWindowModel::onboardedChanged, Qt::QueuedConnection); });
    dismissed_ = settings.dismissedAnnouncements.subscribe(
        [this](const auto&) { QMetaObject::invokeMethod(this, &MainWindowModel::announcementChanged, Qt::QueuedConnection); });
    // These signals go out at once, unlike the two settings signals above. The announcement has
    // two sources, dismissals and the rules, so both subscriptions raise the same signal.
    graph_ = graph->subscribe([this](AppEnvironment::Field field) {
        if (field == AppEnvironment::Field::selectedArea) emit shownAreaChanged();
        if (field == AppEnvironment::Field::rules) emit announcementChanged();
        // The launch stores the running version just before it raises the sheet, and the window
        // was made before the launch ran.
        if (field == AppEnvironment::Field::showWhatsNew) emit lastSeenVersionChanged();
    });
    graph->setOpenWindowAction([this](const std::string& id) {
        // window_ is a QPointer and clears itself when the window is destroyed, so this check
        // covers both the time before attach() and the time after the window is gone.
        if (id != "main" || !window_) return;
        window_->show();
        window_->raise();
        window_->requestActivate();
    });
}

MainWindowModel::~MainWindowModel() {
    // The graph outlives this model and must not call into it.
    core()->setOpenWindowAction(nullptr);
    // The orb window draws the object orb_ holds, and the screens were built over the graph, so
    // both go first, while orb_ and environment_ still exist.
    orbWindow_.reset();
    screens_.reset();
}

QObject* MainWindowModel::environmentObject() const { return environment_.get(); }
const std::shared_ptr<AppEnvironment>& MainWindowModel::core() const { return environment_->core(); }

QObject* MainWindowModel::cleanupFlow() const { return screens_->cleanup(); }
QObject* MainWindowModel::clutterScreen() const { return screens_->clutter(); }
QObject* MainWindowModel::photoQuestion() const { return question_.get(); }

bool MainWindowModel::onboarded() const { return core()->settings().hasCompletedOnboarding.value(); }
QObject* MainWindowModel::onboarding() const { return onboarding_.get(); }

int MainWindowModel::shownArea() const { return static_cast<int>(core()->selectedArea().value_or(Area::smartScan)); }

void MainWindowModel::selectArea(int area) {
    // QML passes a bare integer, and one out of range is ignored. The check holds only while
    // Area's values run from 0 without gaps, in step with allCases.
    if (area < 0 || area >= static_cast<int>(area::allCases.size())) return;
    core()->setSelectedArea(static_cast<Area>(area));
}

QVariantMap MainWindowModel::announcement() const {
    const auto a = core()->currentAnnouncement();
    if (!a) return {};
    return {{"id", text(a->id)},
            {"title", text(a->title)},
            {"body", text(a->body)},
            {"link", text(announcementLink(*a).value_or(""))},
            {"buttonTitle", text(a->buttonTitle.value_or("Learn More"))}};
}

void MainWindowModel::dismissAnnouncement(const QString& id) {
    // No signal is emitted here: the change comes back through the subscription made in the
    // constructor, which raises announcementChanged one turn later.
    core()->settings().dismissedAnnouncements.modify([&](auto& ids) { ids.push_back(id.toStdString()); });
}

void MainWindowModel::openLink(const QString& url) {
    // Without an opener in the facilities the click does nothing.
    if (const auto& opener = core()->facilities().urlOpener) opener->open(url.toStdString());
}

QString MainWindowModel::lastSeenVersion() const { return text(core()->settings().lastSeenVersion().value_or("")); }

QVariantList MainWindowModel::whatsNewNotes(const QString& version) const {
    QVariantList out;
    for (const auto& n : WhatsNew::notes(version.toStdString()))
        out.append(QVariantMap{{"symbol", text(n.symbol)}, {"title", text(n.title)}, {"text", text(n.text)}});
    return out;
}

QVariantMap MainWindowModel::sidebarLayout(const QStringList& visibleAreas, double height) const {
    std::vector<Area> visible;
    // Names that match no area are skipped; the rest keep the order QML gave them.
    for (const QString& raw : visibleAreas)
        if (auto a = area::fromRawValue(raw.toStdString())) visible.push_back(*a);
    const auto layout = SidebarLayout::make(visible, height);
    return {{"main", cases(layout.main)},
            {"bottom", cases(layout.bottom)},
            {"rowHeight", layout.rowHeight},
            {"rowGap", layout.rowGap}};
}

QObject* MainWindowModel::floatingOrb() const { return orb_.get(); }
QObject* MainWindowModel::historyStore() const { return history_.get(); }
QObject* MainWindowModel::doubleClickChoice() const { return doubleClick_.get(); }

void MainWindowModel::setSheetOpen(bool open) {
    // An unchanged value stops here, so a binding that writes the same state again neither touches
    // the orb window nor raises the signal.
    if (open == sheetOpen_) return;
    sheetOpen_ = open;
    if (orbWindow_) orbWindow_->setSheetOpen(open);
    emit sheetOpenChanged();
}

QObject* MainWindowModel::smartScan() {
    // Made on the first read and kept from then on, so later reads return the same object, as a
    // constant property must.
    if (!smartScan_) smartScan_ = std::make_unique<qml::SmartScanModelObject>(core()->smartScanModel());
    return smartScan_.get();
}

void MainWindowModel::openFromSmartScan(int area) {
    if (area < 0 || area >= static_cast<int>(area::allCases.size())) return;
    core()->openFromSmartScan(static_cast<Area>(area));
}

void MainWindowModel::openFinding(const QString& finding) {
    // An unknown finding name is ignored.
    if (auto f = smartScanFinding::fromRawValue(finding.toStdString())) core()->openFinding(*f);
}

void MainWindowModel::attach(QQuickWindow* window) {
    // Stored before the engine check, so opening "main" can bring the window forward even when no
    // orb window could be made.
    window_ = window;
    if (!orbWindow_ && window) {
        QQmlEngine* engine = qmlEngine(window);
        // A window without a QML engine gets no orb window for now; a later call tries again,
        // since orbWindow_ is still empty.
        if (!engine) return;
        orbWindow_ = std::make_unique<FloatingOrbWindow>(orb_->orb(), orb_.get(), *engine);
        // Passes on a sheet that was opened before the orb window existed, when setSheetOpen()
        // could only keep the flag.
        orbWindow_->setSheetOpen(sheetOpen_);
    }
    // Reached on each later call too, so one orb window is moved from window to window rather than
    // made anew; a null window is passed on as well.
    if (orbWindow_) orbWindow_->attach(window);
}

}  // namespace kiv::app
