/*
 * Folds the cleaning history into its totals in one pass over the records, which may come in any
 * order, then turns the per-area sums into a sorted list. Sums of bytes and items go through one
 * clamping add, so a huge history sticks at a limit.
 */
#include "HealthEngine/ActivitySummary.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kiv {

namespace {

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    // Overflow needs two operands of the same sign, so the sign of b alone tells which limit was
    // passed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

ActivitySummary ActivitySummary::from(const std::vector<HistoryRecord>& records, Date now,
                                      const platform::Calendar& calendar) {
    ActivitySummary s;
    // An empty slot means no record named the area, which keeps it out of the list; an area whose
    // records add up to 0 bytes still appears.
    std::array<std::optional<std::int64_t>, area::allCases.size()> perArea;
    for (const auto& r : records) {
        s.totalFreed = saturatingAdd(s.totalFreed, r.bytes);
        ++s.cleans;
        if (r.itemCount > r.failedCount) {
            std::int64_t removed;
            // The difference can overflow when failedCount is negative, as with the largest
            // itemCount and -1.
            if (__builtin_sub_overflow(r.itemCount, r.failedCount, &removed))
                removed = std::numeric_limits<std::int64_t>::max();
            s.itemsRemoved = saturatingAdd(s.itemsRemoved, removed);
        }
        if (calendar.isInSameMonth(r.date, now)) s.freedThisMonth = saturatingAdd(s.freedThisMonth, r.bytes);
        if (!s.lastClean || r.date >= *s.lastClean) s.lastClean = r.date;
        auto& bytes = perArea[static_cast<std::size_t>(r.area)];
        bytes = saturatingAdd(bytes.value_or(0), r.bytes);
    }
    for (std::size_t i = 0; i < perArea.size(); ++i)
        if (perArea[i]) s.byArea.push_back({area::allCases[i], *perArea[i]});
    std::stable_sort(s.byArea.begin(), s.byArea.end(),
                     [](const AreaBytes& a, const AreaBytes& b) { return a.bytes > b.bytes; });
    return s;
}

}  // namespace kiv

std::size_t std::hash<kiv::ActivitySummary>::operator()(const kiv::ActivitySummary& s) const noexcept {
    const std::hash<std::int64_t> h;
    return h(s.totalFreed) * 1000003u ^ h(s.cleans);
}
