/*
 * Turns a cleaning report into one message: already empty, fully emptied, or partly emptied with
 * advice.
 */
#include "MenuFeature/TrashWording.h"

#include "CleanerCore/Bytes.h"

namespace kiv::TrashWording {

std::string result(const CleanReport& report) {
    if (report.results.empty()) return "The Trash is already empty.";
    const auto left = static_cast<std::int64_t>(report.problems().size());
    const std::string freed = Bytes::string(report.freedBytes()) + " freed.";
    if (left == 0) return "The Trash is empty. " + freed;
    // The freed size is left out when nothing was removed; with three removed and one left, it
    // precedes "1 item could not be removed".
    std::string text = report.removedCount() > 0 ? freed + " " : "";
    text += left == 1 ? "1 item could not be removed" : std::to_string(left) + " items could not be removed";
    text += ". Empty the Trash in Finder to remove ";
    text += left == 1 ? "it" : "them";
    return text + "; Finder asks for your password if needed.";
}

}  // namespace kiv::TrashWording
