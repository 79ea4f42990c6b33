/*
 * Builds the two scan flows and supplies their wording. The model makers wrap an engine in a scan
 * and a clean callback for ScanFlowModel, and the screen makers fill a ScanFlowScreen with fixed
 * text and with the functions here that word questions and titles from the actual items or result.
 * The ClutterView part keeps the tab choice: TabState stores it or passes it through to lent
 * bindings, and showsTabBar works out from that state and the file flow's phase whether the bar is
 * shown.
 */
#include "ClutterFeature/ClutterFeature.h"

#include "CleanerCore/Bytes.h"
#include "CleanerCore/RawValues.h"
#include "ScanFlowUI/ByteSum.h"

namespace kiv {

namespace ClutterFeature {

namespace {
// Only adds an "s", so it suits nouns with a regular plural. 1 gives "1 photo"; 0 and 2 give "0
// photos" and "2 photos".
std::string counted(std::int64_t n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}
}  // namespace

// Each callback captures its own shared pointer to the engine, so the engine lives as long as the
// model keeps either of them. The cancel flag is passed straight on, which lets a stop reach the
// engine's work.
std::shared_ptr<ScanFlowModel> makeModel(std::shared_ptr<const ClutterEngine> engine, FeatureServices services,
                                         std::shared_ptr<Scheduler> main) {
    return ScanFlowModel::make(
        Area::files, std::nullopt, std::move(services),
        [engine](const ScanContext& context, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->scan(context, ClutterParts{ClutterParts::all}, progress, cancel);
        },
        [engine](ItemsToClean items, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->clean(items, progress, cancel);
        },
        std::move(main));
}

// Uses the same area as the file flow, but passes photosHistoryTitle where that flow passes no
// title. The photos engine takes no choice of parts, so its scan gets only the context, progress
// and flag.
std::shared_ptr<ScanFlowModel> makePhotosModel(std::shared_ptr<const PhotosEngine> engine, FeatureServices services,
                                               std::shared_ptr<Scheduler> main) {
    return ScanFlowModel::make(
        Area::files, std::string(photosHistoryTitle), std::move(services),
        [engine](const ScanContext& context, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->scan(context, progress, cancel);
        },
        [engine](ItemsToClean items, const ProgressCallback& progress, CancellationFlag& cancel) {
            return engine->clean(items, progress, cancel);
        },
        std::move(main));
}

std::string confirmation(const std::vector<ScanItem>& items) {
    std::int64_t total = 0;
    for (const auto& i : items) total = addBytes(total, i.bytes);
    return "Move " + counted(static_cast<std::int64_t>(items.size()), "file") + " (" + Bytes::string(total) +
           ") to the Trash?";
}

std::string resultsTitle(const ScanResult& result) { return Bytes::string(result.bytes()) + " in files you may not need."; }

std::string photosConfirmation(const std::vector<ScanItem>& items) {
    const auto n = static_cast<std::int64_t>(items.size());
    // The pronoun follows the count as the noun does: one photo reads "Delete 1 photo?" and "keeps
    // it", three read "Delete 3 photos?" and "keeps them".
    return "Delete " + counted(n, "photo") + "? Photos asks you to confirm, and keeps " + (n == 1 ? "it" : "them") +
           " in Recently Deleted for 30 days.";
}

std::optional<std::string> photosDoneHeadline(const CleanReport& report) {
    const auto removed = report.removedCount();
    // Goes by what the report says was removed, not by what was asked for, so a refused deletion
    // is not announced as done.
    if (removed == 0) return std::nullopt;
    return counted(removed, "photo") + " deleted";
}

std::string photosResultsTitle(const ScanResult& result) {
    return counted(static_cast<std::int64_t>(flowScreen::itemCount(result)), "photo") + " to look at, " +
           Bytes::string(result.bytes()) + " in all.";
}

std::string photoLibraryQuestion(std::size_t count) {
    return "Allow Kiv Tidewell to delete " + counted(static_cast<std::int64_t>(count), "photo") + "?";
}

ScanFlowScreen filesScreen(std::function<void()> openPhotos) {
    // Read before openPhotos is moved from further down; a moved-from std::function may or may not
    // still test as set.
    const bool photos = static_cast<bool>(openPhotos);
    ScanFlowScreen s;
    s.start.symbol = "doc.on.doc";
    s.start.title = "Files";
    s.start.subtitle = "Find large and old files, duplicates and forgotten downloads in your home folder.";
    s.start.button = "Scan";
    // The start page shows three features either way. With photos, duplicates and downloads share
    // one row to make room for the photo row.
    if (photos)
        s.start.features = {{"doc", "Large and old files"},
                            {"doc.on.doc", "Duplicates and downloads"},
                            {"photo.on.rectangle", photosLinkTitle}};
    else
        s.start.features = {{"doc", "Large and old files"}, {"doc.on.doc", "Duplicates"},
                            {"arrow.down.circle", "Forgotten downloads"}};
    s.start.points = {"Nothing is ticked: you choose", "Removed files go to the Trash", "Cloud folders are left out"};
    // The link uses the same constant as the feature row above, so the two texts must stay
    // identical. Without photos no link is added.
    if (photos) s.startLinks.emplace(photosLinkTitle, std::move(openPhotos));
    s.cleanTitle = "Move to Trash";
    // The screen expects an optional question. This one always holds a value, so the file flow
    // never goes without asking.
    s.confirmation = [](const std::vector<ScanItem>& items) { return std::optional(confirmation(items)); };
    s.resultsTitle = resultsTitle;
    s.reviewAllTitle = "Review All";
    s.empty = {"Nothing large or old", "No large, old or duplicate files turned up in your home folder."};
    return s;
}

ScanFlowScreen photosScreen() {
    ScanFlowScreen s;
    s.start.symbol = "photo.on.rectangle";
    s.start.title = "Photos";
    s.start.subtitle = "Find near-identical shots, and blurry, dark or too-bright photos in your Photos library.";
    s.start.button = "Scan";
    s.start.features = {{"square.on.square", "Similar shots"},
                        {"camera.aperture", "Blurry and dark photos"},
                        {"star", "Keep the best of each set"}};
    s.start.points = {"Photos are read on this Mac; nothing is uploaded",
                      "Nothing is ticked: \u201cKeep the best\u201d ticks all but the best of each set",
                      "Photos asks before deleting, and keeps them in Recently Deleted"};
    s.cleanTitle = "Delete";
    s.confirmation = [](const std::vector<ScanItem>& items) { return std::optional(photosConfirmation(items)); };
    // The photo flow sets its own headline; filesScreen leaves this field at its default.
    s.doneHeadline = photosDoneHeadline;
    s.resultsTitle = photosResultsTitle;
    s.reviewAllTitle = "Review All";
    s.empty = {"No photos to look at", "No similar, blurry, dark or too-bright photos turned up."};
    return s;
}

}  // namespace ClutterFeature

namespace ClutterView {

namespace {
// One table serves both directions, so rawValue and tabFromRawValue cannot disagree. A new tab
// needs a row here, in `titles` and in allTabs.
constexpr std::pair<Tab, const char*> tabs[] = {{Tab::files, "files"}, {Tab::photos, "photos"}};
constexpr std::pair<Tab, const char*> titles[] = {{Tab::files, "Files"}, {Tab::photos, "Photos"}};
}  // namespace

std::string_view rawValue(Tab tab) { return raw::nameOf(tabs, tab); }
std::optional<Tab> tabFromRawValue(std::string_view text) { return raw::valueOf(tabs, text); }
std::string_view title(Tab tab) { return raw::nameOf(titles, tab); }

std::optional<double> changeSeconds(bool reduceMotion) {
    if (reduceMotion) return std::nullopt;
    return 0.2;
}

// With photos present, nothing started, the files tab chosen and the flow on its start page, the
// bar stays hidden. Any one of those last three changing brings it up. Without photos the first
// test settles it, even if the shell still has the photos tab selected.
bool showsTabBar(bool hasPhotos, bool started, Tab tab, ScanFlowModel::Phase::Kind filePhase) {
    if (!hasPhotos) return false;
    return started || tab == Tab::photos || filePhase != ScanFlowModel::Phase::Kind::start;
}

// The two bindings are independent: the shell may lend one, and the other value is then kept here.
TabState::TabState(std::optional<Binding<Tab>> shownTab, std::optional<Binding<bool>> shownStarted)
    : shownTab_(std::move(shownTab)), shownStarted_(std::move(shownStarted)) {}

// Reads through the binding on each call, so a change made by the shell is seen at once. While a
// binding is lent, the own value is neither read nor written.
Tab TabState::tab() const { return shownTab_ ? shownTab_->get() : ownTab_; }
bool TabState::started() const { return shownStarted_ ? shownStarted_->get() : ownStarted_; }

// Choosing the tab that is already selected still marks the screen started, which is enough to
// bring up the bar when there are photos. The tab is set first, so whoever reacts to the started
// flag already finds the new tab.
void TabState::choose(Tab tab) {
    if (shownTab_) shownTab_->set(tab);
    else ownTab_ = tab;
    if (shownStarted_) shownStarted_->set(true);
    else ownStarted_ = true;
}

}  // namespace ClutterView

}  // namespace kiv
