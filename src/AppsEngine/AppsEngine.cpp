/*
 * Prepares what the uninstaller shows and hands the removal to the cleaner. installedApps() and
 * launchItems() supply the lists that a caller passes back to plan(), which has RelatedFilesFinder
 * look for the app's files, turns each into a ScanItem through planItem() and sorts the items into
 * categories. Planning removes nothing: it settles the method, privilege and safety level of each
 * item, and clean() passes the items on.
 */
#include "AppsEngine/AppsEngine.h"

#include <algorithm>

#include "AppCatalogKit/NameText.h"
#include "CleanerCore/Unicode.h"
#include "CleanerCore/BlockingIO.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/NameOrder.h"

namespace kiv {

namespace uninstallmode {
// These texts are also the second half of the rule identifiers that planItem() makes, such as
// "apps.remove".
std::string_view rawValue(UninstallMode mode) { return mode == UninstallMode::remove ? "remove" : "reset"; }
std::optional<UninstallMode> fromRawValue(std::string_view raw) {
    if (raw == "remove") return UninstallMode::remove;
    if (raw == "reset") return UninstallMode::reset;
    return std::nullopt;
}
}  // namespace uninstallmode

namespace {

std::vector<std::string> identifiersOf(const InstalledApp& app) {
    std::vector<std::string> ids;
    if (app.bundleID) ids.push_back(Unicode::lowercased(*app.bundleID));
    for (const std::string& embedded : app.embeddedBundleIDs) ids.push_back(Unicode::lowercased(embedded));
    return ids;
}

// Asks whether an identifier accounts for the name. It allows no suffix, which fits its use on the
// support and log folders, where the finder allows none either.
bool nameMatches(const std::string& name, const std::vector<std::string>& ids) {
    const std::string lower = Unicode::lowercased(name);
    for (const std::string& id : ids)
        if (nametext::claims(id, lower, {""})) return true;
    return false;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return Unicode::lowercased(a) == Unicode::lowercased(b);
}

}  // namespace

// Gaps in the given platform are filled in the member, because the parameter has been moved from
// by then. The reader may stay empty; installedApps() handles that case itself.
AppsEngine::AppsEngine(std::shared_ptr<const ItemCleaner> cleaner, std::string ownBundleID, Platform platform)
    : cleaner_(std::move(cleaner)), ownBundleID_(std::move(ownBundleID)), platform_(std::move(platform)) {
    if (!platform_.names) platform_.names = std::make_shared<AppNames>(makeAppLookup(Locations::current()));
    if (!platform_.clock) platform_.clock = systemClock();
}

// An app without an identifier is never taken for this one.
bool AppsEngine::isThisApp(const InstalledApp& app) const {
    return app.bundleID && sameIgnoringCase(*app.bundleID, ownBundleID_);
}

std::vector<InstalledApp> AppsEngine::installedApps(const ScanContext& context, bool measureSizes,
                                                    const ProgressCallback& progress) const {
    const AppCatalog catalog = platform_.reader ? AppCatalog(context.locations, platform_.reader)
                                                : AppCatalog(context.locations);
    std::vector<InstalledApp> apps = catalog.installedApps(measureSizes, true, progress);
    // Apple's apps and this program are not offered for removal, so they are taken out before
    // sorting.
    std::erase_if(apps, [this](const InstalledApp& app) { return app.isApple || isThisApp(app); });
    const platform::NameOrder order;
    // Apps with equal names, such as two copies, keep the order in which the catalog gave them.
    std::stable_sort(apps.begin(), apps.end(),
                     [&order](const InstalledApp& a, const InstalledApp& b) { return order(a.name, b.name); });
    return apps;
}

std::vector<LaunchItem> AppsEngine::launchItems(const ScanContext& context,
                                                const std::vector<InstalledApp>& apps) const {
    return BlockingIO::run([&] { return LaunchItemsCatalog::load(context.locations, apps, {}, {}); });
}

// The identifiers must be lowercased, as identifiersOf() gives them, because nameMatches()
// lowercases only the file's name.
ScanItem AppsEngine::planItem(const RelatedFile& file, const InstalledApp& app, UninstallMode mode,
                              const std::vector<std::string>& ids) const {
    const std::string ruleID = "apps." + std::string(uninstallmode::rawValue(mode));
    const Privilege privilege = file.needsAdministrator ? Privilege::admin : Privilege::user;
    const std::optional<FileIdentity> identity = FileFacts::identity(file.path);
    if (file.group == RelatedGroup::application) {
        // The size is measured here if the list was read without sizes, as AppsModel::load does.
        const std::int64_t bytes = app.bytes ? *app.bytes : DirectorySizer::measure(file.path, true).bytes;
        std::optional<std::string> subtitle;
        if (app.version) subtitle = "Version " + *app.version;
        return ScanItem(file.path, app.name, subtitle, bytes, SafetyLevel::safe, RemovalMethod::trash, privilege,
                        ruleID, file.anchor, "The app itself. It goes to the Trash.", identity,
                        ItemFlags{ItemFlags::package}, app.modified, app.lastOpened, app.path);
    }
    const std::string name = lastPathComponent(file.path);
    // The finder does not report a match by display name, so it is worked out again for the two
    // groups where one can occur. For an app with the identifier "org.acme.editor", a support
    // folder called "Editor" is such a match and is marked for review.
    const bool byNameOnly =
        (file.group == RelatedGroup::supportFiles || file.group == RelatedGroup::logs) && !nameMatches(name, ids);
    // Caches, logs and crash reports are deleted outright; the other groups go to the Trash, from
    // where they can be put back.
    const bool deleted = file.group == RelatedGroup::caches || file.group == RelatedGroup::logs ||
                         file.group == RelatedGroup::crashReports;
    std::string reason;
    // The launch item text comes first, so a loosely matched one explains what it does; its safety
    // level is still review.
    if (file.group == RelatedGroup::launchItems)
        reason = "Starts a part of " + app.name + " at login or in the background.";
    else if (byNameOnly)
        reason = "Has the same name as " + app.name + ". Check that it is the app's.";
    else if (file.looseMatch)
        reason = "Named only after a short identifier of " + app.name + ". Check that it is the app's.";
    else
        reason = "Belongs to " + app.name + ".";
    return ScanItem(file.path, name, std::nullopt, DirectorySizer::measure(file.path, true).bytes,
                    byNameOnly || file.looseMatch ? SafetyLevel::review : SafetyLevel::safe,
                    deleted ? RemovalMethod::delete_ : RemovalMethod::trash, privilege, ruleID, file.anchor,
                    std::move(reason), identity, ItemFlags{}, app.modified, app.lastOpened);
}

ScanResult AppsEngine::plan(const InstalledApp& app, UninstallMode mode, const std::vector<InstalledApp>& otherApps,
                            const std::vector<LaunchItem>& launchItems, const ScanContext& context) const {
    // Settled once, as it holds for every item of the plan.
    const bool isThis = isThisApp(app);
    return BlockingIO::run([&] {
        const std::vector<RelatedFile> files =
            RelatedFilesFinder(context.locations).related(app, otherApps, launchItems);
        const std::vector<std::string> ids = identifiersOf(app);
        // Compared without regard to case, since the two spellings of an identifier may differ. An
        // app without an identifier is never seen as running.
        bool running = false;
        if (app.bundleID)
            for (const std::string& id : context.runningBundleIDs)
                if (sameIgnoringCase(id, *app.bundleID)) running = true;

        // One list per group, indexed by the enumerator's value, so the items can be gathered in
        // the finder's order and put out in that of allCases.
        std::array<std::vector<ScanItem>, relatedgroup::allCases.size()> byGroup;
        for (const RelatedFile& file : files) {
            if (mode == UninstallMode::reset && file.group == RelatedGroup::application) continue;
            // Gone or unreadable since the finder saw it: nothing to offer.
            if (!FileFacts::identity(file.path)) continue;
            ScanItem item = planItem(file, app, mode, ids);
            // This program's own files are shown but locked, whatever the gate would say, so the
            // gate is not asked about them.
            if (isThis) {
                item.flags.rawValue |= ItemFlags::locked;
                item.reason = ownFilesReason;
            } else {
                if (running) {
                    item.flags.rawValue |= ItemFlags::ownerRunning;
                    // Takes the place of the subtitle planItem() set, so a running app shows this
                    // note and not its version.
                    item.subtitle = app.name + " is open: it will be asked to quit";
                }
                // The gate judges the finished item, so this comes after planItem(). A refusal
                // keeps the item in the list, locked, with the gate's text as its reason.
                if (auto refusal = cleaner_->gate()->checkShape(RemovalRequest(item))) {
                    item.flags.rawValue |= ItemFlags::locked;
                    item.reason = refusal->text();
                }
            }
            byGroup[static_cast<std::size_t>(file.group)].push_back(std::move(item));
        }

        ScanResult result;
        // Follows the fixed order of allCases; a group with no items gets no category.
        for (RelatedGroup group : relatedgroup::allCases) {
            std::vector<ScanItem>& items = byGroup[static_cast<std::size_t>(group)];
            if (items.empty()) continue;
            // Largest first; items of equal size stay in the order in which they were found.
            std::stable_sort(items.begin(), items.end(),
                             [](const ScanItem& a, const ScanItem& b) { return a.bytes > b.bytes; });
            const std::string id(relatedgroup::rawValue(group));
            ScanCategory category;
            category.id = id;
            category.title = relatedgroup::title(group);
            category.symbol = relatedgroup::symbol(group);
            // Each category holds a single group with the same id and an empty title. The items
            // are moved out, so the list in byGroup is not to be used after this.
            category.groups.push_back(ScanGroup{id, "", std::nullopt, std::move(items)});
            result.categories.push_back(std::move(category));
        }
        result.finishedAt = platform_.clock();
        return result;
    });
}

// Adds the text of the administrator prompt; the report comes back as the cleaner made it.
CleanReport AppsEngine::clean(ItemsToClean items, const ProgressCallback& progress,
                              const CancellationFlag& cancel) const {
    return cleaner_->clean(items, adminPrompt, progress, cancel);
}

}  // namespace kiv
