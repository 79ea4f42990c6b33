// The startup disk's local Time Machine snapshots: listed through tmutil, deleted by the root tool.
#include <algorithm>

#include "PerformanceEngine/PerformanceEngine.h"
#include "PrivilegedProtocol/PrivilegedArguments.h"
#include "PrivilegedProtocol/PrivilegedError.h"

namespace kiv {

std::vector<LocalSnapshot> PerformanceEngine::parseSnapshotDates(std::string_view listing,
                                                                 const platform::TimeZone& zone) {
    std::vector<LocalSnapshot> out;
    size_t start = 0;
    while (start <= listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        start = end + 1;
        auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        // Title lines and anything else that is not a date fall away.
        if (PrivilegedArguments::isValidSnapshotDate(line)) out.emplace_back(std::string(line), zone);
    }
    return out;
}

std::vector<LocalSnapshot> PerformanceEngine::localSnapshots(const Shell::Runner& shell) const {
    Shell::Output listing = shell(std::string(tmutilPath), {"listlocalsnapshotdates", "/"});
    auto snapshots = parseSnapshotDates(listing.text, zone_ ? *zone_ : *platform::makeCurrentTimeZone());
    // The date texts sort in time order.
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const LocalSnapshot& a, const LocalSnapshot& b) { return a.date > b.date; });
    return snapshots;
}

std::optional<std::string> PerformanceEngine::deleteSnapshot(const LocalSnapshot& snapshot, std::uint32_t userID) const {
    if (!PrivilegedArguments::isValidSnapshotDate(snapshot.date)) return "That is not a snapshot date.";
    if (!privileged_) return "Administrator rights are needed.";
    PrivilegedResponse response;
    try {
        response = privileged_->run(PrivilegedRequest(userID, {PrivilegedOperation::DeleteLocalSnapshot{snapshot.date}}),
                                    std::string(snapshotPrompt));
    } catch (const std::exception& error) {
        // A dismissed prompt too: its own sentence says the password was not entered.
        return std::string(error.what());
    }
    if (response.results.empty()) return "The administrator tool gave no answer.";
    const PrivilegedResult& first = response.results.front();
    if (first.ok) return std::nullopt;
    return first.message.empty() ? "The snapshot was not deleted." : first.message;
}

}  // namespace kiv
