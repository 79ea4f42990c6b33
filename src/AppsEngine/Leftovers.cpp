// The leftovers and installers scans. A leftover is where the system decides that something
// belongs to an app that is gone, so its rules are strict: the name must look like a
// reverse-domain identifier, any trace of an installed or running app rules it out, and what a
// sibling app of the same maker may use, or what changed lately, is only offered for review.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <utf8proc.h>

#include "AppCatalogKit/FolderNames.h"
#include "AppCatalogKit/NameText.h"
#include "CleanerCore/Unicode.h"
#include "AppsEngine/AppsEngine.h"
#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/History.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "CleanerCore/Paths.h"
#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"

namespace kiv {

namespace {

// One row per place to search, with the path relative to the home folder. A candidate keeps its
// row's index, which later gives the subtitle, the removal method and the open folder.
struct LeftoverFolder {
    const char* relative;
    const char* suffix;  // empty: none
    const char* subtitle;
    RemovalMethod method;
};

// Only names ending in a row's suffix are considered there. The ".plist" suffix has a second
// effect: in those rows a file that measures zero bytes is still offered, while elsewhere it is
// dropped.
constexpr LeftoverFolder leftoverFolders[] = {
    {"Library/Application Support", "", "Support files", RemovalMethod::trash},
    {"Library/Caches", "", "Caches", RemovalMethod::delete_},
    {"Library/Preferences", ".plist", "Preferences", RemovalMethod::trash},
    {"Library/Containers", "", "Containers", RemovalMethod::trash},
    {"Library/Saved Application State", ".savedState", "Saved window state", RemovalMethod::trash},
    {"Library/HTTPStorages", "", "Web data", RemovalMethod::trash},
    {"Library/WebKit", "", "Web data", RemovalMethod::trash},
    {"Library/Logs", "", "Logs", RemovalMethod::delete_},
    {"Library/Application Scripts", "", "Scripts", RemovalMethod::trash},
    {"Library/LaunchAgents", ".plist", "Login items", RemovalMethod::trash},
};

constexpr const char* installerFolders[] = {"Downloads", "Desktop", "Documents"};
// Written in lower case and without the point, because they are compared with an extension that
// has been lowercased: "Setup.DMG" matches "dmg".
constexpr const char* installerExtensions[] = {"dmg", "pkg", "mpkg", "xip", "iso"};

// In seconds: 90 × 86,400 = 7,776,000.
constexpr double ninetyDays = 7776000;
constexpr const char* sameMakerReason =
    "No app with this id is installed, but another app from the same maker is. It may still use this.";
constexpr const char* goneReason = "Left by an app that is no longer on this Mac.";
constexpr const char* recentReason = "No app with this id is installed, but this changed in the last 90 days.";
constexpr const char* installerReason = "An installer. Once the app is installed, it is usually no longer needed.";

bool isInstallerName(std::string_view name) {
    const std::string extension = Unicode::lowercased(pathExtension(name));
    return std::ranges::any_of(installerExtensions, [&](const char* e) { return extension == e; });
}

// Letters and numbers in the Unicode sense, "-" and "_"; and whether every character was a letter.
bool isIdentifierPart(std::string_view part, bool& lettersOnly) {
    lettersOnly = true;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(part.data());
    auto left = static_cast<utf8proc_ssize_t>(part.size());
    std::size_t count = 0;
    while (left > 0) {
        utf8proc_int32_t cp;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // A zero or negative result means malformed UTF-8. Refusing the part here also keeps the
        // loop from standing still, since nothing would be consumed.
        if (n <= 0) return false;
        p += n;
        left -= n;
        ++count;
        const utf8proc_category_t c = utf8proc_category(cp);
        const bool letter = c == UTF8PROC_CATEGORY_LU || c == UTF8PROC_CATEGORY_LL || c == UTF8PROC_CATEGORY_LT ||
                            c == UTF8PROC_CATEGORY_LM || c == UTF8PROC_CATEGORY_LO;
        const bool number = c == UTF8PROC_CATEGORY_ND || c == UTF8PROC_CATEGORY_NL || c == UTF8PROC_CATEGORY_NO;
        if (!letter) lettersOnly = false;
        if (!letter && !number && cp != '-' && cp != '_') return false;
    }
    // An empty part is refused, so a name with two points in a row, such as "com..app", never
    // counts as an identifier.
    return count > 0;
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts are views into the text, so it must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find(at, start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// The known identifiers, with every part of each that ends or begins at one of its points, so
// that whether an id is, extends or is extended by a known one takes a few set lookups rather
// than a pass over all of them for each entry.
class KnownIdentifiers {
public:
    // "com.acme.app" adds the heads "com" and "com.acme" and the tails "acme.app" and "app". A
    // repeated identifier returns early, as its parts are already there.
    void insert(const std::string& id) {
        if (!exact_.insert(id).second) return;
        for (std::size_t dot = id.find('.'); dot != std::string::npos; dot = id.find('.', dot + 1)) {
            heads_.insert(id.substr(0, dot));
            tails_.insert(id.substr(dot + 1));
        }
    }
    const std::unordered_set<std::string>& all() const { return exact_; }

    // The comparison is exact, so ids must be lowercased both here and on insertion. With
    // "com.acme.app" known, "com.acme.app.helper" is covered through its own head and "com.acme"
    // through the stored heads, but "com.acme.application" is not, because matches end at points.
    bool covers(const std::string& id) const {
        if (exact_.contains(id)) return true;
        // A known identifier that the id extends is one of the id's own heads.
        for (std::size_t dot = id.find('.'); dot != std::string::npos; dot = id.find('.', dot + 1))
            if (exact_.contains(id.substr(0, dot))) return true;
        // A known one that begins with the id and a point has the id as a head; one that ends with
        // a point and the id has it as a tail.
        return heads_.contains(id) || tails_.contains(id);
    }

private:
    std::unordered_set<std::string> exact_, heads_, tails_;
};

ScanCategory category(const char* id, const char* title, const char* symbol, const char* explanation,
                      std::vector<ScanGroup> groups) {
    ScanCategory c;
    c.id = id;
    c.title = title;
    c.symbol = symbol;
    c.explanation = explanation;
    c.groups = std::move(groups);
    return c;
}

// The sort is stable, so items of equal size keep the order in which they were found.
void largestFirst(std::vector<ScanItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const ScanItem& a, const ScanItem& b) { return a.bytes > b.bytes; });
}

}  // namespace

std::optional<std::string> AppsEngine::candidateIdentifier(std::string_view name, std::string_view suffix) {
    std::string_view candidate = name;
    if (!suffix.empty()) {
        const std::string lower = Unicode::lowercased(name), lowerSuffix = Unicode::lowercased(suffix);
        // The size test guards the subtraction below: lowercasing can change a text's length in
        // bytes, so a match of the lowercased texts does not prove that the name itself is long
        // enough.
        if (!lower.ends_with(lowerSuffix) || name.size() < suffix.size()) return std::nullopt;
        // The cut is made on the original name, so "com.acme.App.plist" yields "com.acme.App" with
        // its capitals.
        candidate = name.substr(0, name.size() - suffix.size());
    }
    const std::vector<std::string_view> parts = split(candidate, '.');
    if (parts.size() < 3) return std::nullopt;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool lettersOnly = false;
        if (!isIdentifierPart(parts[i], lettersOnly)) return std::nullopt;
        // Only the first part has this stricter rule: "v2" fails for its digit and "archive" for
        // its seven letters, while "com" and "group" pass.
        if (i == 0 && (!lettersOnly || nametext::characterCount(parts[0]) > 6)) return std::nullopt;
    }
    return std::string(candidate);
}

