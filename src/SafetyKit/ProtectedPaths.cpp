/*
 * Judges by its text alone whether a path may be removed. The constructor joins the tables below
 * to the system root and the home folder and keeps the results in NFC; each query brings its path
 * into the same form with key before comparing. reason looks in the exact set first and then calls
 * reasonBeyondExact, which isOffLimits uses on its own. Exceptions and allowed folders lift only
 * the subtree and Apple rules, never the exact set or the checks on store and library names. Depth
 * is a separate test that the caller has to ask for.
 */
#include "SafetyKit/ProtectedPaths.h"

#include <algorithm>
#include <array>

#include "CleanerCore/Paths.h"
#include "CleanerCore/Unicode.h"

namespace kiv {

namespace {

// Only these folders themselves are protected, not what lies in them: "Library/Caches" is refused,
// while a folder inside it is left to the other rules. Entries are relative to the system root,
// and the empty one is the root itself.
constexpr std::array<std::string_view, 32> systemExact = {
    "", "System", "Library", "Applications", "Applications/Utilities", "Users", "Users/Shared", "private",
    "private/var", "private/etc", "private/tmp", "private/var/log", "usr", "bin", "sbin", "etc", "var", "tmp",
    "opt", "cores", "Volumes", "dev", "home", "Library/Caches", "Library/Logs", "Library/Application Support",
    "Library/Preferences", "Library/LaunchAgents", "Library/LaunchDaemons", "Library/PrivilegedHelperTools",
    "Library/Internet Plug-Ins", "Library/Logs/DiagnosticReports"};

// The same for the home folder, the empty entry being the home itself. The last entry keeps the
// Mail Downloads folder in place although the constructor lifts the Apple rule for its contents.
constexpr std::array<std::string_view, 33> homeExact = {
    "", "Library", "Desktop", "Documents", "Downloads", "Movies", "Music", "Pictures", "Public", "Applications",
    ".Trash", "Library/Caches", "Library/Logs", "Library/Logs/DiagnosticReports", "Library/Application Support",
    "Library/Preferences", "Library/Preferences/ByHost", "Library/Containers", "Library/Group Containers",
    "Library/Developer", "Library/Developer/Xcode", "Library/Developer/Xcode/DerivedData",
    "Library/Developer/CoreSimulator", "Library/Developer/CoreSimulator/Caches", "Library/LaunchAgents",
    "Library/Saved Application State", "Library/Cookies", "Library/WebKit", "Library/HTTPStorages",
    "Library/Application Scripts", "Library/Application Support/MobileSync",
    "Library/Application Support/MobileSync/Backup",
    "Library/Containers/com.apple.mail/Data/Library/Mail Downloads"};

// Unlike the exact entries, these cover the folder and everything below it.
constexpr std::array<std::string_view, 21> systemSubtrees = {
    "System", "usr", "bin", "sbin", "dev", "opt", "cores", "private/etc", "private/var/db", "private/var/root",
    "private/var/vm", "private/var/folders", "private/var/protected", "Library/Apple", "Library/Keychains",
    "Library/Security", "Library/SystemMigration", "Library/Updates", "Library/Developer/CommandLineTools",
    "Library/Application Support/com.apple.TCC", "Users/Shared/Previously Relocated Items"};

constexpr std::array<std::string_view, 25> homeSubtrees = {
    "Library/Keychains", "Library/Mail", "Library/Messages", "Library/Accounts", "Library/Mobile Documents",
    "Library/CloudStorage", "Library/Safari", "Library/Calendars", "Library/Photos", "Library/Biome",
    "Library/Sharing", "Library/IdentityServices", "Library/Suggestions", "Library/Metadata", "Library/Assistant",
    "Library/Daemon Containers", "Library/Autosave Information", "Library/Cookies/Cookies.binarycookies",
    "Library/Application Support/AddressBook", "Library/Application Support/CallHistoryDB",
    "Library/Application Support/Knowledge", "Library/Developer/Xcode/Archives",
    "Library/Developer/Xcode/Products", ".ssh", ".gnupg"};

// Folders whose direct children are judged by name: one that begins with "com.apple." or
// "group.com.apple." is refused with all it holds, its neighbours are not.
constexpr std::array<std::string_view, 10> homeAppleParents = {
    "Library/Caches", "Library/Application Support", "Library/Preferences", "Library/Containers",
    "Library/Group Containers", "Library/Saved Application State", "Library/HTTPStorages", "Library/WebKit",
    "Library/LaunchAgents", "Library/Application Scripts"};

constexpr std::array<std::string_view, 6> systemAppleParents = {
    "Library/Caches",      "Library/Application Support", "Library/Preferences",
    "Library/LaunchAgents", "Library/LaunchDaemons",      "Library/PrivilegedHelperTools"};

// Compared with every component of a path, so a store is recognised on any volume and at any
// depth.
constexpr std::array<std::string_view, 6> storeNames = {".Spotlight-V100", ".fseventsd", ".DocumentRevisions-V100",
                                                        ".MobileBackups",  "Backups.backupdb", ".TimeMachine"};

// Must be written in lower case, because the component is lowered before the comparison.
constexpr std::array<std::string_view, 6> libraryEndings = {".photoslibrary", ".photolibrary", ".aplibrary",
                                                            ".migratedphotolibrary", ".backupbundle",
                                                            ".musiclibrary"};

std::string systemPath(const std::string& root, std::string_view name) {
    if (name.empty()) return root;
    // Without this case the root "/" would give "//System", which no path written with single
    // slashes would match.
    if (root == "/") return "/" + std::string(name);
    return root + "/" + std::string(name);
}

std::string homePath(const std::string& home, std::string_view name) {
    if (name.empty()) return home;
    return home + "/" + std::string(name);
}

// Strictly inside: begins with the folder and "/" (the folder itself if it ends in "/") and is longer.
bool strictlyInside(std::string_view path, std::string_view folder) {
    // Asking for the slash keeps look-alike neighbours out. For the folder "/a" the prefix is 3:
    // "/a/b" is inside, "/abc" fails on its third character, and "/a/" is too short to be inside.
    // For "/" the prefix is 1, so "/x" is inside.
    size_t prefix = folder.size() + (!folder.empty() && folder.back() == '/' ? 0 : 1);
    if (path.size() <= prefix) return false;
    if (path.compare(0, folder.size(), folder) != 0) return false;
    return prefix == folder.size() || path[folder.size()] == '/';
}

bool insideOrEqual(std::string_view path, std::string_view folder) {
    return path == folder || strictlyInside(path, folder);
}

bool endsWith(std::string_view s, std::string_view end) {
    // The size test must come first, as the subtraction would wrap around for a text shorter than
    // the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string lowerASCII(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Table entries are compared in NFC, so a decomposed spelling of a protected path is still protected.
// One component at a time: a name below that is not UTF-8 must not keep the folders above it from
// being normalized (NFC never joins across a "/").
std::string key(std::string_view path) {
    if (Unicode::isValidUTF8(path)) return Unicode::nfc(path);
    std::string out;
    out.reserve(path.size());
    size_t i = 0;
    for (;;) {
        size_t j = path.find('/', i);
        // Each slash is put back as found, so empty components survive. After a trailing slash i
        // equals the path's size, where substr still returns an empty piece and the loop ends.
        out += Unicode::nfc(path.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
        if (j == std::string_view::npos) return out;
        out += '/';
        i = j + 1;
    }
}

}  // namespace

ProtectedPaths::ProtectedPaths(const Locations& locations, std::vector<std::string> ownPaths,
                               std::vector<std::string> allowing)
    : root_(key(locations.systemRoot())), home_(locations.home()) {
    std::string home = key(home_);
    for (auto n : systemExact) exact_.insert(systemPath(root_, n));
    for (auto n : homeExact) exact_.insert(homePath(home, n));
    for (auto n : systemSubtrees) subtrees_.push_back(systemPath(root_, n));
    for (auto n : homeSubtrees) subtrees_.push_back(homePath(home, n));
    for (auto& p : ownPaths) subtrees_.push_back(key(p));
    // Added whatever the caller passes, since ownPaths may be empty.
    subtrees_.push_back(homePath(home, "Library/Application Support/Kiv Tidewell"));
    // Lies under a "com.apple." container, so without this entry the Apple rule would refuse
    // everything in it.
    exceptions_.push_back(homePath(home, "Library/Containers/com.apple.mail/Data/Library/Mail Downloads"));
    for (auto n : homeAppleParents) appleOwnedParents_.push_back(homePath(home, n));
    for (auto n : systemAppleParents) appleOwnedParents_.push_back(systemPath(root_, n));
    applicationsFolder_ = systemPath(root_, "Applications");
    for (auto& p : allowing) allowed_.push_back(key(p));
}

ProtectedPaths ProtectedPaths::allowing(std::string_view folder) const {
    // Works on a copy, so the permission holds for the returned object only and the original stays
    // as strict as before.
    ProtectedPaths copy = *this;
    copy.allowed_.push_back(key(folder));
    return copy;
}

std::optional<std::string_view> ProtectedPaths::reasonBeyondExact(const std::string& path) const {
    auto inside = [&](const std::vector<std::string>& folders) {
        return std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return strictlyInside(path, f); });
    };
    // Both tests are strict: what lies inside such a folder is lifted, the folder itself is not.
    bool lifted = inside(exceptions_) || inside(allowed_);
    if (!lifted) {
        for (const auto& s : subtrees_)
            if (insideOrEqual(path, s)) return subtreeText;
        for (const auto& parent : appleOwnedParents_) {
            if (!strictlyInside(path, parent)) continue;
            // Cuts out the component right below the parent. For "/Library/Caches/com.apple.foo/x"
            // the parent has 15 characters, start is 16, end is 29 and first is "com.apple.foo".
            // Without a further slash the rest of the path is taken. The prefixes end in a dot, so
            // "com.applefoo" does not match.
            size_t start = parent.size() + (parent.back() == '/' ? 0 : 1);
            size_t end = path.find('/', start);
            std::string_view first = std::string_view(path).substr(start, end == std::string::npos ? end : end - start);
            // The disk ignores case, so "GROUP.COM.APPLE.notes" names Apple's container too.
            if (Unicode::beginsWithIgnoringASCIICase(first, "com.apple.") ||
                Unicode::beginsWithIgnoringASCIICase(first, "group.com.apple."))
                return appleText;
        }
    }
    // Outside the lifted test on purpose: an allowed folder does not open a store or library
    // within it. All components are checked, not just the last, so a file deep inside
    // "My.PhotosLibrary" is refused like the library itself.
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string_view part = std::string_view(path).substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        if (std::find(storeNames.begin(), storeNames.end(), part) != storeNames.end()) return storeText;
        std::string lower = lowerASCII(part);
        for (auto ending : libraryEndings)
            if (endsWith(lower, ending)) return libraryText;
    }
    return std::nullopt;
}

