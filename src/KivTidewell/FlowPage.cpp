/*
 * Wires up the services behind the Cleanup flow and hands the finished model to a page host. The
 * factory fills one shared bundle with the database, the running applications, the URL opener and
 * the junk engine, then builds the feature's callbacks over it, and last passes model, screen and
 * bundle to the host. Disk access, running apps and ignore rules are read when the scan context is
 * asked for, not when the page is made. A database that won't open or a build number that won't
 * parse falls back to a default instead of failing the page.
 */
#include "FlowPage.h"

#include <exception>

#include "AppCatalogKit/AppCatalog.h"
#include "AppCatalogKit/AppNames.h"
#include "CleanupFeature/CleanupFeature.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "FileSystemKit/Volumes.h"
#include "JunkEngine/JunkEngine.h"
#include "PermissionsKit/Permissions.h"
#include "PlatformKit/DateFormatter.h"
#include "PlatformKit/RunningApplications.h"
#include "PlatformKit/URLOpener.h"
#include "RulesKit/BundledRulePack.h"
#include "RulesKit/RulePackStore.h"
#include "SafetyKit/ItemCleaner.h"
#include "SafetyKit/RemovalGate.h"
#include "ScanFlowModelObject.h"
#include "Storage/CleanerDatabase.h"
#include "kiv/BuildSettings.h"

namespace kiv::app {

namespace {

std::shared_ptr<CleanerDatabase> openDatabase(const Locations& locations) {
    try {
        return std::make_shared<CleanerDatabase>(CleanerDatabase::defaultPath(locations));
    } catch (const std::exception&) {
        // A database that cannot be opened must not keep the flow from running.
        return std::make_shared<CleanerDatabase>();
    }
}

// Everything the Cleanup flow's operations hold on to.
struct CleanupParts {
    std::shared_ptr<CleanerDatabase> database;
    std::shared_ptr<const platform::RunningApplications> running;
    std::shared_ptr<platform::URLOpener> opener;
    std::shared_ptr<const JunkEngine> junk;
};

// Reads leading digits, so "12.3" gives 12. Text without a number and a number too large for the
// type both throw, and both end as 0.
std::int64_t appBuild() {
    try {
        return std::stoll(BuildSettings::appBuild);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// keep_ is declared before flow_, so it is destroyed after it: the model goes while the services
// its operations lean on still exist.
FlowPageHost::FlowPageHost(std::shared_ptr<ScanFlowModel> model, ScanFlowScreen screen, std::shared_ptr<void> keep)
    : keep_(std::move(keep)), flow_(std::make_unique<qml::ScanFlowModelObject>(std::move(model), std::move(screen))) {}

FlowPageHost::~FlowPageHost() = default;

// The variant carries a bare pointer that the host still owns, so the map must not be used once
// the host is gone.
QVariantMap FlowPageHost::properties() const { return {{"flow", QVariant::fromValue(flow_.get())}}; }

std::unique_ptr<FlowPageHost> makeCleanupFlowPage(const Locations& locations, std::shared_ptr<Scheduler> main) {
    auto parts = std::make_shared<CleanupParts>();
    parts->database = openDatabase(locations);
    parts->running = platform::makeRunningApplications();
    parts->opener = platform::makeDesktopURLOpener();
    auto rules = std::make_shared<RulePackStore>(BundledRulePack::pack(), locations.ownSupportFolder() + "/rules.signed.json",
                                                 appBuild(), BuildSettings::rulesPublicKey);
    auto gate = std::make_shared<RemovalGate>(ProtectedPaths(locations), false, std::make_shared<OwnTrashMoves>());
    // No administrator channel here: an item that needs one is reported as not removed.
    auto cleaner = std::make_shared<ItemCleaner>(gate, nullptr, locations.userID());
    JunkServices services{std::make_shared<AppNames>(makeAppLookup(locations)), platform::makeCurrentDateFormatter()};
    // The volumes are passed as a function, so the mounted ones are looked up when the engine
    // asks, not fixed here.
    parts->junk = std::make_shared<JunkEngine>(rules, cleaner, [] { return Volumes::mounted(); }, locations, services);

    FeatureServices feature;
    const std::string probe = FullDiskAccess::probePath(locations);
    // The captures are copies because the callback outlives this call; its own share of parts
    // keeps the database and the list of running apps alive.
    feature.makeContext = [locations, parts, probe] {
        ScanContext context{locations};
        context.hasFullDiskAccess = FullDiskAccess::isGranted(probe);
        context.runningBundleIDs = parts->running->bundleIdentifiers();
        try {
            context.ignoreRules = parts->database->ignoreRules();
        } catch (const std::exception&) {
            // An unreadable ignore list hides nothing rather than stopping the scan.
            context.ignoreRules.clear();
        }
        return context;
    };
    // History and ignore list are the same database object that makeContext reads its ignore rules
    // from, so the feature and its scans work on one list.
    feature.history = parts->database;
    feature.ignoreList = parts->database;
    feature.hasFullDiskAccess = [probe] { return FullDiskAccess::isGranted(probe); };
    feature.openFullDiskAccessSettings = [opener = parts->opener] {
        SystemSettings::open(SettingsPage::fullDiskAccess, *opener);
    };
    feature.cleaned = [](Area, const CleanReport&) {};
    feature.scanned = [](Area, const ScanResult&) {};

    auto model = CleanupFeature::makeModel(parts->junk, std::move(feature), std::move(main));
    // parts is given away only in this last statement, since the line before still reads the
    // engine through it.
    return std::make_unique<FlowPageHost>(std::move(model), CleanupFeature::screen(), std::move(parts));
}

}  // namespace kiv::app
