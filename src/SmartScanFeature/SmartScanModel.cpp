#include "SmartScanFeature/SmartScanModel.h"

#include "CleanerCore/Cancelled.h"

namespace kiv {

std::shared_ptr<SmartScanModel> SmartScanModel::make(std::shared_ptr<const SmartScanEngine> engine,
                                                     FeatureServices services, SettingsStore& settings,
                                                     std::shared_ptr<Scheduler> main) {
    auto model = std::shared_ptr<SmartScanModel>(new SmartScanModel(std::move(engine), settings, main));
    std::weak_ptr<SmartScanModel> weak = model;
    model->flow_ = ScanFlowModel::make(
        Area::smartScan, std::nullopt, std::move(services),
        [weak, engine = model->engine_, main = std::weak_ptr<Scheduler>(main)](
            const ScanContext& context, const ProgressCallback& progress, CancellationFlag& cancel) {
            auto scheduler = main.lock();
            auto self = weak.lock();
            if (!scheduler || !self) throw Cancelled();
            // The task dates live in the settings, which only the main thread reads.
            const auto lastRun = waitOnMain(*scheduler, [self] { return self->lastRun(); });
            auto result = engine->scan(context, self->parts(), lastRun, progress, cancel);
            // Posted before the flow's own outcome, so the summary is there when the review shows.
            scheduler->post([weak, result] {
                if (auto alive = weak.lock()) alive->finished(result);
            });
            return result.removable();
        },
        [engine = model->engine_](const std::vector<ScanItem>& items, const ProgressCallback& progress,
                                  CancellationFlag& cancel) { return engine->clean(items, progress, cancel); },
        main);
    return model;
}

SmartScanModel::SmartScanModel(std::shared_ptr<const SmartScanEngine> engine, SettingsStore& settings,
                               std::shared_ptr<Scheduler> main)
    : engine_(std::move(engine)), settings_(settings), main_(main) {}

SmartScanEngine::LastRun SmartScanModel::lastRun() const {
    SmartScanEngine::LastRun runs;
    for (const auto kind : allSpeedTaskKinds)
        if (auto date = settings_.lastRun(std::string(rawValue(kind)))) runs[kind] = *date;
    return runs;
}

void SmartScanModel::finished(SmartScanResult result) {
    summary_ = std::move(result);
    if (onFinished) onFinished(*summary_);
}

}  // namespace kiv
