/*
 * Answers questions about the machine as short text, sometimes with a button that opens the
 * matching area. Each ability follows the same path: read through an injected scan, reader or
 * service, turn the result into lines, and join them into one AbilityAnswer. Scans that throw
 * become an answer that says so. Slow disk and process reads go through BlockingIO::run, and
 * nothing here removes or changes a file. Callers' paths go through resolvePath on the way in, and
 * displayPath shortens the paths shown for large files and storage.
 */
#include "AssistantKit/MacAbilities.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "AssistantKit/FolderExplainer.h"
#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Bytes.h"
#include "CleanerCore/Paths.h"
#include "CleanerCore/Unicode.h"
#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/Volumes.h"
#include "HealthEngine/HealthReport.h"
#include "SystemInfoKit/BatteryInfo.h"
#include "SystemInfoKit/HardwareFacts.h"
#include "SystemInfoKit/MemoryInfo.h"
#include "SystemInfoKit/Uptime.h"

namespace kiv {

namespace {

// Keeps a caller's limit between 1 and the maximum: 0 or -5 becomes 1, and a huge number becomes
// maximumListLimit. A list therefore shows at least one line whenever it has one.
std::int64_t clamped(std::int64_t limit) { return std::clamp<std::int64_t>(limit, 1, MacAbilities::maximumListLimit); }

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

// Largest first; equal sizes keep the order in which they came.
std::vector<ScanItem> largestFirst(std::vector<ScanItem> items) {
    std::stable_sort(items.begin(), items.end(), [](const ScanItem& a, const ScanItem& b) { return a.bytes > b.bytes; });
    return items;
}

std::string pressureWord(MemoryPressure p) { return Unicode::lowercased(title(p)); }

// The fallback is static, so the returned reference stays valid after the call. A source from the
// services lives only as long as they hold it.
const platform::VolumeSource& volumeSource(const AssistantServices& s) {
    static const platform::LinuxVolumeSource linux;
    return s.volumes ? *s.volumes : linux;
}

}  // namespace

// Delegates to the full constructor with the running system's services. home is copied and not
// moved, because the last argument reads it too and the order in which arguments are evaluated is
// not fixed.
MacAbilities::MacAbilities(std::string home, ContextMaker makeContext, Scan junkScan, Scan largeFilesScan,
                           Scan downloadsScan, HealthReader healthInputs, std::shared_ptr<HistoryStoring> history)
    : MacAbilities(home, std::move(makeContext), std::move(junkScan), std::move(largeFilesScan),
                   std::move(downloadsScan), std::move(healthInputs), std::move(history),
                   AssistantServices::current(Locations(home, "/", ::getuid()))) {}

MacAbilities::MacAbilities(std::string home, ContextMaker makeContext, Scan junkScan, Scan largeFilesScan,
                           Scan downloadsScan, HealthReader healthInputs, std::shared_ptr<HistoryStoring> history,
                           AssistantServices services)
    : home_(std::move(home)),
      makeContext_(std::move(makeContext)),
      junkScan_(std::move(junkScan)),
      largeFilesScan_(std::move(largeFilesScan)),
      downloadsScan_(std::move(downloadsScan)),
      healthInputs_(std::move(healthInputs)),
      history_(std::move(history)),
      services_(std::move(services)) {}

// Turns what a person or client typed into an absolute path. Missing or blank text gives none,
// which lets storage fall back to the home folder. Anything that does not start with "/" or "~/"
// is taken from the home folder, so "Downloads" means the Downloads folder there.
std::optional<std::string> MacAbilities::resolvePath(const std::optional<std::string>& text) const {
    if (!text) return std::nullopt;
    const std::string trimmed(Unicode::trimmedWhitespace(*text));
    if (trimmed.empty()) return std::nullopt;
    if (trimmed == "~") return home_;
    std::string path;
    // Only the "~" is dropped and the slash stays, so "~/Music" becomes the home folder followed
    // by "/Music".
    if (trimmed.starts_with("~/"))
        path = home_ + trimmed.substr(1);
    else if (!trimmed.starts_with('/'))
        path = home_ + "/" + trimmed;
    else
        path = trimmed;
    // The path is brought to canonical form before anyone uses it; storage compares the result
    // with the home folder to decide what it may measure.
    return Paths::canonical(path);
}

// The reverse of resolvePath, for display only. With the home "/Users/me", "/Users/me/Movies" is
// shown as "~/Movies", while "/Users/me2/Movies" stays whole because no slash follows the home
// part.
std::string MacAbilities::displayPath(const std::string& path) const {
    if (path == home_) return "your home folder";
    if (path.size() > home_.size() && path.starts_with(home_) && path[home_.size()] == '/')
        return "~" + Unicode::displayText(path.substr(home_.size()));
    return Unicode::displayText(path);
}

// Checks that something exists before measuring, since Facts::read does not fail on a missing path
// and would report zeros. The refusal quotes the path as it was typed, not as resolved.
AbilityAnswer MacAbilities::explain(const std::string& path) const {
    const auto resolved = resolvePath(path);
    struct stat st;
    // As the file manager asks: a final link counts by what it points to.
    if (resolved && ::stat(resolved->c_str(), &st) == 0) {
        const auto facts = BlockingIO::run([&] { return FolderExplainer::Facts::read(*resolved); });
        return {FolderExplainer::explain(facts, home_, services_), std::nullopt};
    }
    return {"There is nothing at " + Unicode::displayText(path) + ".", std::nullopt};
}

// Asks the store for a limited number of records and writes one line for each in the order
// received.
AbilityAnswer MacAbilities::recentChanges(std::int64_t limit) const {
    if (!history_) return {"History is not available.", std::nullopt};
    std::vector<HistoryRecord> records;
    try {
        records = history_->records(std::nullopt, clamped(limit));
    } catch (const std::exception&) {
        // A store that cannot be read is answered like an empty one.
        records.clear();
    }
    if (records.empty()) return {"Nothing has been cleaned with Kiv Tidewell yet.", std::nullopt};
    std::vector<std::string> lines;
    for (const auto& r : records) {
        const std::string when = services_.dates ? services_.dates->abbreviatedDateAndTime(r.date) : std::string();
        lines.push_back(when + " — " + Unicode::displayText(r.title) + ": " + std::to_string(r.itemCount) + " item" +
                        (r.itemCount == 1 ? "" : "s") + ", " + Bytes::string(r.bytes));
    }
    return {joinedLines(lines), std::nullopt};
}

// Counts only the items that are ticked by default, so the sum is what Cleanup would offer without
// further choices. With 300 MB ticked and 200 MB not, the answer speaks of 300 MB.
AbilityAnswer MacAbilities::junk() const {
    ScanResult result;
    try {
        result = junkScan_(makeContext_());
    } catch (const std::exception& e) {
        return {std::string("The junk scan stopped: ") + e.what(), std::nullopt};
    }
    std::int64_t total = 0;
    for (const auto& item : result.items())
        if (item.isSelectedByDefault()) total += item.bytes;
    // Also covers ticked items that all have zero bytes; such a result gets no button.
    if (total < 1) return {"No junk to clean right now.", std::nullopt};
    std::vector<std::string> lines{Bytes::string(total) + " can be cleaned safely:"};
    for (const auto& category : result.categories) {
        std::int64_t sum = 0;
        // The same test as for the total, so the lines explain the headline figure. A category
        // with nothing ticked gets no line.
        for (const auto& item : category.items())
            if (item.isSelectedByDefault()) sum += item.bytes;
        if (sum > 0) lines.push_back(category.title + ": " + Bytes::string(sum));
    }
    return {joinedLines(lines),
            SuggestedAction{"Review " + Bytes::string(total) + " in Cleanup", "Nothing is removed until you press Clean.",
                            Area::cleanup}};
}

// Runs the scan, drops what is below the threshold, then sorts and cuts. The cut has to come last,
// or the list could miss the largest files.
AbilityAnswer MacAbilities::largeFiles(std::int64_t minimumMB, std::int64_t limit) const {
    constexpr std::int64_t megabyte = 1000000;
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Zero and negative sizes count as 1 MB. A request for 50 gives 50,000,000 bytes; above
    // 9,223,372,036,854 MB the product would no longer fit in 64 bits.
    const std::int64_t mb = std::max<std::int64_t>(minimumMB, 1);
    // Any number may come from an outside client: the threshold stops at the largest size.
    const std::int64_t threshold = mb > most / megabyte ? most : mb * megabyte;
    ScanResult result;
    try {
        result = largeFilesScan_(makeContext_());
    } catch (const std::exception& e) {
        return {std::string("The search stopped: ") + e.what(), std::nullopt};
    }
    std::vector<ScanItem> kept;
    // A file of exactly the threshold is kept. The items may be moved out because the scan result
    // is not used again.
    for (auto& item : result.items())
        if (item.bytes >= threshold) kept.push_back(std::move(item));
    if (kept.empty())
        return {"No files of " + std::to_string(minimumMB) + " MB or more in your home folder.", std::nullopt};
    kept = largestFirst(std::move(kept));
    std::vector<std::string> lines{"Largest files:"};
    for (std::size_t i = 0; i < kept.size() && static_cast<std::int64_t>(i) < clamped(limit); ++i)
        lines.push_back(Bytes::string(kept[i].bytes) + "  " + displayPath(kept[i].path));
    return {joinedLines(lines), SuggestedAction{"Review large files", "Files lists them; nothing is ticked.", Area::files}};
}

// Unlike largeFiles it applies no size limit of its own: what the scan returns is what gets
// listed, largest first, by title instead of path.
AbilityAnswer MacAbilities::downloads(std::int64_t limit) const {
    ScanResult result;
    try {
        result = downloadsScan_(makeContext_());
    } catch (const std::exception& e) {
        return {std::string("The search stopped: ") + e.what(), std::nullopt};
    }
    const auto items = largestFirst(result.items());
    if (items.empty()) return {"Nothing old or large in Downloads.", std::nullopt};
    // The total covers all the items, including those past the limit, so it can be more than the
    // lines shown add up to.
    std::int64_t total = 0;
    for (const auto& item : items) total += item.bytes;
    std::vector<std::string> lines{"Downloads to look at (" + Bytes::string(total) + "):"};
    for (std::size_t i = 0; i < items.size() && static_cast<std::int64_t>(i) < clamped(limit); ++i)
        lines.push_back(Bytes::string(items[i].bytes) + "  " + Unicode::displayText(items[i].title));
    return {joinedLines(lines), SuggestedAction{"Review downloads", "Files › Downloads", Area::files}};
}

// Takes the inputs from the injected reader and leaves the grading to the engine. The answer holds
// the grade, a line for each check and, if there is one, today's recommendation.
AbilityAnswer MacAbilities::health() const {
    const HealthInputs inputs = healthInputs_();
    // The report takes the formatter by reference, so a missing one is replaced by the system's
    // before it is dereferenced.
    const auto relative = services_.relativeDates ? services_.relativeDates : platform::makeCurrentRelativeDateFormatter();
    const HealthReport report = HealthEngine::report(inputs, services_.clock(), *relative, services_.clock);
    std::vector<std::string> lines{"Mac Health: " + std::string(healthgrade::rawValue(report.grade)) + ", " +
                                   Unicode::lowercased(healthgrade::title(report.grade)) + " (" +
                                   std::to_string(report.score) + " of 100)."};
    for (const auto& c : report.checks) lines.push_back(c.title + ": " + c.detail);
    std::optional<SuggestedAction> action;
    if (auto first = report.todaysRecommendation()) {
        lines.push_back("Most useful now: " + first->title + ". " + first->detail);
        // A button is offered only if the recommendation has an action and that action opens an
        // area. Otherwise the advice stands as text alone. A recommendation without a button label
        // uses its title.
        if (first->action)
            if (auto area = first->action->openedArea())
                action = SuggestedAction{first->button.value_or(first->title), first->detail, *area};
    }
    return {joinedLines(lines), action};
}

// Combines a snapshot of the whole machine with the apps that use the most. The lines on swap and
// apps appear only when there is something to report.
AbilityAnswer MacAbilities::memory() const {
    const MemorySnapshot m = MemoryInfo::snapshot(services_.system);
    const auto apps = BlockingIO::run([&] { return ProcessMemory::topApps(memoryAppCount, services_.system); });
    // Used memory is the sum of three parts: 6 GB of apps, 2 GB wired and 1 GB compressed are
    // shown as 9 GB.
    std::vector<std::string> lines{"Memory: " + Bytes::memory(m.appMemory + m.wired + m.compressed) + " used of " +
                                   Bytes::memory(m.total) + ", pressure " + pressureWord(m.pressure) + "."};
    if (m.swapUsed > 0) lines.push_back("Swap in use: " + Bytes::memory(m.swapUsed) + ".");
    if (!apps.empty()) {
        std::string line = "Using the most: ";
        for (std::size_t i = 0; i < apps.size(); ++i)
            line += (i ? ", " : "") + Unicode::displayText(apps[i].name) + " (" + Bytes::memory(apps[i].bytes) + ")";
        lines.push_back(line);
    }
    std::optional<SuggestedAction> action;
    // Any pressure other than normal brings the button; high use at normal pressure does not.
    if (m.pressure != MemoryPressure::normal) action = SuggestedAction{"Free up memory", "Speed › Memory", Area::speed};
    return {joinedLines(lines), action};
}

// Measures each visible direct child of a folder and returns them largest first. An unreadable
// folder and one without visible children both give an empty list, which is why storage words its
// answer for both cases.
std::vector<std::pair<std::string, std::int64_t>> MacAbilities::childSizes(const std::string& folder) {
    std::vector<std::string> names;
    const int fd = openDirectory(folder);
    if (fd < 0) return {};
    // The result is kept until the descriptor is closed, so a failed listing does not leak it.
    const bool listed = readNames(fd, names) == 0;
    ::close(fd);
    if (!listed) return {};
    std::erase_if(names, [](const std::string& n) { return n.starts_with('.'); });
    // Sorting by name first and then stably by size puts children of equal size in name order,
    // whatever order the directory gave.
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, std::int64_t>> sizes;
    sizes.reserve(names.size());
    // One child after another: each is a whole walk of its own, and a hard link shared by two
    // children counts in both.
    for (auto& name : names) {
        const std::int64_t bytes = DirectorySizer::measure(joinPath(folder, name), true, nullptr).bytes;
        sizes.emplace_back(std::move(name), bytes);
    }
    std::stable_sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return sizes;
}

AbilityAnswer MacAbilities::storage(const std::optional<std::string>& of) const {
    // No folder, or blank text, means the home folder.
    const std::string target = resolvePath(of).value_or(home_);
    // Tested on the resolved path and before any measuring, so a folder elsewhere is refused
    // without being walked. The home folder itself is allowed.
    if (!Paths::isInsideOrEqual(target, home_)) return {"Only folders in your home folder can be measured here.", std::nullopt};
    const auto pairs = BlockingIO::run([&] { return childSizes(target); });
    if (pairs.empty()) return {displayPath(target) + " is empty or cannot be read.", std::nullopt};
    std::vector<std::pair<std::string, std::int64_t>> sized, empty;
    // Children of zero bytes are set apart so they do not use up the limited lines. If all of them
    // are zero, they become the list themselves instead of leaving only a heading.
    for (const auto& p : pairs) (p.second > 0 ? sized : empty).push_back(p);
    const auto& listed = sized.empty() ? empty : sized;
    std::vector<std::string> lines{"In " + displayPath(target) + ":"};
    for (std::size_t i = 0; i < listed.size() && i < maximumFolderLines; ++i)
        lines.push_back(Bytes::string(listed[i].second) + "  " + Unicode::displayText(listed[i].first));
    // Needed only when the list shows the sized children; otherwise the empty ones are already in
    // it.
    if (!sized.empty() && !empty.empty()) {
        std::string line = "Empty: ";
        for (std::size_t i = 0; i < empty.size(); ++i) line += (i ? ", " : "") + Unicode::displayText(empty[i].first);
        lines.push_back(line);
    }
    return {joinedLines(lines), SuggestedAction{"Open the Storage Map", "See every folder by size.", Area::storageMap}};
}

// Only reads the volumes; the wording is in diskSpaceAnswer, which can be given any list.
AbilityAnswer MacAbilities::diskSpace() const {
    return diskSpaceAnswer(BlockingIO::run([&] { return Volumes::mounted(volumeSource(services_)); }));
}

AbilityAnswer MacAbilities::diskSpaceAnswer(const std::vector<VolumeInfo>& volumes) {
    std::vector<std::string> lines;
    for (const auto& v : volumes) {
        // A volume whose space is unknown or has no total is skipped, as there is nothing to
        // compare its free space with.
        if (!v.space || v.space->total <= 0) continue;
        std::string line = Unicode::displayText(v.name) + ": " + Bytes::string(v.space->available) + " free of " +
                           Bytes::string(v.space->total);
        // Available space includes what the system can clear by itself, while free space does not.
        // With 120 GB available and 100 GB free, 20 GB is named as such; a difference of zero or
        // less is not mentioned.
        const std::int64_t purgeable = v.space->available - v.space->free;
        if (purgeable > 0) line += " (" + Bytes::string(purgeable) + " of it is space macOS can free by itself)";
        if (v.isRoot) line += ", the startup disk";
        lines.push_back(line);
    }
    if (lines.empty()) return {"The disks' free space could not be read.", std::nullopt};
    std::optional<SuggestedAction> action;
    const auto root = std::find_if(volumes.begin(), volumes.end(), [](const VolumeInfo& v) { return v.isRoot; });
    // Compares as doubles, since whole-number division would give 0 for any disk that is not
    // entirely available. 70 GB of 500 is 0.14 and brings the button; 80 GB is 0.16 and does not.
    // The lower bound of 1 avoids dividing by zero.
    if (root != volumes.end() && root->space &&
        static_cast<double>(root->space->available) / static_cast<double>(std::max<std::int64_t>(root->space->total, 1)) <
            0.15)
        action = SuggestedAction{"See what takes space", "The Storage Map shows the biggest folders.", Area::storageMap};
    return {joinedLines(lines), action};
}

AbilityAnswer MacAbilities::macProfile() const {
    const HardwareFacts facts = HardwareFacts::read(services_.system, services_.osReleaseFile);
    std::vector<std::string> lines{
        "Model: " + facts.model.value_or("Mac"),
        "Chip: " + facts.chip.value_or("unknown chip"),
        "Memory: " + Bytes::memory(facts.physicalMemory),
        // Without an os-release file, the version this build stands for.
        "macOS: " + facts.systemName.value_or(services_.systemVersion.text()),
        "Running for: " + std::to_string(Uptime::days(services_.clock(), services_.system)) + " days",
    };
    const auto& volumes = volumeSource(services_);
    if (auto space = Volumes::space("/", volumes))
        lines.push_back("Startup disk: " + Unicode::displayText(Volumes::startupDiskName(volumes)) + ", " +
                        Bytes::string(space->total) + ", " + Bytes::string(space->available) + " free");
    if (auto battery = Battery::read(services_.system)) {
        std::string line = "Battery: " + std::to_string(battery->percent) + "%";
        // Health is a fraction, so 0.874 is shown as 87%. Health and cycle count are each left out
        // when the battery does not report them.
        if (battery->health) line += ", " + std::to_string(std::lround(*battery->health * 100)) + "% of its original capacity";
        if (battery->cycleCount) line += ", " + std::to_string(*battery->cycleCount) + " cycles";
        lines.push_back(line);
    }
    return {joinedLines(lines), std::nullopt};
}

}  // namespace kiv
