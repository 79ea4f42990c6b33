/*
 * Two independent scans look for small broken files and describe each as a Trash item; neither
 * removes anything. One takes launch items whose program is missing, the other tests the property
 * lists in the Preferences folder by reading and parsing them. Both skip links and files without
 * an identity, and both report at least 1 byte, so an empty file still has a size. Doubtful cases
 * are graded for review or left out: a program on another drive, a settings file too big to judge,
 * or one whose app is running.
 */
#include "JunkEngine/BrokenItems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppCatalogKit/LaunchItems.h"
#include "FileSystemKit/FileFacts.h"
#include "JunkEngine/JunkExtras.h"
#include "PlatformKit/PropertyList.h"

namespace kiv::brokenitems {

namespace {

// True when the whole file could be read and parses in one of the property-list forms. A file the
// user cannot read is as broken for the user's apps as a corrupt one.
bool parses(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    std::string bytes;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // The next line ends the loop on an error as well as at the end of the file; this flag
        // keeps a partly read file from passing as a good one.
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Bounds the memory used: at most one buffer of 65536 bytes is held beyond the limit.
        if (bytes.size() > platform::PropertyList::maximumBytes) break;  // grew since it was measured
    }
    ::close(fd);
    return ok && platform::parsePropertyList(bytes).has_value();
}

}  // namespace

std::vector<ScanItem> brokenLoginItems(const ScanContext& context) {
    // The closing slash keeps a sibling folder whose name merely begins the same from counting as
    // another drive.
    const std::string otherDrives = context.locations.volumes() + "/";
    std::vector<ScanItem> items;
    for (const LaunchItem& launch : LaunchItemsCatalog::load(context.locations, {}, {}, {})) {
        if (!launch.programMissing || !launch.program) continue;
        // The two scopes kept here also decide the rights below: the user's own items need none,
        // those of all users need an administrator.
        if (launch.scope != LaunchItem::Scope::user && launch.scope != LaunchItem::Scope::allUsers) continue;
        if (launch.isApple() || FileFacts::isSymlink(launch.plistPath)) continue;
        std::optional<FileIdentity> identity = FileFacts::identity(launch.plistPath);
        if (!identity) continue;
        const std::string& program = *launch.program;
        // A missing program may only mean that its drive is unplugged, so such an item is graded
        // review instead of safe.
        bool onOtherDrive = program.starts_with(otherDrives);
        struct stat st {};
        std::int64_t size = ::lstat(launch.plistPath.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
        // Covers an empty file and a failed status call, which both give 0.
        if (size < 2) size = 1;
        std::size_t slash = launch.plistPath.rfind('/');
        // The anchor is the file's own folder: "/Library/LaunchAgents/a.plist" gives
        // "/Library/LaunchAgents". A path whose only slash is the first, or with none, gives "/".
        std::string anchor = slash == std::string::npos || slash == 0 ? "/" : launch.plistPath.substr(0, slash);
        items.emplace_back(launch.plistPath, launch.label, "Starts " + program + ", which is gone", size,
                           onOtherDrive ? SafetyLevel::review : SafetyLevel::safe, RemovalMethod::trash,
                           launch.scope == LaunchItem::Scope::user ? Privilege::user : Privilege::admin,
                           loginItemsRuleID, anchor,
                           onOtherDrive ? "Its program was on a drive that is not connected now. Keep it if you still "
                                          "use that drive."
                                        : "Its program was removed, so macOS tries to start something that is not "
                                          "there.",
                           identity, ItemFlags{}, FileFacts::modificationDate(launch.plistPath));
    }
    return items;
}

// `names` may be null. The cheap checks on name and kind come first, so only files that pass them
// are opened and parsed.
std::vector<ScanItem> brokenPreferences(const ScanContext& context, AppNames* names) {
    const std::string folder = context.locations.preferences();
    std::vector<ScanItem> items;
    for (const std::string& path : JunkExtras::visibleChildren(folder)) {
        std::string name = lastPathComponent(path);
        if (!name.ends_with(".plist") || name.starts_with("com.apple.") || name.starts_with("loginwindow")) continue;
        if (FileFacts::isDirectory(path) || FileFacts::isSymlink(path)) continue;
        std::optional<FileIdentity> identity = FileFacts::identity(path);
        if (!identity) continue;
        struct stat st {};
        std::int64_t size = ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
        // Holds for a size of 0, where there is nothing to parse; a file with content must fail to
        // parse to be listed.
        const char* subtitle = "An empty file";
        if (size > 0) {
            // Too big for the reader to judge is not the same as unreadable: such a file stays.
            if (size > static_cast<std::int64_t>(platform::PropertyList::maximumBytes) || parses(path)) continue;
            subtitle = "macOS cannot read it";
        }
        // Cuts the 6 characters of ".plist": "com.example.app.plist" gives "com.example.app",
        // which is compared with the running apps.
        std::string bundleID = name.substr(0, name.size() - 6);
        // A running app may be writing the file right now; it is judged once the app has quit.
        if (context.runningBundleIDs.contains(bundleID)) continue;
        // Without a names source, or when it has no name for the identifier, the identifier itself
        // becomes the title.
        std::optional<std::string> title = names ? names->name(bundleID) : std::nullopt;
        items.emplace_back(path, title.value_or(bundleID), subtitle, std::max<std::int64_t>(size, 1),
                           SafetyLevel::safe, RemovalMethod::trash, Privilege::user, preferencesRuleID, folder,
                           "A settings file macOS cannot read. The app starts with its first settings and writes a new "
                           "file.",
                           identity, ItemFlags{}, FileFacts::modificationDate(path));
    }
    return items;
}

}  // namespace kiv::brokenitems
