/*
 * Supplies the history sheet's texts and loads its rows once. `HistoryLoader::load` reads the
 * store on the blocking pool through `inBackground`, then fills in the rows on the main scheduler
 * and calls back. The loader's flags and rows have no lock, so they belong to the main thread.
 */
#include "ScanFlowUI/HistorySheet.h"

#include <algorithm>

#include "CleanerCore/Bytes.h"
#include "CleanerCore/Log.h"
#include "PlatformKit/DateText.h"
#include "ScanFlowUI/FeatureServices.h"

namespace kiv {

namespace historySheet {

std::string title(std::optional<Area> area) {
    return area ? std::string(area::title(*area)) + " history" : std::string("History");
}

std::string countLine(const HistoryRecord& record) {
    std::string line = std::to_string(record.itemCount) + (record.area == Area::speed ? " done" : " removed");
    if (record.failedCount > 0) line += ", " + std::to_string(record.failedCount) + " not";
    return line;
}

std::optional<std::string> sizeText(std::int64_t bytes) {
    if (bytes <= 0) return std::nullopt;
    return Bytes::string(bytes);
}

std::string dateText(Date date) { return platform::abbreviatedDateShortTime(date); }

std::int64_t key(const HistoryRecord& record) { return record.id.value_or(-1); }

// The span points into `record`, which must outlive it and keep its details unchanged meanwhile.
std::span<const HistoryDetail> shownDetails(const HistoryRecord& record) {
    return std::span(record.details).first(std::min(record.details.size(), detailLimit));
}

}  // namespace historySheet

std::shared_ptr<HistoryLoader> HistoryLoader::make(std::shared_ptr<HistoryStoring> store, std::optional<Area> area,
                                                   std::shared_ptr<Scheduler> main) {
    // The constructor is private, so `make_shared` cannot reach it. Shared ownership is required
    // because `load` relies on `weak_from_this`.
    return std::shared_ptr<HistoryLoader>(new HistoryLoader(std::move(store), area, std::move(main)));
}

HistoryLoader::HistoryLoader(std::shared_ptr<HistoryStoring> store, std::optional<Area> area,
                             std::shared_ptr<Scheduler> main)
    : store_(std::move(store)), area_(area), main_(std::move(main)) {}

void HistoryLoader::load(std::function<void()> done) {
    if (started_) return;
    // Set before the work is queued, so a second call made while the first is still waiting does
    // not read the store again.
    started_ = true;
    // The work holds the store, never the loader: a sheet closed meanwhile is not kept alive.
    auto work = [store = store_, area = area_] {
        return store ? store->records(area, historySheet::recordLimit) : std::vector<HistoryRecord>{};
    };
    inBackground(main_, std::move(work),
                 [weak = weak_from_this(), done = std::move(done)](std::future<std::vector<HistoryRecord>> answer) {
                     auto self = weak.lock();
                     if (!self) return;
                     try {
                         // `get` rethrows what the store threw, before the assignment, so
                         // `records_` stays empty on failure.
                         self->records_ = answer.get();
                     } catch (const std::exception& e) {
                         Log::storage.error("History not read: {}", std::string(e.what()));
                     } catch (...) {
                         Log::storage.error("History not read: {}", "An unknown error occurred.");
                     }
                     // Set after a failure too, which ends the loading state. It comes before
                     // `done`, so the callback sees both the flag and the rows.
                     self->loaded_ = true;
                     if (done) done();
                 });
}

}  // namespace kiv
