// The engine behind the Cleanup area, shared by Smart Scan, the assistant and the MCP server: the
// scan turns the rule pack's matches, the user's Trash on other drives and the extra finders into
// one result by junk category; the clean removes what the user confirmed through the shared item
// cleaner (one administrator prompt at most) and the extras. Here too: how a raw find becomes an
// item (a rule match measured and judged, the newest backup of each device marked, the Trash of
// other drives listed).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AppCatalogKit/AppNames.h"
#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ItemsToClean.h"
#include "CleanerCore/ScanPreferences.h"
#include "CleanerCore/ScanResult.h"
#include "FileSystemKit/Volumes.h"
#include "JunkEngine/JunkExtras.h"
#include "PlatformKit/DateFormatter.h"
#include "RulesKit/RuleEvaluator.h"
#include "RulesKit/RulePackStore.h"
#include "SafetyKit/ItemCleaner.h"

namespace kiv {

// What item building asks of the rest of the app: names of installed apps, and the date texts of
// the user's locale and time zone.
struct JunkServices {
    std::shared_ptr<AppNames> appNames;
    std::shared_ptr<const platform::DateFormatter> dates;
};

class JunkEngine {
public:
    using VolumesFunction = std::function<std::vector<VolumeInfo>()>;

    static constexpr const char* adminPrompt =
        "Kiv Tidewell needs an administrator password to remove the system files you selected.";
    static constexpr size_t maximumItemBuilds = 6;
    static constexpr const char* backupsRuleID = "junk.device-backups";
    static constexpr const char* externalTrashRuleID = "junk.external-trash";
    static constexpr const char* anotherAccountText =
        " It belongs to another account, so removing it needs an administrator password.";

    // Without extras the engine makes its own, with the cleaner's gate, the holding folder in the
    // app's folder of `locations`, the standard command runner and the services' app names.
    // `volumes` may be called on any thread; the app passes Volumes::mounted.
    JunkEngine(std::shared_ptr<const RulePackStore> rules, std::shared_ptr<const ItemCleaner> cleaner,
               VolumesFunction volumes, const Locations& locations, JunkServices services,
               std::shared_ptr<const JunkExtras> extras = nullptr, Clock clock = systemClock());

    // Blocks the calling worker thread; progress comes from that thread. The only failure is a
    // raised flag, noticed before each rule and after each item taken: Cancelled, and no result.
    // Several scans may run at once.
    ScanResult scan(const ScanContext& context, const ProgressCallback& progress, const CancellationFlag& cancel) const;
    // Never throws: what went wrong with an item is its outcome.
    CleanReport clean(ItemsToClean items, const ProgressCallback& progress,
                      const CancellationFlag& cancel) const;

    const JunkExtras& extras() const { return *extras_; }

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

    std::shared_ptr<const RulePackStore> rules_;
    std::shared_ptr<const ItemCleaner> cleaner_;
    VolumesFunction volumes_;
    std::shared_ptr<const JunkExtras> extras_;
    JunkServices services_;
    Clock clock_;
};

}  // namespace kiv
