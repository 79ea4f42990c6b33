/*
 * Scans for browsing data, recent items, Wi-Fi networks and app permissions, and cleans the items
 * chosen from that scan. scan runs its three parts one after another and joins their categories;
 * for browsers it lists the file paths first, measures them in parallel, then builds the
 * categories from the sizes in the same order. clean sets Wi-Fi items aside for one batch at the
 * end and sends each other item by its rule id to a permission reset, a list clearing or a browser
 * removal. Browser files are deleted only through the gate, which also carries the dry run setting
 * that the other steps consult.
 */
#include "PrivacyEngine/PrivacyEngine.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <system_error>

#include "AppCatalogKit/AppCatalog.h"
#include "CleanerCore/BlockingIO.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PrivacyEngine/AppPermissions.h"
#include "SafetyKit/ProtectedPaths.h"

namespace kiv {

namespace {

void report(const ProgressCallback& progress, std::string phase, std::optional<std::string> detail,
            std::optional<double> fraction, std::int64_t items = 0, std::int64_t bytes = 0) {
    if (progress) progress(ScanProgress{std::move(phase), std::move(detail), fraction, items, bytes});
}

// The parent of /a/b is /a and that of /a is /, while a path without a slash has none and gives an
// empty string.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Each path measured once, at most `maximumMeasurements` at a time; the calling thread takes part.
std::vector<std::int64_t> measureAll(const std::vector<std::string>& paths) {
    std::vector<std::int64_t> sizes(paths.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // fetch_add hands each index to exactly one thread, so the threads write to different
        // elements and need no lock. The vector has its full size from the start and must not grow
        // while they run.
        for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) sizes[i] = PrivacyEngine::measuredSize(paths[i]);
    };
    std::vector<std::future<void>> helpers;
    // The helpers use this frame: it is not left before they are done, however it is left.
    struct Join {
        std::vector<std::future<void>>& helpers;
        ~Join() {
            // get leaves a future invalid, so after a normal run nothing is left to wait for. The
            // wait matters when work or an earlier get throws while other helpers still use sizes
            // and next.
            for (auto& h : helpers)
                if (h.valid()) h.wait();
        }
    } join{helpers};
    const std::size_t wanted = std::min(PrivacyEngine::maximumMeasurements, paths.size());
    // Counting starts at 1 because the calling thread is the first worker: with five paths and a
    // limit of four, three helpers are started. With one path or none, there are no helpers.
    for (std::size_t k = 1; k < wanted; ++k) {
        try {
            helpers.push_back(BlockingIO::async(work));
        } catch (const std::system_error&) {
            break;  // no thread to spare: fewer hands, same answers
        }
    }
    work();
    // get also passes on an exception thrown in a helper, so a failed measurement is not mistaken
    // for a size of 0.
    for (auto& h : helpers) h.get();
    return sizes;
}

}  // namespace

// A link counts as nothing: what it points to is not the item's to give back.
std::int64_t PrivacyEngine::measuredSize(const std::string& path) {
    if (!FileFacts::exists(path) || FileFacts::isSymlink(path)) return 0;
    return DirectorySizer::measure(path, true).bytes;
}

// Every Safari path in BrowserDataKind lies below one of the first five folders. A Safari path
// added there in a new place has to be considered here too.
std::vector<std::string> PrivacyEngine::allowedFolders(const Locations& locations) {
    return {locations.home("Library/Safari"),
            locations.home("Library/Cookies"),
            locations.home("Library/Containers/com.apple.Safari/Data/Library/Cookies"),
            locations.home("Library/Containers/com.apple.Safari/Data/Library/WebKit"),
            locations.home("Library/WebKit/com.apple.Safari"),
            locations.home("Library/Application Support/com.apple.sharedfilelist")};
}

