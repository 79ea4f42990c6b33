#include "SmartScanFeature/SmartScanModel.h"

#include <atomic>
#include <utility>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Cancelled.h"

namespace kiv {

std::string_view SmartScanModel::rawValue(Preset preset) {
    switch (preset) {
        case Preset::mine: return "My Checks";
        case Preset::quick: return "Quick";
        case Preset::security: return "Security";
        case Preset::tuneUp: return "Tune-Up";
    }
    return "My Checks";
}

std::optional<SmartScanModel::Preset> SmartScanModel::presetFromRaw(std::string_view raw) {
    for (const Preset p : allPresets)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

SmartScanModel::Preset SmartScanModel::PresetBox::read() const {
    std::lock_guard guard(lock_);
    return stored_;
}

void SmartScanModel::PresetBox::write(Preset preset) {
    std::lock_guard guard(lock_);
    stored_ = preset;
}

SmartScanParts SmartScanModel::parts(Preset preset, const SettingsStore& s) {
    SmartScanParts parts;
    auto add = [&](bool on, std::int64_t part) {
        if (on) parts.rawValue |= part;
    };
    switch (preset) {
        case Preset::quick: add(true, SmartScanParts::junk); break;
        case Preset::security: add(true, SmartScanParts::threats); break;
        case Preset::tuneUp:
            add(true, SmartScanParts::apps);
            add(true, SmartScanParts::speed);
            add(s.checkAppUpdates.value(), SmartScanParts::updates);
            break;
        case Preset::mine:
            add(s.smartScanJunk.value(), SmartScanParts::junk);
            add(s.smartScanApps.value(), SmartScanParts::apps);
            add(s.smartScanSpeed.value(), SmartScanParts::speed);
            add(s.smartScanFiles.value(), SmartScanParts::files);
            add(s.smartScanThreats.value(), SmartScanParts::threats);
            add(s.smartScanUpdates.value() && s.checkAppUpdates.value(), SmartScanParts::updates);
            break;
    }
    return parts;
}

SmartScanEngine::LastRun SmartScanModel::lastRun(const SettingsStore& settings) {
    SmartScanEngine::LastRun runs;
    for (const auto kind : allSpeedTaskKinds)
        if (auto date = settings.lastRun(std::string(kiv::rawValue(kind)))) runs[kind] = *date;
    return runs;
}

std::shared_ptr<SmartScanModel> SmartScanModel::make(std::shared_ptr<const SmartScanEngine> engine,
                                                     FeatureServices services, SettingsStore& settings,
                                                     std::shared_ptr<Scheduler> main) {
    auto model = std::shared_ptr<SmartScanModel>(new SmartScanModel());
    auto holder = std::make_shared<SummaryHolder>();
    auto scan = [box = model->presetBox_, settings = &settings, engine, holder,
                 main = std::weak_ptr<Scheduler>(main)](const ScanContext& context, const ProgressCallback& progress,
                                                        CancellationFlag& cancel) {
        auto scheduler = main.lock();
        if (!scheduler) throw Cancelled();
        // The settings belong to the main thread, and so does the moment the parts are fixed.
        const auto [parts, lastRun] = waitOnMain(*scheduler, [box, settings] {
            return std::pair{SmartScanModel::parts(box->read(), *settings), SmartScanModel::lastRun(*settings)};
        });
        // A Stop between the engine's return and the posted job below must still keep this
        // result out of the summary: the flow drops it, so the shell must not hear of it.
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        cancel.addObserver([stopped] { stopped->store(true); });
        auto result = engine->scan(context, parts, lastRun, progress, cancel);
        auto removable = result.removable();
        // Moved, not copied, on the main thread: a large result would hold it up.
        scheduler->post([holder, stopped, result = std::move(result)]() mutable {
            if (!stopped->load() && holder->onSet) holder->onSet(std::move(result));
        });
        return removable;
    };
    auto clean = [engine](ItemsToClean items, const ProgressCallback& progress,
                          CancellationFlag& cancel) { return engine->clean(items, progress, cancel); };
    model->flow_ = ScanFlowModel::make(Area::smartScan, std::nullopt, std::move(services), std::move(scan),
                                       std::move(clean), std::move(main));
    holder->onSet = [weak = std::weak_ptr<SmartScanModel>(model)](SmartScanResult result) {
        if (auto self = weak.lock()) self->finished(std::move(result));
    };
    return model;
}

void SmartScanModel::setPreset(Preset preset) {
    presetBox_->write(preset);
    if (preset_ == preset) return;
    preset_ = preset;
    changed_.send();
}

void SmartScanModel::finished(SmartScanResult result) {
    // The last summary holds a whole scan's items: they are freed on a worker, not in the moment
    // the new summary waits to be shown.
    if (summary_) BlockingIO::dropLater(std::move(*summary_));
    summary_ = std::move(result);
    changed_.send();
    // The model may be let go by the shell's callback; keep it for the call.
    auto keep = shared_from_this();
    if (onFinished) onFinished(*summary_);
}

}  // namespace kiv
