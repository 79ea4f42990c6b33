/*
 * Turns threat findings into scan results. A scan fetches the shared lists, runs a search with
 * them on the blocking pool, makes an item of each match whose file still exists, drops those the
 * ignore rules cover and sorts the rest by rule identifier into at most two categories. The check
 * of single paths uses the same lists but returns plain matches. The lists sit in a mutex-guarded
 * cache keyed by the indicator version, and a caller keeps its own shared pointer, so a reload
 * never changes a running scan.
 */
#include "ThreatEngine/ThreatEngine.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/History.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/ToolRunner.h"
#include "ThreatEngine/PathText.h"
#include "ThreatEngine/ThreatSearch.h"

namespace kiv {

namespace {

// One group per title, the items of each by path, the groups by title.
std::vector<ScanGroup> groupsByTitle(const std::vector<ScanItem>& items) {
    // The map iterates in key order, so the groups come out sorted by title without a sort of
    // their own.
    std::map<std::string, std::vector<ScanItem>> byTitle;
    for (const ScanItem& item : items) byTitle[item.title].push_back(item);
    std::vector<ScanGroup> groups;
    for (auto& [title, members] : byTitle) {
        // Being stable, the sort keeps items with equal paths in their incoming order, so equal
        // input gives equal groups.
        std::stable_sort(members.begin(), members.end(),
                         [](const ScanItem& a, const ScanItem& b) { return a.path < b.path; });
        groups.push_back(ScanGroup{title, title, std::nullopt, std::move(members)});
    }
    return groups;
}

}  // namespace

// Members are set in the order the class declares them, which puts cleaner_ before privileged_;
// the cleaner is therefore built in the body, once everything it needs is in place.
ThreatEngine::ThreatEngine(Locations locations, std::vector<std::string> ownPaths,
                           std::shared_ptr<PrivilegedRunning> privileged, IndicatorSource kivIndicators,
                           std::string appleFolder, VolumeSource volumes, Shell::Runner shell, bool dryRun,
                           ThreatChecker::Platform platform)
    : locations_(std::move(locations)),
      privileged_(std::move(privileged)),
      shell_(std::move(shell)),
      appleFolder_(std::move(appleFolder)),
      kivIndicators_(std::move(kivIndicators)),
      volumes_(std::move(volumes)),
      platform_(std::move(platform)),
      cache_(std::make_unique<ListsCache>()) {
    // Reads locations_, not the parameter, which has been moved from by now.
    ProtectedPaths protectedPaths(locations_, std::move(ownPaths),
                                  {locations_.home("Library/LaunchAgents"), locations_.applicationSupport()});
    auto gate = std::make_shared<const RemovalGate>(std::move(protectedPaths), dryRun, nullptr);
    cleaner_ = std::make_shared<const ItemCleaner>(std::move(gate), privileged_, locations_.userID());
    // Only what the caller left empty is filled in. report() dereferences the signer without a
    // test, so it must not stay null.
    if (!platform_.signing) platform_.signing = platform::makeCodeSigning();
    if (!platform_.metadata) platform_.metadata = std::make_shared<platform::LinuxFileMetadataSource>();
}

Shell::Runner ThreatEngine::standardShell() { return platform::makeToolRunner(Shell::system, platform::UnpackBound{}); }

std::shared_ptr<const ThreatLists> ThreatEngine::lists() const {
    // Asked on every call, even when the cache is current, because the version is the cache key.
    // It runs before the lock is taken, so a slow source holds up no other caller. An unset source
    // means no indicators and version 0.
    Indicators kiv = kivIndicators_ ? kivIndicators_() : Indicators{};
    std::lock_guard<std::mutex> guard(cache_->lock);
    // Loading under the lock makes concurrent callers wait for one load. Any difference in version
    // reloads, a lower one too; indicators or Apple files that change under the same version are
    // not read again.
    if (!cache_->lists || cache_->lists->kivVersion != kiv.version)
        cache_->lists = std::make_shared<const ThreatLists>(ThreatLists::load(appleFolder_, kiv.indicators, kiv.version));
    return cache_->lists;
}

ScanResult ThreatEngine::scan(const ScanContext& context, const ThreatScanOptions& options,
                              const ProgressCallback& progress, const CancellationFlag& cancel) const {
    if (progress) progress(ScanProgress{listsPhase, std::nullopt, std::nullopt, 0, 0});
    // The explicit this-> reaches the method, since the plain name already means the variable
    // being declared here.
    const std::shared_ptr<const ThreatLists> lists = BlockingIO::run([this] { return this->lists(); });
    const std::vector<ThreatMatch> matches = BlockingIO::run([&] {
        ThreatSearch search(ThreatChecker(lists, platform_), context, options, shell_, cancel, progress);
        // Drives are listed only when the options ask for them and a source is set; otherwise the
        // search gets an empty list.
        return search.run(options.removableDrives && volumes_ ? volumes_() : std::vector<VolumeInfo>{});
    });

    std::vector<ScanItem> kept;
    // Ignore rules are applied to finished items, not matches, so this must follow the conversion.
    // The loop keeps the temporary vector alive, which makes moving out of it valid.
    for (ScanItem& item : items(matches))
        if (!ignores(context.ignoreRules, item)) kept.push_back(std::move(item));
    // The totals cover kept items only: of three matches, one gone and one ignored, the count sent
    // is 1.
    if (progress) {
        std::int64_t bytes = 0;
        for (const ScanItem& item : kept) bytes += item.bytes;
        progress(ScanProgress{donePhase, std::nullopt, 1.0, static_cast<std::int64_t>(kept.size()), bytes});
    }
    return result(kept);
}

std::vector<ThreatMatch> ThreatEngine::check(const std::vector<std::string>& paths, bool archives) const {
    const std::shared_ptr<const ThreatLists> lists = BlockingIO::run([this] { return this->lists(); });
    return BlockingIO::run([&] {
        const ThreatChecker checker(lists, platform_);
        std::vector<ThreatMatch> matches;
        for (const std::string& path : paths) {
            if (!FileFacts::exists(path)) continue;
            // The name alone is not enough: a plain file called x.app fails the folder test and is
            // checked as a file below.
            if (PathText::endsWithIgnoringCase(path, ".app") && FileFacts::isDirectory(path)) {
                if (auto answer = checker.checkApp(path, true))
                    matches.push_back(ThreatMatch{path, answer->name, answer->source, true, answer->foundInside});
            } else if (archives && PathText::endsWithIgnoringCase(path, ".zip")) {
                // A zip without a match ends here and does not fall through to the file check.
                // With archives off, it is checked below like any other file.
                if (auto match = ThreatSearch::checkArchive(path, checker, shell_)) matches.push_back(std::move(*match));
            } else if (auto answer = checker.checkFile(path, true)) {
                matches.push_back(ThreatMatch{path, answer->name, answer->source, true, std::nullopt});
            }
        }
        return matches;
    });
}

bool ThreatEngine::isAdministratorPlace(const std::string& path, const std::string& parent) const {
    // The parent must be equal, not just a prefix: an item directly in Library/LaunchDaemons
    // qualifies, one in a subfolder of it does not.
    for (const char* place : {"Library/LaunchAgents", "Library/LaunchDaemons", "Library/PrivilegedHelperTools",
                              "Library/Application Support"})
        if (parent == locations_.system(place)) return true;
    return parent == locations_.applications() && PathText::endsWithIgnoringCase(path, ".app");
}

std::optional<ScanItem> ThreatEngine::item(const ThreatMatch& match) const {
    const std::string& path = match.path;
    // Besides showing that the file still exists, the identity travels with the item, so that a
    // later removal can tell whether the path still names the same file.
    const std::optional<FileIdentity> identity = FileFacts::identity(path);
    if (!identity) return std::nullopt;
    const std::string parent = PathText::parent(path);

    const std::optional<std::uint32_t> owner = FileFacts::ownerID(path);
    // Deleting an entry needs write permission on its folder, not on the file, hence the test of
    // the parent. An owner that cannot be read counts as the user.
    const bool userItem = (!owner || *owner == locations_.userID()) && ::access(parent.c_str(), W_OK) == 0;
    const bool removable = userItem || isAdministratorPlace(path, parent);

    std::string subtitle;
    if (!removable) {
        subtitle = "Remove it yourself: " + path;
    } else {
        subtitle = PathText::shownWithHome(path, locations_.home());
        if (match.foundInside && *match.foundInside != path)
            subtitle += " \u00B7 found in " + lastPathComponent(*match.foundInside);
    }

    // This one flag picks the safety level, the rule identifier and the explanation together;
    // result() later sorts by that rule identifier.
    const bool known = match.isCertain;
    return ScanItem(path, match.name, subtitle, DirectorySizer::measure(path, true, nullptr).bytes,
                    known ? SafetyLevel::safe : SafetyLevel::review, RemovalMethod::trash,
                    userItem ? Privilege::user : Privilege::admin, known ? knownRule : suspiciousRule, parent,
                    known ? match.source + " names this as harmful. It goes to the Trash."
                          : "A start-up program in an unusual place without a known developer's signature. Check it "
                            "before you remove it.",
                    identity, ItemFlags{removable ? 0 : ItemFlags::locked}, FileFacts::modificationDate(path));
}

std::vector<ScanItem> ThreatEngine::items(const std::vector<ThreatMatch>& matches) const {
    std::vector<ScanItem> out;
    for (const ThreatMatch& match : matches)
        if (auto made = item(match)) out.push_back(std::move(*made));
    return out;
}

ScanResult ThreatEngine::result(const std::vector<ScanItem>& items) {
    // An item with any other rule identifier lands in neither list and is left out of the result.
    std::vector<ScanItem> known, suspicious;
    for (const ScanItem& item : items) {
        if (item.ruleID == knownRule) known.push_back(item);
        else if (item.ruleID == suspiciousRule) suspicious.push_back(item);
    }
    std::vector<ScanCategory> categories;
    if (!known.empty())
        categories.push_back(ScanCategory{
            "threats", "Known malware", "exclamationmark.shield",
            "Files that Apple's XProtect list or Kiv's list names. They are ticked and go to the Trash.",
            groupsByTitle(known), std::nullopt, std::nullopt});
    if (!suspicious.empty())
        categories.push_back(ScanCategory{"suspicious", "Suspicious items", "questionmark.diamond",
                                          "Start-up programs that hide in unusual places and carry no known "
                                          "developer's signature. Nothing is ticked: check each one.",
                                          groupsByTitle(suspicious), std::nullopt, std::nullopt});
    return ScanResult{std::move(categories), now()};
}

}  // namespace kiv