PrivacyEngine::PrivacyEngine(const Locations& locations, std::vector<std::string> ownPaths,
                             std::shared_ptr<PrivilegedRunning> privileged, IsRunning isRunning, Shell::Runner shell,
                             std::string ownBundleID, bool dryRun, Platform platform)
    // The engine deletes; it never moves to the Trash, so it keeps no record of its own moves.
    : gate_(ProtectedPaths(locations, std::move(ownPaths), allowedFolders(locations)), dryRun, nullptr),
      privileged_(std::move(privileged)),
      shell_(std::move(shell)),
      isRunning_(std::move(isRunning)),
      userID_(locations.userID()),
      ownBundleID_(std::move(ownBundleID)),
      platform_(std::move(platform)) {
    // Later code uses the app names and the clock without a null check, so both must be filled in
    // here.
    if (!platform_.appNames) platform_.appNames = std::make_shared<AppNames>(makeAppLookup(locations));
    if (!platform_.clock) platform_.clock = systemClock();
    // Without a shell, commands are answered with -1 and nothing runs. A permission reset takes
    // only status 0 as success, so it reports a failure and not a removal.
    if (!shell_) shell_ = [](const std::string&, const std::vector<std::string>&) { return Shell::Output(-1, ""); };
}

ScanResult PrivacyEngine::scan(const ScanContext& context, const ProgressCallback& progress) const {
    report(progress, "Looking at your browsers", std::nullopt, std::nullopt);
    auto categories = BlockingIO::run([&] { return browserCategories(context); });

    report(progress, "Looking at recent items and Wi-Fi networks", std::nullopt, 0.5);
    auto recentAndWiFi = BlockingIO::run([&] { return recentAndWiFiCategories(context); });

    report(progress, "Looking at app permissions", std::nullopt, 0.8);
    auto permissions = BlockingIO::run([&] { return permissionCategories(context); });

    // Appending in this order fixes the order of the result: browsers, recent items, Wi-Fi, then
    // permissions.
    for (auto* later : {&recentAndWiFi, &permissions})
        for (auto& c : *later) categories.push_back(std::move(c));

    ScanResult result{std::move(categories), {}};
    report(progress, "Done", std::nullopt, 1.0, static_cast<std::int64_t>(result.items().size()), result.bytes());
    result.finishedAt = platform_.clock();
    return result;
}

std::vector<ScanCategory> PrivacyEngine::recentAndWiFiCategories(const ScanContext& context) const {
    std::vector<ScanCategory> categories;
    if (auto recent = recentCategory(context.locations.home())) categories.push_back(std::move(*recent));
    if (auto wifi = wifiCategory()) categories.push_back(std::move(*wifi));
    return categories;
}

std::vector<ScanCategory> PrivacyEngine::permissionCategories(const ScanContext& context) const {
    if (auto permissions = AppPermissions::category(context, ownBundleID_, *platform_.appNames)) return {*permissions};
    return {};
}

// Works in two passes so that the files of all browsers are measured in one parallel run. The
// first pass lists the paths and the second hands out the sizes; both must go through browsers,
// profiles, kinds and files in the same order, as a size carries no note of its path.
std::vector<ScanCategory> PrivacyEngine::browserCategories(const ScanContext& context) const {
    struct Found {
        // Points into the static table behind Browser::all, so it stays valid after the loop.
        const Browser* browser;
        std::vector<BrowserProfile> profiles;
        bool locked;
    };
    std::vector<Found> found;
    std::vector<std::string> paths;
    for (const auto& browser : Browser::all()) {
        auto profiles = browser.profiles(context.locations.home());
        if (profiles.empty()) continue;
        // Safari's files are out of reach without full disk access, so its category only says so.
        const bool locked = browser.engine == Browser::Engine::safari && !context.hasFullDiskAccess;
        if (!locked)
            for (const auto& profile : profiles)
                for (const auto& kind : BrowserDataKind::kinds(browser.engine))
                    for (const auto& file : kind.files) paths.push_back(profile.folder + "/" + file);
        found.push_back({&browser, std::move(profiles), locked});
    }
    const auto sizes = measureAll(paths);
    // One cursor runs through all the sizes. browserCategory takes it by reference and moves it
    // on, so each browser starts where the one before stopped.
    const std::int64_t* next = sizes.data();
    std::vector<ScanCategory> categories;
    for (const auto& f : found)
        if (auto c = browserCategory(*f.browser, f.profiles, f.locked, context, next)) categories.push_back(std::move(*c));
    return categories;
}