// Both "com.acme.app" and "group.com.acme.app" give "com.acme". Empty parts are dropped first, and
// fewer than two remaining parts give no maker. "group" is matched in lower case only, so callers
// pass lowercased identifiers.
std::optional<std::string> AppsEngine::makerDomain(std::string_view identifier) {
    std::vector<std::string_view> parts;
    for (std::string_view part : split(identifier, '.'))
        if (!part.empty()) parts.push_back(part);
    if (parts.size() < 2) return std::nullopt;
    // "group" is skipped only when at least two parts follow it; "group.acme" stays whole.
    std::size_t first = parts[0] == "group" && parts.size() > 2 ? 1 : 0;
    if (parts.size() < first + 2) return std::nullopt;
    return std::string(parts[first]) + "." + std::string(parts[first + 1]);
}

ScanResult AppsEngine::leftovers(const ScanContext& context, const std::vector<InstalledApp>& apps) const {
    return BlockingIO::run([&] {
        // Works in three stages: names are filtered without touching the entries, the survivors
        // are measured in parallel, and the results are judged and grouped on one thread. Every
        // identifier that is compared is lowercased first.
        KnownIdentifiers known;
        for (const InstalledApp& app : apps) {
            if (app.bundleID) known.insert(Unicode::lowercased(*app.bundleID));
            for (const std::string& id : app.embeddedBundleIDs) known.insert(Unicode::lowercased(id));
            for (const std::string& id : app.appGroups) known.insert(Unicode::lowercased(id));
        }
        // A running app counts as present even if the catalogue does not list it, for instance
        // when it was started from another place.
        for (const std::string& id : context.runningBundleIDs) known.insert(Unicode::lowercased(id));
        // Makers of everything known: with "com.acme.one" installed, a leftover "com.acme.two"
        // shares "com.acme" and is held back for review.
        std::unordered_set<std::string> makers;
        for (const std::string& id : known.all())
            if (auto domain = makerDomain(id)) makers.insert(*domain);
        std::unordered_set<std::string> ignoredApps;
        for (const IgnoreRule& rule : context.ignoreRules)
            if (rule.kind == IgnoreRule::Kind::bundleID) ignoredApps.insert(Unicode::lowercased(rule.value));
        const std::string own = Unicode::lowercased(ownBundleID_);
        // Taken before any folder is read, so the age of every item is measured against the same
        // moment however long the scan runs.
        const double start = secondsSince1970(platform_.clock());
        // The application folders are looked at once for the whole scan, not once per name.
        const platform::LookupPass pass(platform_.names->lookup());

        // The names that pass every cheap test, in table row and listing order; only they are
        // looked at on disk. The application lookup is asked last, and only here.
        struct Candidate {
            // The row indexes both the folder table and the opened rows. The candidate keeps the
            // name's own case for display and lookup; the id is its lowercased form for
            // comparisons.
            std::size_t row;
            std::string name, candidate, id;
        };
        struct Row {
            std::string folder;
            int fd = -1;
        };
        std::vector<Row> rows;
        std::vector<Candidate> candidates;
        for (std::size_t r = 0; r < std::size(leftoverFolders); ++r) {
            const LeftoverFolder& row = leftoverFolders[r];
            std::string folder = Paths::canonical(context.locations.home(row.relative));
            // Every entry is looked at relative to its open folder, so the kernel does not walk
            // the whole path again for each question about it.
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Added even when opening failed, so that the rows stay parallel to the folder table;
            // a missing folder simply contributes no names.
            rows.push_back({std::move(folder), fd});
            if (fd < 0) continue;
            std::vector<std::string> names;
            // A listing that failed partway is discarded whole.
            if (readNames(fd, names) != 0) names.clear();
            for (std::string& name : names) {
                auto candidate = candidateIdentifier(name, row.suffix);
                if (!candidate) continue;
                std::string id = Unicode::lowercased(*candidate);
                if (id.starts_with("com.apple.") || id.starts_with("group.com.apple.")) continue;
                // A plain prefix test, so helpers and variants whose ids begin with this program's
                // are left out too. Without the check for empty, an empty own id would match every
                // name and the scan would find nothing.
                if (!own.empty() && id.starts_with(own)) continue;
                if (known.covers(id)) continue;
                if (platform_.names->name(*candidate)) continue;
                if (ignoredApps.contains(id)) continue;
                candidates.push_back({r, std::move(name), std::move(*candidate), std::move(id)});
            }
        }

        // Status and size of each, a few at a time: the work is the kernel's, one status call for
        // the entry itself and a listing per folder inside it.
        struct Measured {
            // Stays false for an entry that vanished, is a symbolic link or measured empty; the
            // judging loop passes over those.
            bool taken = false;
            struct stat st {};
            SizeMeasurement size;
        };
        // Sized in advance with one slot per candidate. Each chunk writes only its own slots, so
        // the jobs need no lock and the results keep the candidates' order.
        std::vector<Measured> measured(candidates.size());
        constexpr std::size_t perJob = 256;
        // At most four jobs, and never more than there are chunks: 600 candidates make 3 chunks
        // and 3 jobs, 2,000 make 8 chunks and 4 jobs, and none makes zero of both.
        const int jobs = static_cast<int>(std::min<std::size_t>(4, (candidates.size() + perJob - 1) / perJob));
        const std::size_t chunks = (candidates.size() + perJob - 1) / perJob;
        BlockingIO::forEach(chunks, jobs, [&](std::size_t chunk) {
            // Each chunk has its own reader, so none is shared between jobs running at once.
            BulkReader reader(true);
            // The last chunk is cut to the candidate count: with 600 candidates the third covers
            // 512 to 599.
            for (std::size_t i = chunk * perJob; i < std::min(candidates.size(), (chunk + 1) * perJob); ++i) {
                const Candidate& c = candidates[i];
                Measured& m = measured[i];
                const int fd = rows[c.row].fd;
                // The status is that of the entry itself, so a symbolic link is recognised and
                // dropped instead of its target being measured.
                if (::fstatat(fd, c.name.c_str(), &m.st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(m.st.st_mode)) continue;
                m.size = DirectorySizer::measureAt(fd, c.name, m.st, true, &reader);
                m.taken = m.size.bytes > 0 || std::string_view(leftoverFolders[c.row].suffix) == ".plist";
            }
        });
        // The folders must stay open until the last chunk is measured, since both the status calls
        // and the sizing go through these descriptors. From here on only the folder paths are
        // used.
        for (const Row& row : rows)
            if (row.fd >= 0) ::close(row.fd);

        std::vector<ScanItem> items;
        items.reserve(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (!measured[i].taken) continue;
            const Candidate& c = candidates[i];
            const struct stat& st = measured[i].st;
            const SizeMeasurement& size = measured[i].size;
            const LeftoverFolder& row = leftoverFolders[c.row];
            const std::string& folder = rows[c.row].folder;
            // Device, inode and status change time, the last with its nanoseconds as a fraction of
            // a second. They come from the same status call that preceded the sizing.
            const FileIdentity identity{static_cast<std::int64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                        static_cast<double>(st.st_ctim.tv_sec) +
                                            static_cast<double>(st.st_ctim.tv_nsec) / 1e9};
            std::optional<Date> modified;
            if (size.newestModification > 0) modified = dateFromSeconds(static_cast<double>(size.newestModification));
            // Review is the starting point. An item becomes safe only when no known app shares its
            // maker and its newest modification is more than 90 days before the start; exactly 90
            // days, or no known date, leaves it at review.
            SafetyLevel safety = SafetyLevel::review;
            const char* reason = recentReason;
            const auto domain = makerDomain(c.id);
            if (domain && makers.contains(*domain)) {
                reason = sameMakerReason;
            } else if (modified && start - secondsSince1970(*modified) > ninetyDays) {
                safety = SafetyLevel::safe;
                reason = goneReason;
            }
            Privilege privilege = Privilege::user;
            // An entry owned by another user needs administrator rights and goes back to review
            // however old it is. The reason chosen above stays.
            if (st.st_uid != context.locations.userID()) {
                privilege = Privilege::admin;
                safety = SafetyLevel::review;
            }
            ScanItem item(folder + "/" + c.name, c.candidate, std::string(row.subtitle), size.bytes, safety, row.method,
                          privilege, "apps.leftovers", folder, reason, identity, ItemFlags{}, modified);
            if (ignores(context.ignoreRules, item, c.candidate)) continue;
            items.push_back(std::move(item));
        }

        ScanResult result;
        if (!items.empty()) {
            std::vector<ScanGroup> groups;
            std::unordered_map<std::string, std::size_t> indexOf;
            for (ScanItem& item : items) {
                // Entries of one identifier from different folders meet in one group even if their
                // case differs; the title comes from the first one found. The key has to be made
                // before the item is moved away.
                const std::string key = Unicode::lowercased(item.title);
                // The current group count is the index a new group gets when it is appended on the
                // next line, so the two steps must stay together.
                auto [it, added] = indexOf.try_emplace(key, groups.size());
                if (added) groups.push_back(ScanGroup{key, item.title, std::nullopt, {}});
                groups[it->second].items.push_back(std::move(item));
            }
            for (ScanGroup& group : groups) {
                largestFirst(group.items);
                const std::size_t n = group.items.size();
                group.subtitle = std::to_string(n) + (n == 1 ? " item" : " items");
            }
            std::vector<std::pair<std::int64_t, std::size_t>> totals;  // summed once, not per comparison
            // The index travels with the total, so the groups themselves need not move during the
            // sort. Each index occurs once, which lets the loop below move every group out exactly
            // once.
            for (std::size_t i = 0; i < groups.size(); ++i) totals.emplace_back(groups[i].bytes(), i);
            std::stable_sort(totals.begin(), totals.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            std::vector<ScanGroup> sorted;
            sorted.reserve(groups.size());
            for (const auto& [total, i] : totals) sorted.push_back(std::move(groups[i]));
            groups = std::move(sorted);
            result.categories.push_back(category("leftovers", "App leftovers", "puzzlepiece.extension",
                                                 "Settings, caches and data of apps that are no longer on this Mac.",
                                                 std::move(groups)));
        }
        result.finishedAt = platform_.clock();
        return result;
    });
}

ScanResult AppsEngine::installers(const ScanContext& context) const {
    return BlockingIO::run([&] {
        std::vector<ScanItem> items;
        for (const char* name : installerFolders) {
            const std::string top = Paths::canonical(context.locations.home(name));
            // The folder itself plus its visible direct subfolders: "Downloads/Setup/a.dmg" is
            // found, "Downloads/Setup/Old/a.dmg" is not.
            std::vector<std::string> scanned = {top};
            for (const std::string& entry : folderNames(top)) {
                if (entry.starts_with(".")) continue;
                const std::string path = top + "/" + entry;
                // A bundle-shaped installer is an item, not a folder to look into.
                if (FileFacts::isDirectory(path) && !isInstallerName(entry)) scanned.push_back(path);
            }
            for (const std::string& folder : scanned) {
                // Names the folder that holds the item, so a file in "Downloads/Setup" shows
                // "Setup".
                const std::string subtitle = lastPathComponent(folder);
                for (const std::string& entry : folderNames(folder)) {
                    if (!isInstallerName(entry)) continue;
                    const std::string path = folder + "/" + entry;
                    // A link's data lies elsewhere, and a dataless file's content is not stored on
                    // this Mac.
                    if (FileFacts::isSymlink(path) || FileFacts::isDataless(path)) continue;
                    const auto identity = FileFacts::identity(path);
                    // An entry whose identity cannot be read, for instance because it has just
                    // disappeared, is skipped.
                    if (!identity) continue;
                    const std::int64_t bytes = DirectorySizer::measure(path, true).bytes;
                    if (bytes < 1) continue;
                    // Installers are always left for review and go to the Trash; unlike leftovers,
                    // no age or owner raises or lowers that.
                    ScanItem item(path, entry, subtitle, bytes, SafetyLevel::review, RemovalMethod::trash,
                                  Privilege::user, "apps.installers", folder, installerReason, identity,
                                  ItemFlags{ItemFlags::strictIdentity}, FileFacts::modificationDate(path));
                    if (ignores(context.ignoreRules, item)) continue;
                    items.push_back(std::move(item));
                }
            }
        }
        ScanResult result;
        if (!items.empty()) {
            // Installers from all the folders share one list, so the largest comes first wherever
            // it lies.
            largestFirst(items);
            result.categories.push_back(
                category("installers", "Installers", "shippingbox",
                         "Disk images and installer packages in Downloads, Desktop and Documents.",
                         {ScanGroup{"installers", "", std::nullopt, std::move(items)}}));
        }
        result.finishedAt = platform_.clock();
        return result;
    });
}

}  // namespace kiv
