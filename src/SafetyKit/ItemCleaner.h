// The shared way to remove a confirmed selection of scan items and say what became of each. User
// items go through the removal gate one by one (or a few at once, where the caller asks); administrator items are checked here for path
// shape and protected paths only and all go in one request to the root helper tool, so that one
// clean asks for the administrator password at most once. The tool checks links and identity itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ItemsToClean.h"
#include "PrivilegedProtocol/PrivilegedRunning.h"
#include "SafetyKit/RemovalGate.h"

namespace kiv {

class ItemCleaner {
public:
    static constexpr const char* lockedText = "It is locked.";
    static constexpr const char* changedText = "It changed since the scan.";
    static constexpr const char* needsAdministratorText = "Administrator rights are needed.";
    static constexpr const char* noAnswerText = "No answer for this item.";

    // Without a runner, administrator items that pass the checks are skipped.
    ItemCleaner(std::shared_ptr<const RemovalGate> gate, std::shared_ptr<PrivilegedRunning> privileged,
                std::uint32_t userID);

    // Blocks the calling worker thread; never throws: every problem is an item's outcome. With
    // `jobs` above one, up to that many user items are removed at once (for items none of which
    // lies inside another); the report keeps the items' order either way.
    CleanReport clean(ItemsToClean items, const std::string& adminPrompt,
                      const ProgressCallback& progress, const CancellationFlag& cancel, int jobs = 1) const;

    const std::shared_ptr<const RemovalGate>& gate() const { return gate_; }
    const std::shared_ptr<PrivilegedRunning>& privileged() const { return privileged_; }
    std::uint32_t userID() const { return userID_; }

private:
    std::vector<ItemResult> administratorBatch(ItemsToClean items, const std::string& adminPrompt) const;

    std::shared_ptr<const RemovalGate> gate_;
    std::shared_ptr<PrivilegedRunning> privileged_;
    std::uint32_t userID_;
};

}  // namespace kiv
