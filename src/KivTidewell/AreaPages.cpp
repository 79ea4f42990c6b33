// The graph's headers come ahead of any Qt header (see AppEnvironmentObject.h).
#include "KivTidewell/AppEnvironment.h"

#include "AreaPages.h"

#include "AppEnvironmentObject.h"
#include "CleanupFlow.h"
#include "ClutterScreen.h"
#include "PhotoDeletionQuestion.h"

namespace kiv::app {

struct AreaPageHost::Watch {
    Subscription changes;
};

AreaPageHost::AreaPageHost(AppFacilities facilities, Area area)
    : question_(std::make_unique<qml::PhotoDeletionQuestion>(facilities.main)) {
    facilities.confirmPhotoDeletion = question_->confirmer();
    if (!facilities.applicationState) facilities.applicationState = std::make_shared<QtApplicationState>();
    environment_ = AppEnvironment::make(std::move(facilities));
    environment_->setSelectedArea(area);
    watch_ = std::make_unique<Watch>();
    if (area == Area::files) {
        std::weak_ptr<AppEnvironment> weak = environment_;
        qml::ClutterScreen::Bindings bindings{
            {[weak] { auto e = weak.lock(); return e ? e->clutterTab() : ClutterView::Tab::files; },
             [weak](ClutterView::Tab t) { if (auto e = weak.lock()) e->setClutterTab(t); }},
            {[weak] { auto e = weak.lock(); return e && e->clutterStarted(); },
             [weak](bool on) { if (auto e = weak.lock()) e->setClutterStarted(on); }}};
        clutter_ = std::make_unique<qml::ClutterScreen>(environment_->clutterModel(), environment_->photosModel(),
                                                        std::move(bindings));
        watch_->changes = environment_->subscribe([screen = clutter_.get()](AppEnvironment::Field field) {
            if (field == AppEnvironment::Field::clutterTab || field == AppEnvironment::Field::clutterStarted)
                screen->refresh();
        });
    } else {
        cleanup_ = qml::makeCleanupFlow(environment_->cleanupModel());
    }
}

AreaPageHost::~AreaPageHost() {
    watch_.reset();
    clutter_.reset();
    cleanup_.reset();
}

QVariantMap AreaPageHost::properties() const {
    if (clutter_)
        return {{"screen", QVariant::fromValue(clutter_.get())}, {"photoQuestion", QVariant::fromValue(question_.get())}};
    return {{"flow", QVariant::fromValue(cleanup_.get())}};
}

std::unique_ptr<AreaPageHost> makeAreaPage(Area area, std::shared_ptr<Scheduler> main) {
    return std::make_unique<AreaPageHost>(AppFacilities::system(std::move(main)), area);
}

}  // namespace kiv::app
