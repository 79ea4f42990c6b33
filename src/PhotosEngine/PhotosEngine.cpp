/*
 * Turns a photo library into a list of removal candidates, and hands the chosen ones back to that
 * library for deletion. A scan settles access, empties the thumbnail folder, has the reader
 * measure the photos, groups look-alikes and then builds the items with their thumbnails. Each
 * item carries the library's identifier in its path behind a fixed prefix, and cleaning strips
 * that prefix to find the photo again. The engine stores no scan result, so cleaning asks the
 * library anew which photos still exist.
 */
#include "PhotosEngine/PhotosEngine.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/History.h"
#include "PlatformKit/DateText.h"
#include "SafetyKit/SafeFileSystem.h"

namespace kiv {

namespace {

using platform::PhotoAuthorizationStatus;
using photos::Flaw;

constexpr const char* noAccessText =
    "Kiv Tidewell may not read your photo library. Allow it in System Settings › Privacy & Security › Photos, then "
    "scan again.";
constexpr const char* itemReason = "Photos asks you to confirm and keeps removed photos in Recently Deleted for 30 days.";
constexpr const char* notAPhoto = "Not a photo.";
constexpr const char* alreadyGone = "It is already gone.";

// One row per flaw. The id serves three times, as the rule of each item, as the id of the category
// and as the id of its only group; the label ends up in the item's subtitle.
struct FlawCategory {
    Flaw flaw;
    const char* id;
    const char* title;
    const char* symbol;
    const char* explanation;
    const char* label;
};

// The rows must stand in the order of the enum's values, because buildResult uses the flaw itself
// as the index. They also set the order in which the categories appear in the result.
constexpr FlawCategory flawCategories[] = {
    {Flaw::blurry, PhotosEngine::blurryRule, "Blurry photos", "camera.metering.unknown",
     "Photos that are out of focus or shaken.", "Blurry"},
    {Flaw::dark, PhotosEngine::darkRule, "Too dark", "moon", "Photos that came out almost black.", "Too dark"},
    {Flaw::bright, PhotosEngine::brightRule, "Too bright", "sun.max", "Photos that came out almost white.", "Too bright"},
};

bool isAllowed(PhotoAuthorizationStatus s) {
    return s == PhotoAuthorizationStatus::authorized || s == PhotoAuthorizationStatus::limited;
}

}  // namespace

PhotosEngine::Failure::Failure(Kind kind) : std::runtime_error(noAccessText), kind_(kind) {}

// The reader is built from the members, since the parameters have been moved from by then. The
// library and the folder must therefore stay declared before the reader in the class.
PhotosEngine::PhotosEngine(std::string thumbsFolder, std::shared_ptr<platform::PhotoLibrary> library,
                           DateTitle dateTitle)
    : thumbsFolder_(std::move(thumbsFolder)), library_(std::move(library)), dateTitle_(std::move(dateTitle)),
      reader_(library_, thumbsFolder_) {
    if (!dateTitle_) dateTitle_ = [](Date d) { return platform::abbreviatedDateShortTime(d); };
}

// Limited access counts as allowed, so a scan then covers whatever the library chooses to show.
// Any status not named here is treated as a refusal.
PhotosEngine::Access PhotosEngine::access() const {
    switch (library_->authorizationStatus()) {
        case PhotoAuthorizationStatus::notDetermined: return Access::notAsked;
        case PhotoAuthorizationStatus::authorized:
        case PhotoAuthorizationStatus::limited: return Access::allowed;
        default: return Access::denied;
    }
}

bool PhotosEngine::requestAccess() const { return isAllowed(library_->requestAuthorization()); }

void PhotosEngine::resetThumbsFolder() const {
    // Emptied through the link-safe removal: a link planted in place of the folder, or inside it,
    // must not take the user's files with the thumbnails.
    const SafeFileSystem::OwnFolder folder(thumbsFolder_);
    folder.remove();
    (void)folder.make();
}

ScanResult PhotosEngine::scan(const ScanContext& context, const ProgressCallback& progress,
                              const CancellationFlag& cancel) const {
    // The user is asked only when no answer exists yet; an earlier refusal ends the scan at once.
    // Nothing on disk has been touched when this throws.
    switch (access()) {
        case Access::allowed: break;
        case Access::notAsked:
            if (!requestAccess()) throw Failure(Failure::Kind::noAccess);
            break;
        case Access::denied: throw Failure(Failure::Kind::noAccess);
    }
    // The folder is emptied before the reading starts, so thumbnails of an earlier scan are gone
    // from here on, even if this scan is cancelled later.
    std::vector<Reading> readings = BlockingIO::run([&] {
        resetThumbsFolder();
        return reader_.readings(progress, cancel);
    });
    // The last point at which the flag is looked at: neither the comparison nor buildResult
    // receives it.
    throwIfCancelled(cancel);
    if (progress) progress(ScanProgress{"Comparing photos", std::nullopt, std::nullopt, 0, 0});
    auto sets = photos::similarSets(readings);
    return BlockingIO::run([&] { return buildResult(readings, sets, context); });
}

// Works in two passes. The first collects the identifiers of all photos that are in a set or
// flawed, so that the library is queried once for just those; the second builds the items. The
// sets hold indexes into the readings, so both must come from the same list.
ScanResult PhotosEngine::buildResult(const std::vector<Reading>& readings,
                                     const std::vector<std::vector<size_t>>& sets, const ScanContext& context) const {
    // Runs parallel to the readings: entry i is the verdict on reading i, empty for a photo
    // without a flaw.
    std::vector<std::optional<Flaw>> flaws;
    std::vector<std::string> wanted;
    std::set<std::string> seen;
    for (const auto& set : sets)
        for (size_t p : set)
            if (seen.insert(readings[p].id).second) wanted.push_back(readings[p].id);
    for (const Reading& r : readings) {
        flaws.push_back(photos::flaw(r));
        if (flaws.back() && seen.insert(r.id).second) wanted.push_back(r.id);
    }
    std::map<std::string, platform::PhotoAsset> assets;
    if (!wanted.empty())
        for (auto& a : library_->fetchAssets(wanted)) assets.emplace(a.localIdentifier, a);

    // A photo in a set and flawed as well gets one thumbnail: the second would be the same file.
    std::map<std::string, std::optional<std::string>> thumbnails;
    auto thumbnailOf = [&](const platform::PhotoAsset& asset) {
        auto known = thumbnails.find(asset.localIdentifier);
        if (known != thumbnails.end()) return known->second;
        return thumbnails[asset.localIdentifier] = reader_.thumbnail(asset);
    };
    // The path is the prefix plus the identifier, the form that clean takes apart again. A
    // subtitle reads like "4032 × 3024 · Blurry".
    auto makeItem = [&](const Reading& r, const platform::PhotoAsset& asset, const std::string& rule,
                        const std::string& label) {
        std::string subtitle = std::to_string(asset.pixelWidth) + " × " + std::to_string(asset.pixelHeight) + " · " + label;
        return ScanItem(pathPrefix + r.id, r.date ? dateTitle_(*r.date) : "No date", subtitle, reader_.fileSize(asset),
                        SafetyLevel::review, RemovalMethod::delete_, Privilege::user, rule, pathPrefix, itemReason,
                        std::nullopt, ItemFlags{}, r.date, std::nullopt, thumbnailOf(asset));
    };

    std::vector<ScanGroup> groups;
    for (size_t v = 0; v < sets.size(); ++v) {
        ScanGroup group;
        auto order = photos::bestFirst(sets[v], readings);
        for (size_t k = 0; k < order.size(); ++k) {
            const Reading& r = readings[order[k]];
            auto asset = assets.find(r.id);
            // The library no longer returned this photo, so there is nothing to show or remove.
            if (asset == assets.end()) continue;
            ScanItem item = makeItem(r, asset->second, similarRule, k == 0 ? "The best of the set" : "Similar");
            if (!ignores(context.ignoreRules, item)) group.items.push_back(std::move(item));
        }
        // One photo alone is similar to nothing. A set of three of which two are gone or ignored
        // leaves one item and is dropped. The id keeps the set's own number, so dropping set 1 of
        // 0, 1 and 2 leaves "photos.set.0" and "photos.set.2".
        if (group.items.size() > 1) {
            group.id = "photos.set." + std::to_string(v);
            group.title = std::to_string(group.items.size()) + " similar photos";
            groups.push_back(std::move(group));
        }
    }

    std::map<Flaw, std::vector<ScanItem>> flawed;
    for (size_t i = 0; i < readings.size(); ++i) {
        if (!flaws[i]) continue;
        auto asset = assets.find(readings[i].id);
        if (asset == assets.end()) continue;
        const FlawCategory& c = flawCategories[static_cast<size_t>(*flaws[i])];
        // A photo that is already in a similar set gets a second item here, with the same path but
        // another rule. The ignore rules are applied to each of the two separately.
        ScanItem item = makeItem(readings[i], asset->second, c.id, c.label);
        if (!ignores(context.ignoreRules, item)) flawed[*flaws[i]].push_back(std::move(item));
    }

    ScanResult result;
    if (!groups.empty())
        result.categories.push_back(ScanCategory{
            similarRule, "Similar photos", "square.on.square",
            "Sets of photos taken moments apart that look alike. The first in each set is the one we would keep: "
            "“Keep the best” ticks the others.",
            std::move(groups), std::nullopt, std::nullopt});
    // Walking the table rather than the map ties the order to the rows, and a flaw without items
    // gets no category.
    for (const FlawCategory& c : flawCategories) {
        auto list = flawed.find(c.flaw);
        if (list == flawed.end() || list->second.empty()) continue;
        result.categories.push_back(ScanCategory{c.id, c.title, c.symbol, c.explanation,
                                                 {ScanGroup{c.id, "", std::nullopt, std::move(list->second)}},
                                                 std::nullopt, std::nullopt});
    }
    result.finishedAt = now();
    return result;
}

// Works in three steps: gather the distinct identifiers, delete those the library still holds in a
// single request, then give every item its own outcome in the order it came in.
CleanReport PhotosEngine::clean(ItemsToClean items, const ProgressCallback& progress,
                                const CancellationFlag&) const {
    // "photos:ABC/L0/001" gives "ABC/L0/001"; a path without the prefix gives nothing and is later
    // reported as not a photo.
    auto identifierOf = [](const ScanItem& item) -> std::optional<std::string> {
        std::string_view prefix(pathPrefix);
        if (item.path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        return item.path.substr(prefix.size());
    };
    std::vector<std::string> identifiers;
    std::set<std::string> seen;
    for (const ScanItem& item : items)
        if (auto id = identifierOf(item); id && seen.insert(*id).second) identifiers.push_back(*id);

    CleanReport report;
    // Without a single photo path the library is neither queried nor asked to delete.
    if (identifiers.empty()) {
        for (const ScanItem& item : items) report.results.push_back({item, ItemOutcome::skipped(notAPhoto)});
        return report;
    }
    // Only photos the library still holds are handed to it, and only they can count as freed.
    std::set<std::string> present;
    for (const auto& asset : library_->fetchAssets(identifiers)) present.insert(asset.localIdentifier);
    std::vector<std::string> doomed;
    for (const std::string& id : identifiers)
        if (present.count(id)) doomed.push_back(id);

    // The request succeeds or fails as a whole, so one text serves every photo that was part of
    // it.
    std::optional<std::string> failure;
    if (!doomed.empty()) {
        if (progress) progress(ScanProgress{"Waiting for Photos to confirm", std::nullopt, std::nullopt, 0, 0});
        platform::PhotoDeletion deletion = library_->deleteAssets(doomed);
        if (!deletion.success) failure = deletion.error.value_or("Photos did not remove them.");
    }
    // The same photo may be listed as similar and as blurry. Both items are reported as removed,
    // but a 3 MB photo adds 3 MB for the first and 0 for the second, so the freed total is not
    // doubled.
    std::set<std::string> counted;
    for (const ScanItem& item : items) {
        auto id = identifierOf(item);
        if (!id) report.results.push_back({item, ItemOutcome::skipped(notAPhoto)});
        else if (!present.count(*id)) report.results.push_back({item, ItemOutcome::skipped(alreadyGone)});
        else if (failure) report.results.push_back({item, ItemOutcome::skipped(*failure)});
        else report.results.push_back({item, ItemOutcome::removed(counted.insert(item.path).second ? item.bytes : 0)});
    }
    return report;
}

}  // namespace kiv
