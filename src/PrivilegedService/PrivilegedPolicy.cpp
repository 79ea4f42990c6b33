/*
 * Builds, for one user, a table of folders in which root may remove things, and answers whether a
 * path or launch item may be touched. make fills the table once, from the system root and the
 * user's home; an entry carries its allowed methods, whether only direct children count, and an
 * optional last check. refusal runs general checks, then lets the first folder that contains the
 * path decide, and anchor names that same folder. An empty optional from refusal,
 * launchItemRefusal or a check means allowed; a text is the reason for refusing.
 */
#include "PrivilegedService/PrivilegedPolicy.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <plist/plist.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>

#include "CleanerCore/Locations.h"
#include "CleanerCore/Paths.h"
#include "CleanerCore/Unicode.h"
#include "PlatformKit/Platform.h"
#include "SafetyKit/RemovalGate.h"

namespace kiv {

namespace {

constexpr std::string_view belongsToMacOS = "This belongs to macOS.";
constexpr std::string_view appleApp = "Apple's own apps are part of macOS.";

std::string_view lastComponent(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The parent as text: everything before the last "/", "/" for an item at the top.
std::string_view parentOf(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
    // The length is tested first: the subtraction is unsigned and would wrap for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::string> macOSItemCheck(const std::string& path) {
    // Compared as the disk does, ignoring case.
    if (Unicode::beginsWithIgnoringASCIICase(lastComponent(path), "com.apple.")) return std::string(belongsToMacOS);
    return std::nullopt;
}

// The whole name has to fit one pattern: "system.log.0.gz" fits "*.gz" and "install.log.12" fits
// "*.[0-9][0-9]". "system.log" fits none, and neither does "a.log.123", as at most two digits may
// follow the last dot.
std::optional<std::string> rotatedLogCheck(const std::string& path) {
    static constexpr std::array patterns = {"*.gz", "*.bz2", "*.xz", "*.zst", "*.[0-9]", "*.[0-9][0-9]", "*.old", "*.asl"};
    std::string name(lastComponent(path));
    for (const char* pattern : patterns)
        if (fnmatch(pattern, name.c_str(), 0) == 0) return std::nullopt;
    return std::string("Only old, rotated system logs are removed.");
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The label must be the whole text: no line break may slip past the end.
bool isValidLabel(std::string_view label) {
    if (label.empty() || label.size() > 201) return false;
    auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    // The first character must be a letter or digit: "org.example.agent" passes, while "-agent",
    // which a command could take for an option, does not.
    if (!alnum(label[0])) return false;
    for (char c : label.substr(1))
        if (!alnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// The "Label" of the property list at the path, read without following a link. Only a regular
// file of a sane size is read.
std::optional<std::string> plistLabel(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; O_NOFOLLOW
    // makes it fail when the last component is a link.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string data;
    constexpr off_t maxPlistBytes = 16 * 1024 * 1024;
    // Type and size come from the open descriptor, so they describe the very file that is read,
    // even if the name passes to another one meanwhile.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxPlistBytes) {
        data.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < data.size()) {
            ssize_t n = read(fd, data.data() + got, data.size() - got);
            // An error or early end keeps what was read so far; the resize after the loop cuts off
            // the unfilled zero bytes.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        data.resize(got);
    }
    close(fd);
    if (data.empty()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root) return std::nullopt;
    std::optional<std::string> label;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_t node = plist_dict_get_item(root, "Label");
        if (node && plist_get_node_type(node) == PLIST_STRING) {
            uint64_t length = 0;
            // The text belongs to the plist tree, so it is copied before plist_free. Using the
            // length keeps a NUL inside the label, which then cannot pass for a shorter one.
            if (const char* text = plist_get_string_ptr(node, &length)) label = std::string(text, length);
        }
    }
    plist_free(root);
    return label;
}

}  // namespace

std::optional<PrivilegedPolicy::UserRecord> PrivilegedPolicy::userDatabase(std::uint32_t uid) {
    std::vector<char> buffer(65536);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result for an unknown user, so both are tested. The entry's
    // strings lie in buffer, and the record copies the home folder before buffer goes away.
    if (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    if (!found->pw_dir || !*found->pw_dir) return std::nullopt;
    return UserRecord{found->pw_dir, found->pw_gid};
}

std::string PrivilegedPolicy::join(std::string_view systemRoot, std::string_view relative) {
    std::string out(systemRoot);
    if (out != "/") out += '/';
    out += relative;
    return out;
}

bool PrivilegedPolicy::isBelow(std::string_view path, std::string_view root) {
    std::string base(root);
    // The added "/" makes the match end at a whole component: for the root "/Library/Caches",
    // "/Library/Caches2/a" is not below, and neither is "/Library/Caches/", which has nothing
    // after the slash.
    if (base.empty() || base.back() != '/') base += '/';
    return hasPrefix(path, base) && path.size() > base.size();
}

std::optional<PrivilegedPolicy> PrivilegedPolicy::make(std::uint32_t uid, std::string_view systemRoot,
                                                       const UserLookup& lookup,
                                                       std::shared_ptr<const platform::StaticCodeChecking> code) {
    if (uid < platform::firstOrdinaryUserID) return std::nullopt;
    auto user = lookup(uid);
    if (!user || user->home.empty()) return std::nullopt;
    // A relative home is refused before canonicalising: made absolute against the tool's working
    // folder it would name some other place.
    if (user->home[0] != '/') return std::nullopt;
    std::string home = Paths::canonical(user->home);
    if (home.empty() || home[0] != '/' || home == "/") return std::nullopt;

    std::string root(systemRoot);
    Locations locations(home, root, uid);
    ProtectedPaths paths(locations, {}, {});
    PrivilegedPolicy policy(uid, platform::staffGroup.value_or(user->group), home, Paths::standardized(root),
                            std::move(paths));

    using M = RemovalMethod;
    const std::set<M> deletes{M::delete_, M::deleteContents}, onlyDelete{M::delete_}, trash{M::trash};
    auto& roots = policy.roots_;
    const std::string& sys = policy.systemRoot_;
    auto system = [&](std::string_view relative, std::set<M> methods, bool direct, auto check) {
        roots.push_back({join(sys, relative), std::move(methods), direct, std::move(check)});
    };
    auto inHome = [&](std::string_view relative, std::set<M> methods, bool direct, auto check) {
        roots.push_back({home + "/" + std::string(relative), std::move(methods), direct, std::move(check)});
    };
    const std::function<std::optional<std::string>(const std::string&)> none, macOSItem = macOSItemCheck;

    // A copy, because the check outlives this function: the policy is returned by value, and a
    // reference to its member could be left dangling.
    ProtectedPaths appsProtected = policy.protected_;
    auto applications = [appsProtected, code](const std::string& path) -> std::optional<std::string> {
        // The ending is compared in lower case, so "Tool.APP" counts as an app. Other names, and
        // items past depth 3, are refused before the code check runs.
        if (!hasSuffix(lowercased(path), ".app") || appsProtected.depth(path) > 3)
            return std::string("Only apps are removed from Applications.");
        // Only satisfied and noRequirement refuse. An app without code, or whose code does not
        // meet the anchor, may go; with no requirement to test against, the app is treated as
        // Apple's.
        switch (code->checkAppleAnchor(path)) {
        case platform::StaticCodeCheck::noCode: return std::nullopt;
        case platform::StaticCodeCheck::noRequirement: return std::string(appleApp);
        case platform::StaticCodeCheck::satisfied: return std::string(appleApp);
        case platform::StaticCodeCheck::notSatisfied: return std::nullopt;
        }
        return std::nullopt;
    };

    system("Library/Caches", deletes, false, macOSItem);
    system("Library/Logs", deletes, false, none);
    system("private/var/log", onlyDelete, false, rotatedLogCheck);
    system("Applications", trash, false, applications);
    // An item directly in one of these folders moves as a whole; refusal turns down a path further
    // inside, such as "/Library/Preferences/Sub/a.plist".
    for (std::string_view folder :
         {"Library/Application Support", "Library/Preferences", "Library/LaunchAgents", "Library/LaunchDaemons",
          "Library/PrivilegedHelperTools", "Library/Internet Plug-Ins", "Library/Screen Savers",
          "Library/PreferencePanes", "Library/Audio/Plug-Ins/Components", "Library/Audio/Plug-Ins/VST",
          "Library/Audio/Plug-Ins/VST3"})
        system(folder, trash, true, macOSItem);
    system("Users/Deleted Users", trash, true, none);
    inHome("Library/Caches", deletes, false, macOSItem);
    inHome("Library/Logs", deletes, false, none);
    for (std::string_view folder :
         {"Library/Application Support", "Library/Preferences", "Library/Containers", "Library/Group Containers",
          "Library/Saved Application State", "Library/HTTPStorages", "Library/WebKit", "Library/LaunchAgents",
          "Library/Application Scripts", "Library/Cookies"})
        inHome(folder, trash, true, macOSItem);
    return policy;
}

PrivilegedPolicy::PrivilegedPolicy(std::uint32_t uid, gid_t group, std::string home, std::string systemRoot,
                                   ProtectedPaths paths)
    : uid_(uid), group_(group), home_(std::move(home)), systemRoot_(std::move(systemRoot)), protected_(std::move(paths)) {}

// The first check that objects gives the reason. With the system root "/", take
// "/Library/Caches/org.example" once past the protected-path checks: for delete_, the
// "/Library/Caches" entry allows the method and its name check finds no "com.apple." prefix, so
// nothing is returned. For trash, the same entry answers that this kind of removal is not allowed.
std::optional<std::string> PrivilegedPolicy::refusal(std::string_view path, RemovalMethod method) const {
    std::string p(path);
    if (p.empty() || p[0] != '/' || !RemovalGate::isNormalized(p)) return std::string("The path is not valid.");
    if (!protected_.isDeepEnough(p, method)) return std::string("It is a top-level folder.");
    if (auto reason = protected_.reason(p)) return reason;
    for (const auto& root : roots_) {
        if (!isBelow(p, root.path)) continue;
        if (!root.methods.contains(method)) return std::string("This kind of removal is not allowed here.");
        if (root.directChildrenOnly && parentOf(p) != root.path)
            return std::string("Only items directly inside this folder are removed.");
        return root.check ? root.check(p) : std::nullopt;
    }
    // Whatever no entry covers is refused, so a new folder needs an entry in make first.
    return std::string("The administrator tool does not remove anything here.");
}

// Walks the entries in the same order as refusal, so for a permitted path it gives the folder
// whose rules let it through. It checks no permission itself.
std::optional<std::string> PrivilegedPolicy::anchor(std::string_view path) const {
    for (const auto& root : roots_)
        if (isBelow(path, root.path)) return root.path;
    return std::nullopt;
}

std::optional<std::string> PrivilegedPolicy::launchItemRefusal(std::string_view label, std::string_view plistPath,
                                                               std::string_view systemRoot) const {
    std::string root = Paths::standardized(systemRoot);
    std::string_view parent = parentOf(plistPath);
    // A NUL would end the path the system sees before the ".plist" checked here.
    if ((parent != join(root, "Library/LaunchDaemons") && parent != join(root, "Library/LaunchAgents")) ||
        !hasSuffix(plistPath, ".plist") || plistPath.find('\0') != std::string_view::npos)
        return std::string("Only items in the system launch folders are changed.");
    if (!isValidLabel(label)) return std::string("The label is not valid.");
    if (Unicode::beginsWithIgnoringASCIICase(label, "com.apple.")) return std::string(belongsToMacOS);
    std::string plist(plistPath);
    struct stat st {};
    // lstat does not follow a link, so a link counts as not there, even one that points to a
    // matching plist.
    if (lstat(plist.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string("The item is not there.");
    auto found = plistLabel(plist);
    // The label must equal the one in the file, case included, so a permitted label cannot be
    // paired with another item's plist.
    if (!found || *found != label) return std::string("The item's label does not match.");
    return std::nullopt;
}

}  // namespace kiv
