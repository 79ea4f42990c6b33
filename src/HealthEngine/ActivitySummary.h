// The cleaning history in a few totals for the health overview: what all cleanups gave back, how
// many there were and what they removed, this month's share, the latest one and each area's bytes.
// A calculation over values; it reads nothing and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/History.h"
#include "PlatformKit/Calendar.h"

namespace kiv {

struct ActivitySummary {
    struct AreaBytes {
        Area area = Area::cleanup;
        std::int64_t bytes = 0;
        bool operator==(const AreaBytes&) const = default;
    };

    std::int64_t totalFreed = 0;
    std::int64_t cleans = 0;
    std::int64_t itemsRemoved = 0;
    std::int64_t freedThisMonth = 0;  // in the calendar month of `now`
    std::optional<Date> lastClean;
    std::vector<AreaBytes> byArea;  // largest first; equal ones in the areas' order

    // Sums of bytes stop at the largest count rather than wrap.
    static ActivitySummary from(const std::vector<HistoryRecord>& records, Date now, const platform::Calendar& calendar);
    bool operator==(const ActivitySummary&) const = default;
};

}  // namespace kiv

template <>
struct std::hash<kiv::ActivitySummary> {
    // Over the totals only, which equal summaries share.
    std::size_t operator()(const kiv::ActivitySummary& s) const noexcept;
};
