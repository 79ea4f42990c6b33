/*
 * Ties each maintenance task to its stored name, its root-tool counterpart, its success line and
 * its display row. The kind is the key throughout: lookups by kind go through a pair table or a
 * switch, while the texts and flags the user sees sit in one fixed list. That list is built once
 * and then only read; the choice for a given machine is a filtered copy of it. The Mail task
 * stands apart, with no root task and an empty success line.
 */
#include "PerformanceEngine/SpeedTask.h"

#include <utility>

#include "CleanerCore/RawValues.h"

namespace kiv {

namespace {

using K = SpeedTask::Kind;

// Both directions of the name lookup read this table, so each kind needs one row with its own
// text. Renaming an enumerator leaves the stored text alone; editing a string here cuts a task off
// from the last-run date saved under the old one.
constexpr std::pair<K, const char*> kindNames[] = {
    {K::freeMemory, "freeMemory"},         {K::flushDNS, "flushDNS"},
    {K::speedUpMail, "speedUpMail"},       {K::reindexSpotlight, "reindexSpotlight"},
    {K::thinSnapshots, "thinSnapshots"},   {K::maintenanceScripts, "maintenanceScripts"},
    {K::repairPermissions, "repairPermissions"}};

}  // namespace

std::string_view rawValue(SpeedTask::Kind kind) { return raw::nameOf(kindNames, kind); }
std::optional<SpeedTask::Kind> speedTaskKindFromRawValue(std::string_view text) { return raw::valueOf(kindNames, text); }
std::string_view SpeedTask::id() const { return rawValue(kind); }

// The empty result is how a caller tells the Mail task from those that go to the root tool. The
// names differ in one case: repairPermissions becomes resetHomePermissions.
std::optional<MaintenanceTask> maintenanceTask(SpeedTask::Kind kind) {
    switch (kind) {
    case K::freeMemory: return MaintenanceTask::freeMemory;
    case K::flushDNS: return MaintenanceTask::flushDNS;
    case K::speedUpMail: return std::nullopt;
    case K::reindexSpotlight: return MaintenanceTask::reindexSpotlight;
    case K::thinSnapshots: return MaintenanceTask::thinSnapshots;
    case K::maintenanceScripts: return MaintenanceTask::maintenanceScripts;
    case K::repairPermissions: return MaintenanceTask::resetHomePermissions;
    }
    // Reached only by a value outside the enumerators, since the switch has a case for each. With
    // no default label, a compiler that warns about switches can point out a newly added kind.
    return std::nullopt;
}

std::string_view successText(SpeedTask::Kind kind) {
    switch (kind) {
    case K::freeMemory: return "macOS dropped the file data it kept in memory.";
    case K::flushDNS: return "DNS cache cleared.";
    case K::speedUpMail: return "";
    case K::reindexSpotlight: return "Spotlight is rebuilding its index. Searching is slower for a while.";
    case K::thinSnapshots: return "Local snapshots removed.";
    case K::maintenanceScripts: return "Maintenance scripts ran.";
    case K::repairPermissions: return "Home folder permissions repaired.";
    }
    return "";
}

namespace SpeedTasks {

// Built on the first call, which C++ makes safe across threads, and kept until the program ends,
// so the returned reference stays valid. The two flags closing each row are needsAdministrator,
// then isSuggested. Row order is display order and differs from the enum: thinSnapshots comes
// before reindexSpotlight here.
const std::vector<SpeedTask>& all() {
    static const std::vector<SpeedTask> tasks = {
        {K::freeMemory, "Free up memory",
         "Asks macOS to drop the file data it keeps in memory, so apps that need memory get it at once. Open apps keep "
         "running.",
         "memorychip", true, true},
        {K::flushDNS, "Clear the DNS cache",
         "Forgets the addresses of websites this Mac looked up. Helps when a website does not open after it moved.",
         "network", true, true},
        {K::speedUpMail, "Speed up Mail",
         "Compacts the index of your messages, so Mail opens and searches faster. Mail must be closed. Your messages "
         "are not changed.",
         "envelope", false, false},
        {K::thinSnapshots, "Remove local Time Machine snapshots",
         "Removes the snapshots Time Machine keeps on this disk between backups, which frees the space shown as "
         "purgeable. Your backups on the backup disk are not touched.",
         "clock.arrow.circlepath", true, false},
        {K::reindexSpotlight, "Rebuild the Spotlight index",
         "Builds the search index of this disk again. Helps when Spotlight does not find files. Searching is slower "
         "for a while afterwards.",
         "magnifyingglass", true, false},
        {K::maintenanceScripts, "Run maintenance scripts",
         "Runs the daily, weekly and monthly scripts that rotate logs and tidy up system files.", "gearshape.2", true,
         false},
        {K::repairPermissions, "Repair home folder permissions",
         "Resets who may open the files in your home folder to the macOS defaults. Helps when apps cannot save their "
         "settings. Takes a few minutes.",
         "lock.shield", true, false},
    };
    return tasks;
}

std::vector<SpeedTask> available(const std::function<bool(const std::string& path)>& fileExists) {
    // Asked before the loop, so the callback runs exactly twice however many tasks there are. With
    // neither tool present, five of the seven tasks remain, still in display order.
    const bool canFreeMemory = fileExists(std::string(freeMemoryTool));
    const bool canRunScripts = fileExists(std::string(maintenanceScriptsTool));
    std::vector<SpeedTask> out;
    for (const SpeedTask& task : all()) {
        if (task.kind == K::freeMemory && !canFreeMemory) continue;
        if (task.kind == K::maintenanceScripts && !canRunScripts) continue;
        out.push_back(task);
    }
    return out;
}

}  // namespace SpeedTasks

}  // namespace kiv
