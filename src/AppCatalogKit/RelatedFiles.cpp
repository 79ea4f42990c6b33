/*
 * Matches the names in a fixed set of Library folders against an app's identifiers and, in some
 * folders, its display name. related() gathers the lowercased identifiers of this app and of the
 * others, and claimOf and claimedByLongerOther then decide who owns each entry. The survivors go
 * to one Collector, which drops bundle paths, repeats, links and entries that no longer exist. The
 * Collector keeps the first find of a path, so the order of the steps in related() fixes both the
 * order of the results and the group a path is filed under.
 */
#include "AppCatalogKit/RelatedFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <unordered_set>

#include "AppCatalogKit/FolderNames.h"
#include "AppCatalogKit/NameText.h"
#include "CleanerCore/Unicode.h"
#include "CleanerCore/Paths.h"

namespace kiv {

namespace relatedgroup {

namespace {
// The texts of one group: raw is what fromRawValue reads back, while title and symbol are for
// display.
struct Row {
    RelatedGroup group;
    const char* raw;
    const char* title;
    const char* symbol;
};
// The rows must stand in the order of RelatedGroup's enumerators, because row() uses the
// enumerator's value as an index: caches is 2, so it reads rows[2]. A group added to the enum
// needs its row at the same position, or the later groups get their neighbour's texts.
constexpr Row rows[] = {
    {RelatedGroup::application, "application", "Application", "square.grid.2x2"},
    {RelatedGroup::supportFiles, "supportFiles", "Support files", "folder"},
    {RelatedGroup::caches, "caches", "Caches", "archivebox"},
    {RelatedGroup::preferences, "preferences", "Preferences", "slider.horizontal.3"},
    {RelatedGroup::containers, "containers", "Containers", "shippingbox"},
    {RelatedGroup::groupContainers, "groupContainers", "Shared containers", "square.stack.3d.up"},
    {RelatedGroup::logs, "logs", "Logs", "doc.text"},
    {RelatedGroup::crashReports, "crashReports", "Crash reports", "exclamationmark.triangle"},
    {RelatedGroup::savedState, "savedState", "Saved window state", "macwindow"},
    {RelatedGroup::webData, "webData", "Web data and cookies", "globe"},
    {RelatedGroup::launchItems, "launchItems", "Login and background items", "power"},
    {RelatedGroup::scripts, "scripts", "Scripts", "applescript"},
};
// There is no bounds check, so the group must be a declared enumerator and not a number cast to
// the type.
const Row& row(RelatedGroup g) { return rows[static_cast<std::size_t>(g)]; }
}  // namespace

std::string_view rawValue(RelatedGroup group) { return row(group).raw; }
std::string_view title(RelatedGroup group) { return row(group).title; }
std::string_view symbol(RelatedGroup group) { return row(group).symbol; }
// The comparison is exact, case included: "caches" gives the group, "Caches" gives nullopt.
std::optional<RelatedGroup> fromRawValue(std::string_view raw) {
    for (const Row& r : rows)
        if (raw == r.raw) return r.group;
    return std::nullopt;
}

}  // namespace relatedgroup

namespace {

// One folder to list and how its entries are matched. The path is relative to the home when
// underHome is set and to the system root otherwise. The suffixes are the endings an identifier
// may carry there, in lower case because entries are lowercased before they are compared. With
// nameCounts an entry may also match by the app's display name alone.
struct Folder {
    const char* relative;
    bool underHome;
    RelatedGroup group;
    std::vector<std::string> suffixes;
    bool nameCounts;
};

// Built once, on the first call. The order of the rows is the order of the finds, and a folder
// that exists under both the home and the system root has a row for each. Only Application Support
// and Logs accept the display name, since programs often name their folders there in plain words.
const std::vector<Folder>& listedFolders() {
    static const std::vector<Folder> folders = {
        {"Library/Application Support", true, RelatedGroup::supportFiles, {""}, true},
        {"Library/Application Support", false, RelatedGroup::supportFiles, {""}, true},
        {"Library/Caches", true, RelatedGroup::caches, {""}, false},
        {"Library/Caches", false, RelatedGroup::caches, {""}, false},
        {"Library/HTTPStorages", true, RelatedGroup::caches, {"", ".binarycookies"}, false},
        {"Library/Preferences", true, RelatedGroup::preferences, {".plist"}, false},
        {"Library/Preferences/ByHost", true, RelatedGroup::preferences, {""}, false},
        {"Library/Preferences", false, RelatedGroup::preferences, {".plist"}, false},
        {"Library/Containers", true, RelatedGroup::containers, {""}, false},
        {"Library/Logs", true, RelatedGroup::logs, {""}, true},
        {"Library/Saved Application State", true, RelatedGroup::savedState, {".savedstate"}, false},
        {"Library/WebKit", true, RelatedGroup::webData, {""}, false},
        {"Library/Cookies", true, RelatedGroup::webData, {".binarycookies"}, false},
        {"Library/Application Scripts", true, RelatedGroup::scripts, {""}, false},
    };
    return folders;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The root is handled apart so that its entries come out as "/name" and not "//name", which would
// count as a different path in the Collector's set.
std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Takes candidates in order of preference and builds the result. The add methods apply the checks
// shared by every source of names, so a caller only has to decide whether the name is the app's.
class Collector {
public:
    // The prefix ends in a slash so that a neighbour such as "/Applications/Editor.app2" is not
    // taken for something inside "/Applications/Editor.app".
    explicit Collector(std::string appPath) : appPath_(std::move(appPath)) {
        appPrefix_ = appPath_.ends_with("/") ? appPath_ : appPath_ + "/";
    }

    // The one way the bundle itself enters the result, since addEntry refuses its path. A bundle
    // that no longer exists adds nothing, and the search for its other files goes on.
    void addApplication(const std::string& anchorFolder) {
        const std::string path = Paths::canonical(appPath_);
        // isInsideBundle is also true for the bundle's own path, so equality is tested first; only
        // a canonical path that lands deeper in the bundle is turned away.
        if (path != appPath_ && isInsideBundle(path)) return;
        if (!seen_.insert(path).second) return;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return;
        results_.push_back({RelatedGroup::application, path, Paths::canonical(anchorFolder),
                            RelatedFilesFinder::needsAdministrator(path)});
    }

    // `folder` is already canonical; the entry `name` in it is checked without following it.
    void addEntry(RelatedGroup group, const std::string& folder, const std::string& name, bool loose = false) {
        const std::string path = joined(folder, name);
        if (isInsideBundle(path)) return;
        // The path is remembered before it is examined, so a later find of the same path is
        // dropped even if it has another group or a firmer match.
        if (!seen_.insert(path).second) return;
        struct stat st {};
        // Not every name comes from a directory listing: a declared group container or a helper
        // may not exist, and this is where it falls out. lstat examines the entry itself, which
        // the link test below depends on.
        if (::lstat(path.c_str(), &st) != 0) return;
        // A link's target need not be the app's, and the removal would take only the link.
        if (S_ISLNK(st.st_mode)) return;
        results_.push_back({group, path, folder, RelatedFilesFinder::needsAdministrator(path), loose});
    }

    // Empties the collector, so it can be called only on one that is given up, through std::move.
    std::vector<RelatedFile> result() && { return std::move(results_); }

private:
    // True for the bundle and for what lies below it. The length test leaves out the bare prefix,
    // the bundle's path with nothing after its slash.
    bool isInsideBundle(const std::string& path) const {
        return path == appPath_ || (path.starts_with(appPrefix_) && path.size() > appPrefix_.size());
    }

    std::string appPath_;
    std::string appPrefix_;
    std::unordered_set<std::string> seen_;
    std::vector<RelatedFile> results_;
};

// How an entry's name ties it to the app: through the longest identifier that claims it (one
// that owns its prefix before a shorter one that does not), or through the app's name alone.
struct Claim {
    bool found = false;
    bool loose = false;      // only an identifier too short to own a prefix claims it
    std::size_t length = 0;  // of that identifier; 0 for the name
};

// The entry must already be lowercased, as the identifiers and the name are. The identifiers are
// tried first and the name only when none of them claims the entry. If both "org.acme.editor" (15
// characters) and "org.acme.editor.helper" (22) claim it, the result carries 22, the length
// another app's identifier then has to exceed.
Claim claimOf(const std::string& entry, const std::vector<std::string>& ids, const std::vector<std::string>& suffixes,
              const std::optional<std::string>& name) {
    Claim best;
    for (const std::string& id : ids) {
        if (!nametext::claims(id, entry, suffixes)) continue;
        const bool loose = !nametext::ownsPrefix(id);
        // A firm claim replaces a loose one whatever their lengths; between claims of the same
        // kind the longer identifier wins, and at equal length the earlier one stays.
        if (!best.found || (best.loose && !loose) || (best.loose == loose && id.size() > best.length))
            best = {true, loose, id.size()};
    }
    // The name must equal the whole entry: "editor" matches "editor" but not "editor helper". The
    // length of 0 makes it the weakest claim, so an identifier of another app that claims the
    // entry takes it away.
    if (!best.found && name && entry == *name) best = {true, false, 0};
    return best;
}

// Another installed app whose identifier is longer than the one that claimed the entry and that
// claims it too ("org.acme.editor.ce" beside "org.acme.editor") is the entry's owner.
bool claimedByLongerOther(const std::string& entry, std::size_t length, const std::vector<std::string>& otherIds,
                          const std::vector<std::string>& suffixes) {
    // The length must be strictly greater, so an identifier of the same length, such as an
    // embedded one that two apps share, does not take the entry from this app. In the example
    // above, 18 characters against 15 decide it.
    for (const std::string& other : otherIds)
        if (other.size() > length && nametext::claims(other, entry, suffixes)) return true;
    return false;
}

// The app's own identifier comes first, then those of its embedded parts. Lowercasing here and
// lowercasing the entries later makes the matching ignore case. The list is empty for an app with
// no identifiers.
std::vector<std::string> identifiersOf(const InstalledApp& app) {
    std::vector<std::string> ids;
    if (app.bundleID) ids.push_back(Unicode::lowercased(*app.bundleID));
    for (const std::string& embedded : app.embeddedBundleIDs) ids.push_back(Unicode::lowercased(embedded));
    return ids;
}

// The slash at the end keeps "/Applications/Editor.app2/run" out of "/Applications/Editor.app". An
// item with no program is inside no app.
bool programInside(const LaunchItem& item, const InstalledApp& app) {
    if (!item.program) return false;
    const std::string dir = app.path.ends_with("/") ? app.path : app.path + "/";
    return item.program->starts_with(dir) && item.program->size() > dir.size();
}

}  // namespace

// Both owner and folder count: a file owned by another user needs administrator rights even in a
// folder this user may write to. lstat judges a link by its own owner, and a path that cannot be
// examined is put on the administrator's side.
bool RelatedFilesFinder::needsAdministrator(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;
    if (st.st_uid != ::getuid()) return true;
    // access() asks for the real user, which is the one a removal without the helper runs as.
    return ::access(parentOf(path).c_str(), W_OK) != 0;
}

std::vector<RelatedFile> RelatedFilesFinder::related(const InstalledApp& app, const std::vector<InstalledApp>& otherApps,
                                                     const std::vector<LaunchItem>& launchItems) const {
    const std::vector<std::string> ids = identifiersOf(app);
    std::optional<std::string> name;
    // A name of fewer than four characters is too likely to match by chance, so for "Box" only the
    // identifiers count.
    if (nametext::characterCount(app.name) >= 4) name = Unicode::lowercased(app.name);
    std::vector<std::string> otherIds;
    // otherApps may hold the app itself. It is told apart by its path, not its identifier, so a
    // second copy elsewhere counts as another app.
    for (const InstalledApp& other : otherApps)
        if (other.path != app.path)
            for (std::string& id : identifiersOf(other)) otherIds.push_back(std::move(id));

    Collector collect(app.path);
    // Comes before the other sources, so the bundle, if it exists, is the first result.
    collect.addApplication(parentOf(app.path));

    for (const Folder& folder : listedFolders()) {
        // With no identifiers and no usable name for this folder nothing could match, so the
        // listing is spared.
        if (ids.empty() && !(folder.nameCounts && name)) continue;
        // addEntry joins names to this path and recognises repeats by the text of the result, so
        // the folder has to be canonical first.
        const std::string where = Paths::canonical(folder.underHome ? locations_.home(folder.relative)
                                                                    : locations_.system(folder.relative));
        // The conditional yields a temporary optional, which this reference keeps alive until the
        // end of the loop body.
        const std::optional<std::string>& counted = folder.nameCounts ? name : std::nullopt;
        for (const std::string& entry : folderNames(where)) {
            // The lowercased copy serves only the comparison; the path is built from the entry as
            // it is spelled on disk.
            const std::string lower = Unicode::lowercased(entry);
            const Claim claim = claimOf(lower, ids, folder.suffixes, counted);
            if (!claim.found || claimedByLongerOther(lower, claim.length, otherIds, folder.suffixes)) continue;
            collect.addEntry(folder.group, where, entry, claim.loose);
        }
    }

    if (!app.appGroups.empty()) {
        // Group containers are shared by design, so one that another app also declares is left out
        // altogether and not even offered loosely.
        std::set<std::string> declaredElsewhere;
        for (const InstalledApp& other : otherApps)
            if (other.path != app.path)
                for (const std::string& group : other.appGroups) declaredElsewhere.insert(Unicode::lowercased(group));
        const std::string where = Paths::canonical(locations_.home("Library/Group Containers"));
        for (const std::string& group : app.appGroups) {
            // The identifier comes from the app's own signature and is joined into a path.
            if (!nametext::isPlainComponent(group)) continue;
            if (declaredElsewhere.contains(Unicode::lowercased(group))) continue;
            collect.addEntry(RelatedGroup::groupContainers, where, group);
        }
    }

    // Here the executable's name counts, not the identifier, and case matters. The separator has
    // to follow at once: "Editor" takes "Editor-1.ips" and "Editor_1.crash" but not
    // "EditorPro-1.ips". Names under three characters are skipped, as they prove too little.
    if (app.executableName && nametext::characterCount(*app.executableName) >= 3) {
        const std::string where = Paths::canonical(locations_.home("Library/Logs/DiagnosticReports"));
        const std::string dash = *app.executableName + "-", underscore = *app.executableName + "_";
        for (const std::string& entry : folderNames(where))
            if (entry.starts_with(dash) || entry.starts_with(underscore))
                collect.addEntry(RelatedGroup::crashReports, where, entry);
    }

    // A launch item claimed through the app's short identifier alone is offered loosely. Unless its
    // program lies in this app's bundle, one whose program lies in another app's, or that another
    // app with a longer identifier claims too, is that app's.
    const std::string bundleID = app.bundleID ? Unicode::lowercased(*app.bundleID) : std::string();
    for (const LaunchItem& item : launchItems) {
        // An item kept inside the bundle goes with the bundle, so it is not listed by itself.
        if (item.scope == LaunchItem::Scope::insideApp || !item.belongs(app)) continue;
        const bool inside = programInside(item, app);
        if (!inside && std::any_of(otherApps.begin(), otherApps.end(), [&](const InstalledApp& other) {
                return other.path != app.path &&
                       (programInside(item, other) ||
                        (other.bundleID && other.bundleID->size() > bundleID.size() && item.belongs(other)));
            }))
            continue;
        const std::size_t slash = item.plistPath.rfind('/');
        if (slash == std::string::npos) continue;
        // Only the folder is made canonical. The file name is used as it stands, so that addEntry
        // can see whether the entry itself is a link.
        const std::string folder = Paths::canonical(parentOf(item.plistPath));
        collect.addEntry(RelatedGroup::launchItems, folder, item.plistPath.substr(slash + 1),
                         !inside && !nametext::ownsPrefix(bundleID));
    }

    // The helper names come from the app's own Info.plist: one its own identifier does not claim
    // (or that a longer identifier of another app claims) is offered loosely.
    if (!app.privilegedHelpers.empty()) {
        const std::string where = Paths::canonical(locations_.system("Library/PrivilegedHelperTools"));
        const std::vector<std::string> plain{""};
        for (const std::string& helper : app.privilegedHelpers) {
            if (!nametext::isPlainComponent(helper)) continue;
            const std::string lower = Unicode::lowercased(helper);
            const Claim claim = claimOf(lower, ids, plain, std::nullopt);
            // Unlike an entry of the listed folders, a helper that nobody claims, or that another
            // app claims better, is kept and marked. An unfound claim ends the test before its
            // length is used.
            const bool loose = !claim.found || claim.loose || claimedByLongerOther(lower, claim.length, otherIds, plain);
            collect.addEntry(RelatedGroup::launchItems, where, helper, loose);
        }
    }
    return std::move(collect).result();
}

}  // namespace kiv
