// The history sheet's words and its one load: the sheet's title, each entry's count line, size and
// date, the open-entry keys, and the loader that asks the store for the newest rows once, off the
// main thread, and hands the answer back on it. A store that fails reads as an empty history.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/History.h"
#include "CleanerCore/Scheduler.h"

namespace kiv {

namespace historySheet {

// How many rows one presentation reads, and how many details an open entry lists.
inline constexpr std::int64_t recordLimit = 500;
inline constexpr std::size_t detailLimit = 300;

inline constexpr std::string_view emptySymbol = "clock";
inline constexpr std::string_view emptyTitle = "Nothing removed yet";
inline constexpr std::string_view emptyMessage = "Each clean is listed here with what it removed.";
inline constexpr std::string_view closeTitle = "Close";

// "History" for every area, else "Cloud history".
std::string title(std::optional<Area> area);
// "12 removed", "12 removed, 2 not", "3 done" (the speed area's tasks are done, not removed).
std::string countLine(const HistoryRecord& record);
// The size beside an entry or a detail; none for 0 bytes or less.
std::optional<std::string> sizeText(std::int64_t bytes);
std::string dateText(Date date);
// An entry's key among the open ones: its id, or -1 for a row without one.
std::int64_t key(const HistoryRecord& record);
// The details an open entry lists, in stored order.
std::span<const HistoryDetail> shownDetails(const HistoryRecord& record);

}  // namespace historySheet

class HistoryLoader : public std::enable_shared_from_this<HistoryLoader> {
public:
    // A store of none is an empty history. `main` is the scheduler the answer comes back on.
    static std::shared_ptr<HistoryLoader> make(std::shared_ptr<HistoryStoring> store, std::optional<Area> area,
                                               std::shared_ptr<Scheduler> main);

    // Asks the store once, on the blocking pool; later calls do nothing. On the main scheduler,
    // `records` and `loaded` are then set and `done` is called. A loader that is gone by then
    // drops the answer. A store error is logged and gives no rows.
    void load(std::function<void()> done);

    bool loaded() const { return loaded_; }
    const std::vector<HistoryRecord>& records() const { return records_; }
    std::optional<Area> area() const { return area_; }

private:
    HistoryLoader(std::shared_ptr<HistoryStoring> store, std::optional<Area> area, std::shared_ptr<Scheduler> main);

    const std::shared_ptr<HistoryStoring> store_;
    const std::optional<Area> area_;
    const std::shared_ptr<Scheduler> main_;
    bool started_ = false;
    bool loaded_ = false;
    std::vector<HistoryRecord> records_;
};

}  // namespace kiv
