/*
 * Keeps the uninstaller's state on the main scheduler and sends slow work to the background. Each
 * job gets copies of what it needs and only a weak reference to the model, so a result that
 * arrives after the model is gone is dropped. load() fills the context and the lists, and choose()
 * needs them to make a plan; reveal() and showTrashed() bring about what is lacking and then end
 * in choose().
 */
#include "ApplicationsFeature/AppsModel.h"

#include "AppCatalogKit/AppCatalog.h"
#include "CleanerCore/RawValues.h"

namespace kiv {

std::shared_ptr<AppsModel> AppsModel::make(std::shared_ptr<const AppsEngine> engine, FeatureServices services,
                                           std::shared_ptr<Scheduler> main, AppReader reader) {
    // The constructor is private, so make_shared cannot be used. A shared_ptr has to own the model
    // before load() or choose() runs, or weak_from_this() would give an empty reference and the
    // results would be lost.
    return std::shared_ptr<AppsModel>(new AppsModel(std::move(engine), std::move(services), std::move(main), std::move(reader)));
}

AppsModel::AppsModel(std::shared_ptr<const AppsEngine> engine, FeatureServices services, std::shared_ptr<Scheduler> main,
                     AppReader reader)
    : engine_(std::move(engine)), services_(std::move(services)), main_(main), reader_(std::move(reader)) {}

void AppsModel::changed() {
    if (onChange) onChange();
}

void AppsModel::setSearch(std::string text) {
    search_ = std::move(text);
    changed();
}

// The trashed app is looked at first, so it wins over a listed app with the same path. The pointer
// leads into the model's own state and holds only until trashedApp_ or apps_ changes.
const InstalledApp* AppsModel::appAt(const std::string& path) const {
    if (trashedApp_ && trashedApp_->path == path) return &*trashedApp_;
    for (const auto& app : apps_)
        if (app.path == path) return &app;
    return nullptr;
}

void AppsModel::load() {
    auto main = main_.lock();
    if (!main) return;
    // The three travel together, so the model never shows a new app list beside old launch items.
    struct Loaded {
        ScanContext context;
        std::vector<InstalledApp> apps;
        std::vector<LaunchItem> launchItems;
    };
    inBackground(
        main,
        [engine = engine_, makeContext = services_.makeContext] {
            Loaded loaded{makeContext(), {}, {}};
            loaded.apps = engine->installedApps(loaded.context, false);
            // The launch items are read against the list just made, so this step has to come
            // second.
            loaded.launchItems = engine->launchItems(loaded.context, loaded.apps);
            return loaded;
        },
        [weak = weak_from_this()](std::future<Loaded> outcome) {
            auto self = weak.lock();
            if (!self) return;
            try {
                auto loaded = outcome.get();
                self->context_ = std::move(loaded.context);
                self->apps_ = std::move(loaded.apps);
                self->launchItems_ = std::move(loaded.launchItems);
            } catch (const std::exception&) {
                // A failed read keeps the earlier lists and context, and onChange is not called.
                return;
            }
            self->changed();
            // A path chosen before or during the read gets its plan now, made from the fresh list.
            // This is how reveal() completes when it had to load first.
            if (self->chosenPath_) self->choose(*self->chosenPath_);
        });
}

// The old plan goes at once, so it is never shown under the new path. The argument may be
// chosenPath_ itself, as when load() calls this, so that field must not be cleared before it is
// assigned.
void AppsModel::choose(const std::string& path) {
    chosenPath_ = path;
    plan_.reset();
    // The job carries its own number. If A is chosen as 1 and B as 2, A's plan comes back with 1,
    // differs from choice_ and is dropped without touching isPlanning_, which by then speaks for
    // B.
    const std::uint64_t choice = ++choice_;
    const InstalledApp* app = appAt(path);
    auto main = main_.lock();
    if (!app || !context_ || !main) {
        changed();
        return;
    }
    // The bundle is already in the Trash, so only the reset plan, which leaves the application
    // itself out, makes sense.
    if (trashedApp_ && trashedApp_->path == path) mode_ = UninstallMode::reset;
    isPlanning_ = true;
    changed();
    // The finder weighs these apps' claims against the chosen one's. They are copied, since the
    // model's own list may be replaced while the job runs.
    std::vector<InstalledApp> others;
    for (const auto& a : apps_)
        if (a.path != path) others.push_back(a);
    inBackground(
        main,
        [engine = engine_, chosen = *app, mode = mode_, others = std::move(others), items = launchItems_,
         context = *context_] { return engine->plan(chosen, mode, others, items, context); },
        [weak = weak_from_this(), choice](std::future<ScanResult> outcome) {
            auto self = weak.lock();
            if (!self || self->choice_ != choice) return;
            self->isPlanning_ = false;
            // A plan that fails leaves plan_ empty, but isPlanning_ is already off and the change
            // is still announced.
            try {
                self->plan_ = outcome.get();
            } catch (const std::exception&) {
            }
            self->changed();
        });
}

// The trashed app is forgotten first, or appAt() could answer with it and choose() would switch
// the mode back to reset.
void AppsModel::reveal(const std::string& path) {
    trashedApp_.reset();
    mode_ = UninstallMode::remove;
    if (context_ && !apps_.empty()) {
        choose(path);
        return;
    }
    chosenPath_ = path;
    changed();
    load();
}

void AppsModel::showTrashed(const std::string& path) {
    auto main = main_.lock();
    if (!main) return;
    inBackground(
        main,
        [reader = reader_, path, makeContext = services_.makeContext, hasContext = context_.has_value()] {
            // A context is made only when the model had none at the start, because choose() makes
            // no plan without one.
            std::pair<std::optional<InstalledApp>, std::optional<ScanContext>> read{reader.read(path, false), {}};
            if (read.first && !hasContext) read.second = makeContext();
            return read;
        },
        [weak = weak_from_this(), path](auto outcome) {
            auto self = weak.lock();
            if (!self) return;
            auto [app, context] = outcome.get();
            if (!app) return;
            // Has to be set before choose(), which finds the app through appAt() and would
            // otherwise make no plan for a path outside the list.
            self->trashedApp_ = std::move(app);
            self->mode_ = UninstallMode::reset;
            // Looked at again, since a load() may have finished in the meantime; its context is
            // then kept.
            if (!self->context_ && context) self->context_ = std::move(context);
            self->choose(path);
        });
}

// The callbacks hold the engine and not the model, so the flow stored here does not keep its owner
// alive in a circle.
const std::shared_ptr<ScanFlowModel>& AppsModel::leftovers() {
    if (!leftovers_)
        leftovers_ = ScanFlowModel::make(
            Area::applications, std::string("Leftovers"), services_,
            [engine = engine_](const ScanContext& context, const ProgressCallback&, CancellationFlag&) {
                // Read afresh for each scan and straight from the catalog, without the filter by
                // which AppsEngine::installedApps leaves out Apple's apps and this one.
                const auto apps = AppCatalog(context.locations).installedApps(false, false);
                return engine->leftovers(context, apps);
            },
            [engine = engine_](ItemsToClean items, const ProgressCallback& progress,
                               CancellationFlag& cancel) { return engine->clean(items, progress, cancel); },
            main_.lock());
    return leftovers_;
}

namespace ApplicationsView {

namespace {
// Both conversions below read this one table, so a new tab needs its pair here.
constexpr std::pair<Tab, const char*> tabs[] = {
    {Tab::uninstaller, "uninstaller"}, {Tab::leftovers, "leftovers"}, {Tab::installers, "installers"}, {Tab::updates, "updates"}};
}

std::string_view rawValue(Tab tab) { return raw::nameOf(tabs, tab); }
std::optional<Tab> tabFromRawValue(std::string_view text) { return raw::valueOf(tabs, text); }

}  // namespace ApplicationsView

}  // namespace kiv