// Reads exactly one size for each file listed in the first pass. For a Chromium profile, history
// has 7 files and takes sizes 0 to 6, and cookies has 4 and takes 7 to 10. Skipping or adding a
// read would give every later item the wrong size.
std::optional<ScanCategory> PrivacyEngine::browserCategory(const Browser& browser,
                                                           const std::vector<BrowserProfile>& profiles, bool locked,
                                                           const ScanContext& context,
                                                           const std::int64_t*& sizes) const {
    ScanCategory category;
    category.id = browser.id;
    category.title = browser.name;
    category.symbol = browser.engine == Browser::Engine::safari ? "safari" : "globe";
    category.explanation = "What " + browser.name +
                           " keeps about the websites you visit. Nothing is ticked: choose what to clear. Quit " +
                           browser.name + " before you clean.";
    // A locked browser had no paths listed, so it must return before any size is read.
    if (locked) {
        category.lock = Requirement::fullDiskAccess;
        return category;
    }

    // The context's snapshot, so one scan shows one consistent answer.
    const bool running = context.runningBundleIDs.count(browser.bundleID) > 0;
    const auto iconPath = platform_.appNames->appURL(browser.bundleID);
    ItemFlags flags;
    if (running) flags.rawValue = ItemFlags::locked | ItemFlags::ownerRunning;
    std::optional<std::string> subtitle;
    if (running) subtitle = "Quit " + browser.name + " first";

    for (const auto& profile : profiles) {
        // Profiles are named only when there is more than one to tell apart; a single profile's
        // group has no title.
        ScanGroup group{browser.id + "|" + profile.folder, profiles.size() > 1 ? profile.label : "", std::nullopt, {}};
        for (const auto& kind : BrowserDataKind::kinds(browser.engine)) {
            std::int64_t size = 0;
            for (std::size_t i = 0; i < kind.files.size(); ++i) size += *sizes++;
            // This check has to stay below the loop that adds the sizes, because the cursor must
            // pass the files of a kind even when they are empty or missing.
            if (size < 1) continue;
            // The folder comes last in the key because it may contain colons itself:
            // clearBrowserData splits only three times and takes the rest whole.
            const std::string key = browserKeyPrefix + browser.id + ":" + kind.id + ":" + profile.folder;
            ScanItem item(key, kind.title, subtitle, size, SafetyLevel::review, RemovalMethod::delete_,
                          Privilege::user, "privacy." + browser.id + "." + kind.id, key, kind.reason, std::nullopt,
                          flags, std::nullopt, std::nullopt, iconPath);
            group.items.push_back(std::move(item));
        }
        if (!group.items.empty()) category.groups.push_back(std::move(group));
    }
    // A browser with profiles but nothing to clear is left out, unlike a locked one, which is
    // shown to say what it needs.
    if (category.groups.empty()) return std::nullopt;
    return category;
}

CleanReport PrivacyEngine::clean(ItemsToClean items, const ProgressCallback& progress,
                                 const CancellationFlag& cancel) const {
    std::vector<const ScanItem*> local, networks;
    // The items are sorted into two lists of pointers, so each list keeps the caller's order and
    // no item is copied.
    for (const auto& item : items) (item.ruleID == wifiRuleID ? networks : local).push_back(&item);
    // Local items go first and the networks follow in a single call, so a cancellation during the
    // local part leaves the networks untouched.
    CleanReport done = BlockingIO::run([&] { return cleanLocalItems(local, progress, cancel); });
    if (networks.empty()) return done;
    // Networks left for a cancellation get no result, so the report has to say it stopped.
    if (cancel.isCancelled()) {
        done.cancelled = true;
        return done;
    }
    done.append(forgetNetworks(networks));
    return done;
}

