#include "AppCatalogKit/RelatedFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <unordered_set>

#include "AppCatalogKit/FolderNames.h"
#include "AppCatalogKit/NameText.h"
#include "CleanerCore/Unicode.h"
#include "CleanerCore/Paths.h"

namespace kiv {

namespace relatedgroup {

namespace {
struct Row {
    RelatedGroup group;
    const char* raw;
    const char* title;
    const char* symbol;
};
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
const Row& row(RelatedGroup g) { return rows[static_cast<std::size_t>(g)]; }
}  // namespace

std::string_view rawValue(RelatedGroup group) { return row(group).raw; }
std::string_view title(RelatedGroup group) { return row(group).title; }
std::string_view symbol(RelatedGroup group) { return row(group).symbol; }
std::optional<RelatedGroup> fromRawValue(std::string_view raw) {
    for (const Row& r : rows)
        if (raw == r.raw) return r.group;
    return std::nullopt;
}

}  // namespace relatedgroup

namespace {

struct Folder {
    const char* relative;
    bool underHome;
    RelatedGroup group;
    std::vector<std::string> suffixes;
    bool nameCounts;
};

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

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

class Collector {
public:
    explicit Collector(std::string appPath) : appPath_(std::move(appPath)) {
        appPrefix_ = appPath_.ends_with("/") ? appPath_ : appPath_ + "/";
    }

    void addApplication(const std::string& anchorFolder) {
        const std::string path = Paths::canonical(appPath_);
        if (path != appPath_ && isInsideBundle(path)) return;
        if (!seen_.insert(path).second) return;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return;
        results_.push_back({RelatedGroup::application, path, Paths::canonical(anchorFolder),
                            RelatedFilesFinder::needsAdministrator(path)});
    }

    // `folder` is already canonical; the entry `name` in it is checked without following it.
    void addEntry(RelatedGroup group, const std::string& folder, const std::string& name) {
        const std::string path = joined(folder, name);
        if (isInsideBundle(path)) return;
        if (!seen_.insert(path).second) return;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return;
        // A link's target need not be the app's, and the removal would take only the link.
        if (S_ISLNK(st.st_mode)) return;
        results_.push_back({group, path, folder, RelatedFilesFinder::needsAdministrator(path)});
    }

    std::vector<RelatedFile> result() && { return std::move(results_); }

private:
    bool isInsideBundle(const std::string& path) const {
        return path == appPath_ || (path.starts_with(appPrefix_) && path.size() > appPrefix_.size());
    }

    std::string appPath_;
    std::string appPrefix_;
    std::unordered_set<std::string> seen_;
    std::vector<RelatedFile> results_;
};

bool matches(const std::string& entry, const std::vector<std::string>& ids, const std::vector<std::string>& suffixes,
             const std::optional<std::string>& name) {
    if (name && entry == *name) return true;
    for (const std::string& id : ids) {
        if (!entry.starts_with(id)) continue;
        const std::string_view rest = std::string_view(entry).substr(id.size());
        if (rest.starts_with(".")) return true;
        for (const std::string& suffix : suffixes)
            if (rest == suffix) return true;
    }
    return false;
}

}  // namespace

bool RelatedFilesFinder::needsAdministrator(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;
    if (st.st_uid != ::getuid()) return true;
    // access() asks for the real user, which is the one a removal without the helper runs as.
    return ::access(parentOf(path).c_str(), W_OK) != 0;
}

std::vector<RelatedFile> RelatedFilesFinder::related(const InstalledApp& app, const std::vector<InstalledApp>& otherApps,
                                                     const std::vector<LaunchItem>& launchItems) const {
    std::vector<std::string> ids;
    if (app.bundleID) ids.push_back(Unicode::lowercased(*app.bundleID));
    for (const std::string& embedded : app.embeddedBundleIDs) ids.push_back(Unicode::lowercased(embedded));
    std::optional<std::string> name;
    if (nametext::characterCount(app.name) >= 4) name = Unicode::lowercased(app.name);

    Collector collect(app.path);
    collect.addApplication(parentOf(app.path));

    for (const Folder& folder : listedFolders()) {
        if (ids.empty() && !(folder.nameCounts && name)) continue;
        const std::string where = Paths::canonical(folder.underHome ? locations_.home(folder.relative)
                                                                    : locations_.system(folder.relative));
        const std::optional<std::string>& counted = folder.nameCounts ? name : std::nullopt;
        for (const std::string& entry : folderNames(where))
            if (matches(Unicode::lowercased(entry), ids, folder.suffixes, counted))
                collect.addEntry(folder.group, where, entry);
    }

    if (!app.appGroups.empty()) {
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

    if (app.executableName && nametext::characterCount(*app.executableName) >= 3) {
        const std::string where = Paths::canonical(locations_.home("Library/Logs/DiagnosticReports"));
        const std::string dash = *app.executableName + "-", underscore = *app.executableName + "_";
        for (const std::string& entry : folderNames(where))
            if (entry.starts_with(dash) || entry.starts_with(underscore))
                collect.addEntry(RelatedGroup::crashReports, where, entry);
    }

    for (const LaunchItem& item : launchItems) {
        if (item.scope == LaunchItem::Scope::insideApp || !item.belongs(app)) continue;
        const std::size_t slash = item.plistPath.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string folder = Paths::canonical(parentOf(item.plistPath));
        collect.addEntry(RelatedGroup::launchItems, folder, item.plistPath.substr(slash + 1));
    }

    if (!app.privilegedHelpers.empty()) {
        const std::string where = Paths::canonical(locations_.system("Library/PrivilegedHelperTools"));
        for (const std::string& helper : app.privilegedHelpers)
            if (nametext::isPlainComponent(helper)) collect.addEntry(RelatedGroup::launchItems, where, helper);
    }
    return std::move(collect).result();
}

}  // namespace kiv
