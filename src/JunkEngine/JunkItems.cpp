// Turning the junk scan's raw finds into items.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <map>

#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "CleanerCore/Paths.h"
#include "JunkEngine/JunkEngine.h"
#include "PlatformKit/Descriptors.h"
#include "PlatformKit/PropertyList.h"

namespace kiv {

namespace {

// Raises only the safe level and passes the others through, so it can be applied several times in
// any order and never makes an item look less serious.
SafetyLevel atLeastReview(SafetyLevel s) { return s == SafetyLevel::safe ? SafetyLevel::review : s; }

// Full Unicode case folding; bytes that are not UTF-8 are compared as they are.
std::string folded(const std::string& text) {
    utf8proc_uint8_t* out = nullptr;
    auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                          static_cast<utf8proc_ssize_t>(text.size()), &out,
                          static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_STABLE));
    // A negative count is the library's error, for instance on bytes that are not UTF-8. The text
    // then stands for itself, so it can still match an identical one.
    if (n < 0) return text;
    std::string result(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    // The library allocates the output with malloc and leaves freeing it to the caller; the string
    // above already holds a copy.
    std::free(out);
    return result;
}

bool isRunning(const std::string& owner, const ScanContext& context) {
    // Folded once, outside the loop. An owner written "com.Example.App" matches a running
    // "com.example.app", and the exact test in the loop saves folding the id when both are already
    // the same.
    const std::string wanted = folded(owner);
    for (const std::string& id : context.runningBundleIDs)
        if (id == owner || folded(id) == wanted) return true;
    return false;
}

// Below these anchors item() asks for administrator rights whoever owns the file.
bool isSystemAnchor(AnchorID a) {
    return a == AnchorID::systemCaches || a == AnchorID::systemLogs || a == AnchorID::varLog;
}

// The owner's bundle identifier as the match's path names it: for a glob match the first folder
// below the anchor (an app container's folder), else the match's own name.
std::string ownerKey(const RuleMatch& match) {
    const std::string& anchor = match.anchorPath;
    // The length test asks for at least one character after the separator, which keeps
    // remove_prefix within the string. The path is taken to begin with the anchor path; that is
    // not checked here.
    if (match.rule.match == MatchKind::glob && match.path.size() > anchor.size() + 1) {
        std::string_view rest(match.path);
        rest.remove_prefix(anchor.size() + 1);
        while (!rest.empty()) {
            size_t slash = rest.find('/');
            std::string_view piece = rest.substr(0, slash);
            // For the anchor "/L/Containers" and the path "/L/Containers/com.a.b/Data/Caches" the
            // rest is "com.a.b/Data/Caches" and the key "com.a.b". Empty pieces from doubled
            // slashes are passed over.
            if (!piece.empty()) return std::string(piece);
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }
    return match.name;
}

// Opens `name` below an open folder as a folder, refusing a link.
int openSubfolder(int parent, const char* name) {
    // The no-follow flag guards only the last part of a path, so the name must be a single entry
    // and never contain a slash.
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

std::optional<ScanItem> JunkEngine::item(const RuleMatch& match, const ScanContext& context,
                                         const JunkServices& services) {
    const Rule& rule = match.rule;
    const SizeMeasurement measure = DirectorySizer::measure(match.path, true);
    const bool isTrash = rule.category == "trash";
    // An entry of the Trash that takes no local space (empty, or only in the cloud) is still there
    // to be emptied; a cache of no size is not worth showing.
    if (measure.bytes <= 0 && !(isTrash && measure.files + measure.folders > 0)) return std::nullopt;
    const std::optional<FileIdentity> identity = FileFacts::identity(match.path);
    if (!identity) return std::nullopt;

    // From here on the level is only ever raised, so the steps below can each add their own reason
    // for caution without undoing an earlier one.
    SafetyLevel safety = match.isReview ? atLeastReview(rule.safety) : rule.safety;
    std::string title = match.name;
    std::optional<std::string> subtitle;
    std::string reason = rule.reason;
    ItemFlags flags;
    std::optional<std::string> owner;
    AppNames* names = services.appNames.get();

    if (rule.ownerFromName.value_or(false)) {
        std::string key = ownerKey(match);
        // Without a names service, or for an app it does not know, the title stays the match's own
        // name and there is no subtitle. The key still becomes the owner below, so the check for a
        // running app works either way.
        if (auto name = names ? names->name(key) : std::nullopt) {
            title = *name + (rule.match == MatchKind::glob ? " (App Store app)" : "");
            subtitle = key;
        }
        owner = std::move(key);
    } else if (rule.owner) {
        owner = rule.owner;
    }

    // An open app may be using these files, so the item is no longer offered as safe. The advice
    // to quit replaces a subtitle set above and falls back to the bundle identifier when the app
    // has no known name.
    if (owner && isRunning(*owner, context)) {
        safety = atLeastReview(safety);
        flags.rawValue = ItemFlags::ownerRunning;
        auto name = names ? names->name(*owner) : std::nullopt;
        subtitle = name.value_or(*owner) + " is open: quit it first";
    }

    Privilege privilege = Privilege::user;
    // The anchor is asked first, so system files get neither the raised level nor the sentence
    // about another account. An owner that cannot be read leaves the user's own privilege, and so
    // does an entry of the Trash.
    if (isSystemAnchor(rule.anchor)) {
        privilege = Privilege::admin;
    } else if (auto uid = FileFacts::ownerID(match.path); uid && *uid != context.locations.userID() && !isTrash) {
        privilege = Privilege::admin;
        safety = atLeastReview(safety);
        reason += anotherAccountText;
    }

    // Only an entry of the Trash can get here with no bytes, as others were turned away above. The
    // flag is added with "or", so that a running owner's flag is kept.
    if (measure.bytes == 0 && measure.cloudOnlyFiles > 0) flags.rawValue |= ItemFlags::cloudOnly;
    const RemovalMethod method = match.isDirectory ? rule.methodForFolders() : rule.methodForFiles();
    std::optional<Date> modified;
    // A time of zero or less counts as unknown and leaves the date empty, instead of showing one
    // from 1970.
    if (measure.newestModification > 0) modified = dateFromSeconds(static_cast<double>(measure.newestModification));

    ScanItem item(match.path, title, subtitle, measure.bytes, safety, method, privilege, rule.id, match.anchorPath,
                  reason, identity, flags, modified);
    // Comes last because it may replace the title, subtitle and date set above; level, method and
    // privilege stay as they are.
    if (rule.category == "deviceBackups") item = withBackupDetails(std::move(item), services.dates.get());
    return item;
}

ScanItem JunkEngine::withBackupDetails(ScanItem item, const platform::DateFormatter* dates) {
    const auto info = platform::readPropertyList(item.path + "/Info.plist");
    // A backup whose property list cannot be read keeps its folder name and modification date and
    // is still listed.
    if (!info || !info->dictionary()) return item;
    // The title does more than name the item: markingNewestBackups() groups backups by it.
    if (const std::string* name = info->text("Device Name"))
        item.title = *name;
    else if (const std::string* display = info->text("Display Name"))
        item.title = *display;
    else
        item.title = "Unknown device";
    if (const platform::PropertyList* last = info->find("Last Backup Date")) {
        if (auto date = last->date()) {
            // The recorded backup date replaces the file system's, so that the newest backup is
            // picked by when it was made. Without such a date the newest modification time stands
            // in.
            item.modified = *date;
            if (dates) item.subtitle = "Backed up " + dates->abbreviatedDateAndTime(*date);
        }
    }
    return item;
}

// Needs two passes: the first learns the latest date for each title, and only then can the second
// tell which items carry it. Items of other rules pass through untouched.
std::vector<ScanItem> JunkEngine::markingNewestBackups(std::vector<ScanItem> items) {
    const Date distantPast = dateFromSeconds(-62135596800.0);  // year 1
    // An undated backup counts as older than any dated one, yet is still marked when its device
    // has no dated backup.
    auto dateOf = [&](const ScanItem& item) { return item.modified.value_or(distantPast); };
    std::map<std::string, Date> newest;
    for (const ScanItem& item : items) {
        if (item.ruleID != backupsRuleID) continue;
        auto [it, added] = newest.try_emplace(item.title, dateOf(item));
        // For backups of "Phone" dated 1 May, 3 May and 2 May the entry starts at 1 May, moves to
        // 3 May and stays there, so only the second is marked. Backups that share the latest date
        // are all marked.
        if (!added && dateOf(item) > it->second) it->second = dateOf(item);
    }
    for (ScanItem& item : items) {
        // The lookup by title adds no entry, because the rule test before it leaves only backups,
        // and the first pass has stored the title of each.
        if (item.ruleID != backupsRuleID || dateOf(item) != newest[item.title]) continue;
        item.flags.rawValue |= ItemFlags::newest;
        item.safety = SafetyLevel::risky;
        item.reason = "This is the newest backup of " + item.title + ". Without it, the device has no backup on this Mac.";
    }
    return items;
}

std::vector<ScanItem> JunkEngine::trashItems(const std::vector<VolumeInfo>& volumes, std::uint32_t userID) {
    std::vector<ScanItem> items;
    // User 501 on a drive mounted at /Volumes/USB gives the folder /Volumes/USB/.Trashes/501.
    const std::string uid = std::to_string(userID);
    for (const VolumeInfo& volume : volumes) {
        // Only the mount point is resolved. Anyone may prepare a drive, so a .Trashes or <uid>
        // entry that is a link (say to the user's Documents) must not turn its target into Trash:
        // both are opened refusing links, and everything below is read relative to them.
        const std::string folder = Paths::canonical(volume.path) + "/.Trashes/" + uid;
        platform::UniqueFD root(openDirectory(Paths::canonical(volume.path)));
        // A drive that cannot be opened, or has no Trash for this user, is passed over and the
        // others are still listed. The descriptors opened so far close themselves at each of these
        // exits.
        if (!root.valid()) continue;
        platform::UniqueFD trashes(openSubfolder(root.get(), ".Trashes"));
        if (!trashes.valid()) continue;
        platform::UniqueFD own(openSubfolder(trashes.get(), uid.c_str()));
        if (!own.valid()) continue;
        std::vector<std::string> names;
        if (readNames(own.get(), names) != 0) continue;
        for (const std::string& name : names) {
            if (name == ".DS_Store") continue;
            struct stat st;
            // Looks at the entry itself and not at what a link points to. An entry that has
            // vanished since the listing is left out, and so is a link.
            if (::fstatat(own.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
            // Device, inode and change time together, so that another file that later takes the
            // same name does not pass for this one. Seconds and nanoseconds become one number: 100
            // s and 500000000 ns give 100.5.
            const FileIdentity identity{static_cast<std::int64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                        static_cast<double>(st.st_ctim.tv_sec) +
                                            static_cast<double>(st.st_ctim.tv_nsec) / 1e9};
            // No minimum: an entry of no size is still something to empty.
            const std::int64_t bytes = DirectorySizer::measureAt(own.get(), name, true).bytes;
            // The folder is also passed as the anchor path, the place item() fills with the
            // match's anchor. Flags and modification date are left at their defaults.
            items.emplace_back(folder + "/" + name, name, "In the Trash on " + volume.name, bytes, SafetyLevel::safe,
                               RemovalMethod::delete_, Privilege::user, externalTrashRuleID, folder,
                               "You moved this to the Trash on " + volume.name + ".", identity);
        }
    }
    return items;
}

}  // namespace kiv