CleanReport PrivacyEngine::cleanLocalItems(ItemsToClean items, const ProgressCallback& progress,
                                           const CancellationFlag& cancel) const {
    // Each item handled gets one result, whatever its outcome; items after a cancellation get
    // none, and cancelled tells the two cases apart.
    CleanReport done;
    bool listHandled = false;
    const auto n = static_cast<double>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (cancel.isCancelled()) {
            done.cancelled = true;
            break;
        }
        const auto& item = items[i];
        // The fraction is that of the items already finished: with four items it reads 0, 0.25,
        // 0.5 and 0.75. An empty list never enters the loop, so there is no division by zero.
        report(progress, "Removing", item.title, static_cast<double>(i) / n);
        // Set whatever the outcome, so the restart below also follows a list that was only partly
        // cleared. It runs once after the loop, not once per list, and also after a cancellation.
        if (item.ruleID == recentRuleID) listHandled = true;
        done.results.push_back({item, cleanLocalItem(item)});
    }
    // The daemon keeps the lists in memory and would write them back; a dry run changed nothing.
    if (listHandled && !gate_.dryRun()) shell_("/usr/bin/killall", {"sharedfilelistd"});
    return done;
}

ItemOutcome PrivacyEngine::cleanLocalItem(const ScanItem& item) const {
    if (item.ruleID == AppPermissions::ruleID) return AppPermissions::reset(item, shell_, gate_.dryRun());
    if (item.ruleID == recentRuleID) return clearList(item);
    // Every other rule id lands here. clearBrowserData checks the key itself and skips an item it
    // does not recognise.
    return clearBrowserData(item);
}

// Rebuilds the file list from the built-in tables; only the profile folder is taken from the key.
// An unknown browser or kind is skipped before anything on disk is touched.
ItemOutcome PrivacyEngine::clearBrowserData(const ScanItem& item) const {
    // For example, browser:chrome:cookies:/Users/me/x:y gives browser, chrome, cookies and
    // /Users/me/x:y. Dropped empty pieces make the count fall short of four, so a key with a
    // missing part is refused.
    const auto parts = splitDroppingEmpty(item.path, ':', 3);
    if (parts.size() != 4 || parts[0] != "browser") return ItemOutcome::skipped(unknownBrowserData);
    const auto browser = Browser::find(parts[1]);
    if (!browser) return ItemOutcome::skipped(unknownBrowserData);
    const BrowserDataKind* kind = nullptr;
    for (const auto& k : BrowserDataKind::kinds(browser->engine))
        if (k.id == parts[2]) {
            kind = &k;
            break;
        }
    if (!kind) return ItemOutcome::skipped(unknownBrowserData);
    // A running browser holds its files open and writes them back: clearing now would not stick.
    if (isRunning_ && isRunning_(browser->bundleID))
        return ItemOutcome::skipped("Quit " + browser->name + " first, then clean again.");
    std::vector<std::string> paths;
    paths.reserve(kind->files.size());
    // This joins folder and file just as browserCategories does, so the paths removed are those
    // that were measured.
    for (const auto& file : kind->files) paths.push_back(parts[3] + "/" + file);
    return removeFiles(paths);
}

// Tries every path even after one fails, since the files of one kind are separate and the rest can
// still go. The total adds up what the gate reports for each removal.
ItemOutcome PrivacyEngine::removeFiles(const std::vector<std::string>& paths) const {
    std::int64_t total = 0;
    int removed = 0;
    std::optional<std::string> message;
    for (const auto& path : paths) {
        // Most kinds list files that a given profile may not have, and those are no error. The
        // second test keeps a link whose target is gone, which would otherwise stay behind.
        if (!FileFacts::exists(path) && !FileFacts::isSymlink(path)) continue;
        // A real removal reports what really went; a dry run can only report what would go.
        const std::int64_t expected = gate_.dryRun() ? measuredSize(path) : 0;
        RemovalRequest request(path, parentOf(path), RemovalMethod::delete_, FileFacts::identity(path), false,
                               expected);
        const ItemOutcome outcome = gate_.remove(request, nullptr).outcome();
        if (outcome.isRemoved()) {
            total += outcome.freedBytes();
            ++removed;
        } else if (!message) {
            // Only the first reason is kept, as an outcome has room for one message.
            message = outcome.reason();
        }
    }
    // The item fails only if something was refused and nothing went. If no path existed, it counts
    // as removed with 0 bytes, since the data is already gone.
    if (message && removed == 0) return ItemOutcome::failed(*message);
    return ItemOutcome::removed(total);
}

}  // namespace kiv
