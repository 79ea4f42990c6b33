/*
 * Maps the request's enums and operation cases to their wire names and finds results by index.
 * Each name table serves both directions, so writing and reading cannot disagree.
 */
#include "PrivilegedProtocol/PrivilegedRequest.h"

#include <utility>

#include "CleanerCore/RawValues.h"

namespace kiv {

namespace {
// These strings travel between app and tool; changing one breaks the exchange unless both sides
// change.
constexpr std::pair<MaintenanceTask, const char*> taskNames[] = {
    {MaintenanceTask::freeMemory, "freeMemory"},
    {MaintenanceTask::flushDNS, "flushDNS"},
    {MaintenanceTask::reindexSpotlight, "reindexSpotlight"},
    {MaintenanceTask::thinSnapshots, "thinSnapshots"},
    {MaintenanceTask::maintenanceScripts, "maintenanceScripts"},
    {MaintenanceTask::resetHomePermissions, "resetHomePermissions"}};
constexpr std::pair<LaunchItemAction, const char*> actionNames[] = {
    {LaunchItemAction::disable, "disable"}, {LaunchItemAction::enable, "enable"}, {LaunchItemAction::remove, "remove"}};

using raw::nameOf;
using raw::valueOf;
}  // namespace

std::string_view rawValue(MaintenanceTask t) { return nameOf(taskNames, t); }
std::optional<MaintenanceTask> maintenanceTaskFromRawValue(std::string_view raw) { return valueOf(taskNames, raw); }
std::string_view rawValue(LaunchItemAction a) { return nameOf(actionNames, a); }
std::optional<LaunchItemAction> launchItemActionFromRawValue(std::string_view raw) { return valueOf(actionNames, raw); }

std::string_view PrivilegedOperation::caseName() const {
    // Indexed by the variant's alternative, so the order must follow PrivilegedOperation::Value.
    static constexpr std::string_view names[] = {"remove", "runTask", "launchItem", "forgetWiFiNetwork",
                                                 "deleteLocalSnapshot"};
    return names[value.index()];
}

// The first match wins, and null means no result carries that index. The pointer leads into
// results and ends with any change that moves its elements.
const PrivilegedResult* PrivilegedResponse::result(std::int64_t index) const {
    for (const auto& r : results)
        if (r.index == index) return &r;
    return nullptr;
}

}  // namespace kiv
