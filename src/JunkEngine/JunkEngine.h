// The engine behind the Cleanup area. Here: turning what the junk scan finds into reviewable items:
// a rule match measured and judged (owner, privilege, safety, method, reason), the newest backup of
// each device marked, and the user's Trash on other drives listed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "AppCatalogKit/AppNames.h"
#include "CleanerCore/ScanPreferences.h"
#include "FileSystemKit/Volumes.h"
#include "PlatformKit/DateFormatter.h"
#include "RulesKit/RuleEvaluator.h"

namespace kiv {

// What item building asks of the rest of the app: names of installed apps, and the date texts of
// the user's locale and time zone.
struct JunkServices {
    std::shared_ptr<AppNames> appNames;
    std::shared_ptr<const platform::DateFormatter> dates;
};

class JunkEngine {
public:
    static constexpr const char* backupsRuleID = "junk.device-backups";
    static constexpr const char* externalTrashRuleID = "junk.external-trash";
    static constexpr const char* anotherAccountText =
        " It belongs to another account, so removing it needs an administrator password.";

    // The item of one rule match, or nothing when it vanished, cannot be identified or takes no
    // space (outside the Trash). Blocks while it measures; keeps no state.
    static std::optional<ScanItem> item(const RuleMatch& match, const ScanContext& context,
                                        const JunkServices& services);
    // The same list in the same order, the newest backup of each device (told apart by the device
    // name) made risky and flagged newest.
    static std::vector<ScanItem> markingNewestBackups(std::vector<ScanItem> items);
    // The entries of the user's Trash folder, .Trashes/<uid>, at each volume's root. Blocks.
    static std::vector<ScanItem> trashItems(const std::vector<VolumeInfo>& volumes, std::uint32_t userID);

private:
    static ScanItem withBackupDetails(ScanItem item, const platform::DateFormatter* dates);
};

}  // namespace kiv
