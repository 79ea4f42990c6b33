// The graph's headers come ahead of any Qt header (see AppEnvironmentObject.h).
#include "KivTidewell/AppEnvironment.h"

#include "AreaPages.h"

#include "AppEnvironmentObject.h"
#include "AreaScreens.h"
#include "ClutterScreen.h"
#include "PhotoDeletionQuestion.h"

namespace kiv::app {

// Takes its own copy of the facilities and completes it before handing it to the graph: the
// question has to exist first, since its confirmer goes in. An application state passed in is
// kept.
AreaPageHost::AreaPageHost(AppFacilities facilities, Area area)
    : question_(std::make_unique<qml::PhotoDeletionQuestion>(facilities.main)), area_(area) {
    facilities.confirmPhotoDeletion = question_->confirmer();
    if (!facilities.applicationState) facilities.applicationState = std::make_shared<QtApplicationState>();
    environment_ = AppEnvironment::make(std::move(facilities));
    environment_->setSelectedArea(area);
    screens_ = std::make_unique<AreaScreens>(environment_);
}

// The screens go first, while the graph and the question they were built over still stand.
AreaPageHost::~AreaPageHost() { screens_.reset(); }

// Null on the Files page, checked before asking the screens, because asking would build the flow.
qml::ScanFlowModelObject* AreaPageHost::cleanupFlow() const {
    return area_ == Area::files ? nullptr : screens_->cleanup();
}
qml::ClutterScreen* AreaPageHost::clutterScreen() const {
    return area_ == Area::files ? screens_->clutter() : nullptr;
}

// The first call builds the area's screen.
QVariantMap AreaPageHost::properties() const {
    if (area_ == Area::files)
        return {{"screen", QVariant::fromValue(clutterScreen())}, {"photoQuestion", QVariant::fromValue(question_.get())}};
    return {{"flow", QVariant::fromValue(cleanupFlow())}};
}

std::unique_ptr<AreaPageHost> makeAreaPage(Area area, std::shared_ptr<Scheduler> main) {
    return std::make_unique<AreaPageHost>(AppFacilities::system(std::move(main)), area);
}

}  // namespace kiv::app