std::optional<std::string> ProtectedPaths::reason(std::string_view path) const {
    std::string p = key(path);
    // Asked before the allowed folders come into play, so allowing a folder never makes an exact
    // entry removable.
    if (exact_.count(p)) return std::string(exactText);
    if (auto r = reasonBeyondExact(p)) return std::string(*r);
    return std::nullopt;
}

// Can differ from reason: "/Library/Caches" itself has a reason from the exact set but is not off
// limits by the rules after it.
bool ProtectedPaths::isOffLimits(std::string_view path) const { return reasonBeyondExact(key(path)).has_value(); }

int ProtectedPaths::depth(std::string_view path) const {
    // Counts from the system root, so a system on another volume is measured like the running one:
    // with the root "/Volumes/Old", "/Volumes/Old/Library/Caches" is counted as "/Library/Caches".
    // Paths outside the root are counted whole.
    if (root_ == "/" || !insideOrEqual(path, root_)) return Paths::depth(path);
    return Paths::depth(path.substr(root_.size()));
}

bool ProtectedPaths::isDeepEnough(std::string_view path, RemovalMethod method) const {
    // Anything at depth 2 or less is refused, except an app directly in the Applications folder,
    // and that one only when it goes to the trash.
    if (depth(path) > 2) return true;
    return method == RemovalMethod::trash && isTopLevelApp(path);
}

bool ProtectedPaths::isTopLevelApp(std::string_view path) const {
    std::string p = key(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return false;
    // The parent must be the Applications folder itself: "/Applications/Foo.APP" qualifies, as the
    // ending ignores case, while "/Applications/Tools/Foo.app" does not. A slash at position 0
    // means the parent is "/", where substr would give an empty text.
    std::string parent = slash == 0 ? "/" : p.substr(0, slash);
    return parent == applicationsFolder_ && endsWith(lowerASCII(p), ".app");
}

}  // namespace kiv
