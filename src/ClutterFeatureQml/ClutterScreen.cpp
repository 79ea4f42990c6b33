/*
 * Joins a file flow and an optional photo flow into one screen object and keeps the tab bar's
 * visibility in step with them. The constructor builds both flow objects, listens to the file
 * flow's phase and takes a first reading of the visibility. Later phase changes, tab choices and
 * refreshes end in update(), which compares a fresh reading with the stored one and signals only a
 * difference.
 */
#include "ClutterScreen.h"

#include <QPointer>

namespace kiv::qml {

namespace {
ClutterView::TabState stateFor(std::optional<ClutterScreen::Bindings> bindings) {
    if (!bindings) return ClutterView::TabState();
    return ClutterView::TabState(std::move(bindings->tab), std::move(bindings->started));
}
}  // namespace

ClutterScreen::ClutterScreen(std::shared_ptr<ScanFlowModel> files, std::shared_ptr<ScanFlowModel> photos,
                             std::optional<Bindings> bindings, QObject* parent)
    : QObject(parent), state_(stateFor(std::move(bindings))) {
    // Stays empty without a photo flow, so the file screen is then handed an empty function. It
    // must be filled before the move into filesScreen() below.
    std::function<void()> openPhotos;
    if (photos) {
        // The flow object outlives no screen, but a link may still be pressed while it goes.
        openPhotos = [self = QPointer<ClutterScreen>(this)] {
            if (self) self->choose(QString::fromUtf8(ClutterView::rawValue(ClutterView::Tab::photos)));
        };
        photos_ = std::make_unique<ScanFlowModelObject>(std::move(photos), ClutterFeature::photosScreen());
    }
    files_ = std::make_unique<ScanFlowModelObject>(std::move(files), ClutterFeature::filesScreen(std::move(openPhotos)));
    connect(files_.get(), &ScanFlowModelObject::phaseChanged, this, &ClutterScreen::update);
    // Needs files_ in place, since the reading goes through its core's phase. Setting it here
    // keeps the first update() from signalling a change that never happened.
    shown_ = showsTabBar();
}

ClutterScreen::~ClutterScreen() = default;

QString ClutterScreen::tab() const { return QString::fromUtf8(ClutterView::rawValue(state_.tab())); }

void ClutterScreen::choose(const QString& raw) {
    auto tab = ClutterView::tabFromRawValue(raw.toStdString());
    if (!tab || (!photos_ && *tab == ClutterView::Tab::photos)) return;
    // Read before state_.choose() overwrites both values. Choosing the selected tab on a screen
    // not yet started still signals, because `started` shares tabChanged.
    const bool same = *tab == state_.tab() && state_.started();
    state_.choose(*tab);
    if (!same) emit tabChanged();
    update();
}

bool ClutterScreen::showsTabBar() const {
    return ClutterView::showsTabBar(photos_ != nullptr, state_.started(), state_.tab(), files_->core()->phase().kind);
}

QStringList ClutterScreen::tabs() const {
    QStringList out;
    for (auto t : ClutterView::allTabs) out << QString::fromUtf8(ClutterView::rawValue(t));
    return out;
}

QString ClutterScreen::tabTitle(const QString& raw) const {
    auto tab = ClutterView::tabFromRawValue(raw.toStdString());
    return tab ? QString::fromUtf8(ClutterView::title(*tab)) : QString();
}

int ClutterScreen::changeDuration(bool reduceMotion) const {
    auto s = ClutterView::changeSeconds(reduceMotion);
    // Adding 0.5 rounds to the nearest millisecond where the cast alone would cut: 0.0126 s gives
    // 12.6, then 13.1, then 13.
    return s ? static_cast<int>(*s * 1000 + 0.5) : 0;
}

void ClutterScreen::refresh() {
    emit tabChanged();
    update();
}

void ClutterScreen::update() {
    const bool now = showsTabBar();
    if (now == shown_) return;
    // Stored before the signal, so a handler that leads back into update() compares with the new
    // value.
    shown_ = now;
    emit showsTabBarChanged();
}

}  // namespace kiv::qml
