/*
 * Turns the files and packages of a walk into one review category. largeCategory drops what is too
 * small and repeated hard links, has makeItem read the facts of each remaining path, applies the
 * ignore rules, and then sorts the items into groups by kind. Two sizes run through it: the
 * logical size decides whether something is listed, while the bytes freed by removal are shown and
 * sorted by.
 */
#include "ClutterEngine/LargeFiles.h"

#include <algorithm>
#include <set>
#include <utility>

#include "CleanerCore/Bytes.h"
#include "ClutterEngine/FileKind.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"

namespace kiv {

std::string largeFiles::sharedSpaceReason(std::int64_t freedBytes) {
    return "Shares most of its space with a copy elsewhere, so removing it frees only " + Bytes::string(freedBytes) +
           ". It goes to the Trash.";
}

std::string largeFiles::folderFromHome(const std::string& folder, const std::string& home) {
    // Only a leading home counts: a folder further down that happens to spell the home's path
    // again is not the home.
    if (home.empty() || home == "/") return folder;
    if (folder == home) return "~";
    // The slash test stops a sibling from passing as the home: with "/home/a", the folder
    // "/home/ab" is returned as it is, while "/home/a/Docs" becomes "~/Docs". The length test
    // comes first so that the index stays inside the string.
    if (folder.size() > home.size() && folder.compare(0, home.size(), home) == 0 && folder[home.size()] == '/')
        return "~" + folder.substr(home.size());
    return folder;
}

std::string largeFiles::parentFolder(const std::string& path) {
    size_t slash = path.rfind('/');
    // A path without a slash has no parent to name, so the result is empty.
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

// The item for one file or package, or nothing when it cannot be examined any more.
std::optional<ScanItem> makeItem(const std::string& path, std::int64_t freed, std::int64_t logical, bool package,
                                 const std::string& home, Date cutoff, const ClutterServices& services) {
    auto identity = FileFacts::identity(path);
    if (!identity) return std::nullopt;
    auto modified = FileFacts::modificationDate(path);
    auto lastOpened = FileFacts::lastOpened(path, *services.metadata);

    const std::string folder = largeFiles::parentFolder(path);
    std::string subtitle = largeFiles::folderFromHome(folder, home);
    std::optional<Date> lastUse = modified;
    // The later of the two dates counts as the last use, so a file edited long ago but opened
    // lately is not called old. If one date is missing the other stands; if both are, the subtitle
    // gets no age note.
    if (lastOpened && (!lastUse || *lastOpened > *lastUse)) lastUse = lastOpened;
    if (lastUse && *lastUse < cutoff) subtitle += " · not opened since " + services.dates->abbreviatedDate(*lastUse);

    // Integer halves: for a logical size of 100, 49 freed bytes give the shared-space reason and
    // 50 give the ordinary one.
    std::string reason = freed < logical / 2 ? largeFiles::sharedSpaceReason(freed) : largeFiles::ownFileReason;
    ItemFlags flags{ItemFlags::strictIdentity | (package ? ItemFlags::package : 0)};
    return ScanItem(path, std::nullopt, subtitle, freed, SafetyLevel::review, RemovalMethod::trash, Privilege::user,
                    largeFiles::ruleID, folder, std::move(reason), identity, flags, modified, lastOpened);
}

}  // namespace

std::optional<ScanCategory> largeCategory(const std::vector<FoundFile>& files, const std::vector<FoundPackage>& packages,
                                          const ScanPreferences& preferences, const std::string& home,
                                          const ScanContext& context, const ClutterServices& services) {
    const std::int64_t minimum = preferences.largeFileMinBytes;
    // The age in days becomes seconds: 365 days put the cutoff 31,536,000 seconds before now.
    const Date cutoff = services.clock() - Seconds(static_cast<double>(preferences.oldFileAgeDays) * 86400.0);

    std::vector<ScanItem> items;
    // Keyed by device and file number together, since a file number is unique only within its own
    // file system.
    std::set<std::pair<std::int64_t, std::uint64_t>> linked;
    for (const FoundFile& f : files) {
        if (f.logical < minimum) continue;
        // Files with a single link skip the set, which keeps it small. Of several names for one
        // file the first in `files` is listed, so which one appears depends on the order of the
        // walk.
        if (f.linkCount >= 2 && !linked.emplace(f.device, f.fileID).second) continue;
        auto item = makeItem(f.path, f.honest, f.logical, false, home, cutoff, services);
        if (item && !ignores(context.ignoreRules, *item)) items.push_back(std::move(*item));
    }
    for (const FoundPackage& p : packages) {
        // The walk only noted the package's path, so its size is first known here. This reads
        // through the whole folder and can take long for a big one.
        SizeMeasurement m = DirectorySizer::measure(p.path, true);
        if (m.logical < minimum) continue;
        auto item = makeItem(p.path, m.bytes, m.logical, true, home, cutoff, services);
        if (item && !ignores(context.ignoreRules, *item)) items.push_back(std::move(*item));
    }
    if (items.empty()) return std::nullopt;

    ScanCategory category;
    category.id = largeFiles::categoryID;
    category.title = largeFiles::title;
    category.symbol = largeFiles::symbol;
    category.explanation = "Files of " + Bytes::string(minimum) +
                           " or more in your home folder. Check each one: removed files go to the Trash.";
    // Groups follow the order of allCases, which puts `other` last, and a kind without items gets
    // no group.
    for (FileKind kind : fileKind::allCases) {
        std::vector<ScanItem> ofKind;
        for (const ScanItem& item : items)
            if (fileKind::of(item.path) == kind) ofKind.push_back(item);
        if (ofKind.empty()) continue;
        // The stable sort leaves items of equal size in the order they were found.
        std::stable_sort(ofKind.begin(), ofKind.end(),
                         [](const ScanItem& a, const ScanItem& b) { return a.bytes > b.bytes; });
        category.groups.push_back(ScanGroup{"large." + std::string(fileKind::rawValue(kind)),
                                            std::string(fileKind::title(kind)), std::nullopt, std::move(ofKind)});
    }
    return category;
}

}  // namespace kiv
