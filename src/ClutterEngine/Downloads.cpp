/*
 * Turns the direct entries of one folder into a category of items to review. Each name that passes
 * the filters is measured, given an origin and made into an item; the items collect in a map keyed
 * by origin, which is then turned into sorted groups. An entry that fails a check is left out
 * without stopping the rest, and nothing is kept between calls.
 */
#include "ClutterEngine/Downloads.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/URL.h"

namespace kiv {

std::optional<std::string> downloads::host(const std::string& address) {
    auto url = platform::URL::fromString(address);
    if (!url || !url->host() || url->host()->empty()) return std::nullopt;
    return *url->host();
}

std::string downloadOrigin(const std::string& path) {
    for (const std::string& address : FileFacts::whereFroms(path)) {
        auto host = downloads::host(address);
        if (!host) continue;
        if (host->compare(0, 4, "www.") == 0) host->erase(0, 4);
        if (!host->empty()) return *host;
    }
    if (auto agent = FileFacts::quarantineAgent(path); agent && !agent->empty()) return *agent;
    return downloads::unknownSource;
}

std::vector<ScanGroup> downloadGroups(const std::map<std::string, std::vector<ScanItem>>& byOrigin) {
    std::vector<ScanGroup> groups;
    for (const auto& [origin, items] : byOrigin) {
        ScanGroup g{"dl." + origin, origin, std::nullopt, items};
        std::stable_sort(g.items.begin(), g.items.end(), [](const ScanItem& a, const ScanItem& b) {
            // Two undated items compare as equal, which keeps this a valid ordering and leaves
            // them as they were listed.
            if (!a.modified || !b.modified) return !a.modified && b.modified;
            return *a.modified < *b.modified;
        });
        groups.push_back(std::move(g));
    }
    // The map gives the origins in name order, and the stable sort keeps that order among groups
    // of equal size.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ScanGroup& a, const ScanGroup& b) { return a.bytes() > b.bytes(); });
    return groups;
}

namespace {

// The names of the folder's direct entries as the disk spells them, or nothing when it cannot be
// listed.
std::optional<std::vector<std::string>> listNames(const std::string& folder) {
    struct DirClose {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    // The owner closes the folder on every way out, also when adding a name throws.
    std::unique_ptr<DIR, DirClose> dir(::opendir(folder.c_str()));
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir.get())) names.emplace_back(e->d_name);
    return names;
}

}  // namespace

std::optional<ScanCategory> downloadsCategory(const std::string& folder, const ScanContext& context,
                                              const ClutterServices& services) {
    auto names = listNames(folder);
    if (!names) return std::nullopt;
    std::map<std::string, std::vector<ScanItem>> byOrigin;
    for (const std::string& name : *names) {
        // This also drops "." and "..", which the listing includes; measuring ".." would take in
        // the parent folder.
        if (name.empty() || name[0] == '.') continue;
        const std::string path = folder + "/" + name;
        if (FileFacts::isSymlink(path) || FileFacts::isDataless(path, *services.metadata)) continue;
        auto identity = FileFacts::identity(path);
        if (!identity) continue;
        const std::int64_t bytes = DirectorySizer::measure(path, true).bytes;
        if (bytes <= 0) continue;
        std::string origin = downloadOrigin(path);
        ScanItem item(path, std::nullopt, origin, bytes, SafetyLevel::review, RemovalMethod::trash, Privilege::user,
                      downloads::ruleID, folder, downloads::reason, identity, ItemFlags{ItemFlags::strictIdentity},
                      FileFacts::modificationDate(path));
        // The rules are matched against a finished item, so this check comes after the measuring.
        if (ignores(context.ignoreRules, item)) continue;
        byOrigin[origin].push_back(std::move(item));
    }
    if (byOrigin.empty()) return std::nullopt;
    return ScanCategory{downloads::categoryID, downloads::title, downloads::symbol, downloads::explanation,
                        downloadGroups(byOrigin), std::nullopt, std::nullopt};
}

}  // namespace kiv
