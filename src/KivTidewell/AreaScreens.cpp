// The graph's headers come ahead of any Qt header (see AppEnvironmentObject.h).
#include "KivTidewell/AppEnvironment.h"

#include "AreaScreens.h"

#include "CleanupFlow.h"
#include "ClutterScreen.h"

namespace kiv::app {

// Only a weak reference is kept, so the screens do not hold the graph alive.
AreaScreens::AreaScreens(std::shared_ptr<AppEnvironment> environment) : environment_(environment) {}

// The subscription's callback holds a bare pointer to the Files screen, so it must be cancelled
// before that screen goes.
AreaScreens::~AreaScreens() {
    changes_.cancel();
    clutter_.reset();
    cleanup_.reset();
}

// Null when the graph went before the flow was made; a flow already made is still returned.
qml::ScanFlowModelObject* AreaScreens::cleanup() {
    if (!cleanup_)
        if (auto e = environment_.lock()) cleanup_ = qml::makeCleanupFlow(e->cleanupModel());
    return cleanup_.get();
}

// The bindings hold the graph weakly: once it is gone, reads give the files tab and not started,
// and writes do nothing.
qml::ClutterScreen* AreaScreens::clutter() {
    if (clutter_) return clutter_.get();
    auto e = environment_.lock();
    if (!e) return nullptr;
    std::weak_ptr<AppEnvironment> weak = e;
    qml::ClutterScreen::Bindings bindings{
        {[weak] { auto g = weak.lock(); return g ? g->clutterTab() : ClutterView::Tab::files; },
         [weak](ClutterView::Tab t) { if (auto g = weak.lock()) g->setClutterTab(t); }},
        {[weak] { auto g = weak.lock(); return g && g->clutterStarted(); },
         [weak](bool on) { if (auto g = weak.lock()) g->setClutterStarted(on); }}};
    clutter_ = std::make_unique<qml::ClutterScreen>(e->clutterModel(), e->photosModel(), std::move(bindings));
    changes_ = e->subscribe([screen = clutter_.get()](AppEnvironment::Field field) {
        if (field == AppEnvironment::Field::clutterTab || field == AppEnvironment::Field::clutterStarted)
            screen->refresh();
    });
    return clutter_.get();
}

}  // namespace kiv::app
