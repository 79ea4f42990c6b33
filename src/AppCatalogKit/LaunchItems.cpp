/*
 * Reads launchd property lists into LaunchItem records and ties them to installed apps. The load
 * function walks the three standard folders and then the bundles of the apps, passing each
 * property list to the item function, which works out the program, the flags and the owner. Owner
 * matching relies on the label, program and associated identifiers, so those are filled in first.
 * The disabled labels come from the caller as sets, which parseDisabled can build from a launchctl
 * listing. Nothing is cached between calls.
 */
#include "AppCatalogKit/LaunchItems.h"

#include <sys/stat.h>

#include <cerrno>

#include "AppCatalogKit/FolderNames.h"
#include "AppCatalogKit/NameText.h"
#include "CleanerCore/Unicode.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/PropertyList.h"

namespace kiv {

namespace {

// One table serves both directions, so a scope added to the enum needs its row here or rawValue
// gives an empty name for it.
constexpr std::pair<LaunchItem::Scope, const char*> scopeNames[] = {
    {LaunchItem::Scope::user, "user"},
    {LaunchItem::Scope::allUsers, "allUsers"},
    {LaunchItem::Scope::system, "system"},
    {LaunchItem::Scope::insideApp, "insideApp"},
};

// Only a status call that says the path is not there means missing. One refused on the way (a
// folder the user may not search) says nothing about the program, which may well run.
bool isMissing(const std::string& path) {
    struct stat st {};
    // The link itself is asked about, not its target, so a program that is a dangling link counts
    // as present.
    if (::lstat(path.c_str(), &st) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

// The first source that yields a text wins: Program, then the first of ProgramArguments, then
// BundleProgram. The last is relative to the app's bundle and so means something only for items
// found inside one.
std::optional<std::string> programOf(const platform::PropertyList& plist, const std::string& plistPath,
                                     LaunchItem::Scope scope) {
    if (const std::string* program = plist.text("Program")) return *program;
    if (const platform::PropertyList* arguments = plist.find("ProgramArguments")) {
        auto texts = arguments->texts();
        if (texts && !texts->empty()) return texts->front();
    }
    if (scope == LaunchItem::Scope::insideApp) {
        if (const std::string* bundleProgram = plist.text("BundleProgram")) {
            // "/Applications/Editor.app/Contents/Library/LaunchAgents/sync.plist" is cut to
            // "/Applications/Editor.app", and a BundleProgram of "Contents/MacOS/sync" then gives
            // "/Applications/Editor.app/Contents/MacOS/sync".
            const std::size_t at = plistPath.find("/Contents/Library/");
            const std::string bundle = at == std::string::npos ? plistPath : plistPath.substr(0, at);
            return bundle + "/" + *bundleProgram;
        }
    }
    return std::nullopt;
}

bool endsWithPlist(const std::string& name) { return name.ends_with(".plist"); }

// Returns a view into the given text, which must outlive it.
std::string_view trimmed(std::string_view text, std::string_view set) {
    const std::size_t begin = text.find_first_not_of(set);
    if (begin == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(set);
    return text.substr(begin, end - begin + 1);
}

}  // namespace

namespace launchscope {
std::string_view rawValue(LaunchItem::Scope scope) {
    for (const auto& [s, name] : scopeNames)
        if (s == scope) return name;
    return {};
}
std::optional<LaunchItem::Scope> fromRawValue(std::string_view raw) {
    for (const auto& [s, name] : scopeNames)
        if (raw == name) return s;
    return std::nullopt;
}
}  // namespace launchscope

bool LaunchItem::belongs(const InstalledApp& app) const {
    if (program) {
        // The closing slash keeps "/Applications/Editor.app" from claiming a program in
        // "/Applications/Editor.app2". A program equal to the folder path alone is no match.
        const std::string dir = app.path.ends_with("/") ? app.path : app.path + "/";
        if (program->starts_with(dir) && program->size() > dir.size()) return true;
    }
    if (!app.bundleID) return false;
    const std::string b = Unicode::lowercased(*app.bundleID);
    const std::string l = Unicode::lowercased(label);
    // The empty suffix stands for an exact match. Besides that, "org.acme.editor" claims the label
    // "org.acme.editor.sync", but "org.acme" does not claim "org.acme.sync".
    if (nametext::claims(b, l, {""})) return true;
    for (const std::string& associated : associatedBundleIDs)
        if (Unicode::lowercased(associated) == b) return true;
    return false;
}

namespace LaunchItemsCatalog {

std::optional<LaunchItem> item(const std::string& plistPath, LaunchItem::Scope scope,
                               const std::vector<InstalledApp>& apps, const std::set<std::string>& disabled) {
    auto plist = platform::readPropertyList(plistPath);
    if (!plist || !plist->dictionary()) return std::nullopt;
    const std::string* label = plist->text("Label");
    if (!label) return std::nullopt;

    LaunchItem out;
    out.label = *label;
    out.plistPath = plistPath;
    out.scope = scope;
    out.program = programOf(*plist, plistPath, scope);
    if (const platform::PropertyList* associated = plist->find("AssociatedBundleIdentifiers")) {
        // The key may hold one text or a list of texts; both end up as a list.
        if (const std::string* one = associated->text()) out.associatedBundleIDs = {*one};
        else if (auto texts = associated->texts()) out.associatedBundleIDs = std::move(*texts);
    }
    // The launch system's own record wins over what the file says.
    if (disabled.contains(out.label)) {
        out.isDisabled = true;
    } else if (const platform::PropertyList* flag = plist->find("Disabled")) {
        out.isDisabled = flag->boolean().value_or(false);
    }
    // A relative program is never reported missing, as there is no telling here which folder it
    // would be looked up in.
    out.programMissing = out.program && out.program->starts_with("/") && isMissing(*out.program);
    if (const platform::PropertyList* atLoad = plist->find("RunAtLoad")) out.runsAtLoad = atLoad->boolean().value_or(false);
    if (const platform::PropertyList* keepAlive = plist->find("KeepAlive"))
        out.keepsAlive = keepAlive->boolean().value_or(true);  // a dictionary of conditions keeps it alive
    // The first matching app wins, so the order of the list decides between two that both match.
    // This must stay after the label, program and associated identifiers are set, because belongs
    // reads all three.
    for (const InstalledApp& app : apps) {
        if (out.belongs(app)) {
            out.ownerName = app.name;
            out.ownerPath = app.path;
            break;
        }
    }
    return out;
}

std::vector<LaunchItem> load(const Locations& locations, const std::vector<InstalledApp>& apps,
                             const std::set<std::string>& disabledUser, const std::set<std::string>& disabledSystem) {
    struct Folder {
        std::string path;
        LaunchItem::Scope scope;
        const std::set<std::string>* disabled;
    };
    // Agents are checked against the user's disabled labels and daemons against the system's. The
    // rows point at the caller's sets and do not copy them.
    const Folder folders[] = {
        {locations.home("Library/LaunchAgents"), LaunchItem::Scope::user, &disabledUser},
        {locations.system("Library/LaunchAgents"), LaunchItem::Scope::allUsers, &disabledUser},
        {locations.system("Library/LaunchDaemons"), LaunchItem::Scope::system, &disabledSystem},
    };
    std::vector<LaunchItem> items;
    for (const Folder& folder : folders) {
        for (const std::string& name : sortedFolderNames(folder.path)) {
            if (!endsWithPlist(name)) continue;
            const std::string path = folder.path + "/" + name;
            if (FileFacts::isSymlink(path)) continue;
            auto found = item(path, folder.scope, apps, *folder.disabled);
            if (found && !found->isApple()) items.push_back(std::move(*found));
        }
    }

    // Items inside a bundle are not split into agents and daemons by scope, so a label disabled in
    // either set counts.
    std::set<std::string> disabledEither = disabledUser;
    disabledEither.insert(disabledSystem.begin(), disabledSystem.end());
    for (const InstalledApp& app : apps) {
        if (app.isApple) continue;
        for (const char* inside : {"/Contents/Library/LaunchAgents", "/Contents/Library/LaunchDaemons"}) {
            const std::string folder = app.path + inside;
            // Inside a bundle the app's own files count, links and Apple-looking labels too.
            for (const std::string& name : folderNames(folder)) {
                if (!endsWithPlist(name)) continue;
                auto found = item(folder + "/" + name, LaunchItem::Scope::insideApp, apps, disabledEither);
                if (!found) continue;
                // The app that carries the file is its owner, even when the item function matched
                // another app earlier in the list.
                found->ownerName = app.name;
                found->ownerPath = app.path;
                items.push_back(std::move(*found));
            }
        }
    }
    return items;
}

// A line such as "org.acme.sync" => disabled adds org.acme.sync; the older value true means the
// same, and any other value leaves the label out. Lines without exactly one arrow, such as the
// heading and the braces, are skipped.
std::set<std::string> parseDisabled(std::string_view listing) {
    constexpr std::string_view blanks = " \t";
    std::set<std::string> labels;
    std::size_t start = 0;
    // The last line sets the start to one past the size, which ends the loop. A listing that ends
    // in a newline gives one more empty line, which is skipped.
    while (start <= listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        const std::string_view line = listing.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const std::size_t arrow = line.find("=>");
        if (arrow == std::string_view::npos || line.find("=>", arrow + 2) != std::string_view::npos) continue;
        // Blanks go first, since the quotes are at the ends only once the indentation is gone;
        // blanks inside the quotes stay.
        const std::string_view label = trimmed(trimmed(line.substr(0, arrow), blanks), "\"");
        const std::string_view value = trimmed(line.substr(arrow + 2), blanks);
        if (value == "disabled" || value == "true") labels.insert(std::string(label));
    }
    return labels;
}

}  // namespace LaunchItemsCatalog

}  // namespace kiv
