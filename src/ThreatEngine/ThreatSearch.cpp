// Places are walked depth first, parents before their contents, in listing order, from an explicit
// stack of folders whose names were read whole. A link is never followed, and a folder whose
// contents are skipped is never even opened.
#include "ThreatEngine/ThreatSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "AppCatalogKit/AppCatalog.h"
#include "AppCatalogKit/LaunchItems.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/Paths.h"
#include "CleanerCore/UUIDText.h"
#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/Descriptors.h"
#include "PlatformKit/PropertyList.h"
#include "SafetyKit/SafeFileSystem.h"
#include "ThreatEngine/PathText.h"

namespace kiv {

namespace {

using PathText::endsWithIgnoringCase;

// Matches a folder's bare name in exact case, at whatever depth it turns up. The walk's own root
// is never put to this test, so a place inside such a folder can still be walked when it is listed
// itself.
bool isNeverWalked(const std::string& name) {
    static const std::unordered_set<std::string> names = {"Mobile Documents", "CloudStorage", ".Trash",
                                                          "node_modules",     ".git",         "Developer",
                                                          "Caches",           "Containers",   "Group Containers"};
    return names.count(name) || name.ends_with(".photoslibrary") || name.ends_with(".musiclibrary");
}

// skip leaves a folder's contents unread and goes on with its next sibling, while stop ends the
// whole walk. For anything but a folder, descend has the same effect as skip.
enum class Visit { descend, skip, stop };

// A walk keeps the folders on its way open, so that each entry is reached from its folder rather
// than by its whole path; below this many levels folders are reached by path again, so that no
// tree can use up the descriptors.
constexpr std::size_t heldFolders = 128;

// Every entry below `root` as (relative path, name, depth, listed type, its folder's descriptor or
// -1), parents before their contents; a folder is read only when its visit answers descend. Types
// the listing does not give come from a no-follow status; an entry that cannot be examined comes
// as DT_UNKNOWN.
template <class Each>
void walkTree(const std::string& root, Each&& visit) {
    // One level of the walk. `rel` is the path below the root, empty for the root itself, and
    // `next` is the index of the name to visit next, which lets a level resume once a subfolder is
    // done.
    struct Folder {
        std::string rel;
        int depth = 0;
        platform::UniqueFD fd;
        std::vector<ListedName> names;
        std::size_t next = 0;
    };
    std::vector<Folder> stack;
    // Without a parent descriptor the folder is opened by its path, as happens for the root and
    // below levels that gave theirs up. O_NOFOLLOW makes the open fail if the entry became a link
    // after it was listed. A folder that cannot be opened is passed over and the walk goes on.
    auto enter = [&](int parent, const std::string& name, std::string rel, int depth) {
        int fd = parent >= 0 ? ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                             : openDirectory(rel.empty() ? root : root + "/" + rel);
        if (fd < 0) return;
        Folder f{std::move(rel), depth, platform::UniqueFD(fd), {}, 0};
        readNames(fd, f.names);
        // The names are already read, so only the descriptor is given up. The stack holds one
        // folder per level: the root and levels 1 to 127 keep theirs, and from level 128 on the
        // visit gets -1 as the folder.
        if (stack.size() >= heldFolders) f.fd.reset();
        stack.push_back(std::move(f));
    };
    enter(-1, "", "", 0);
    while (!stack.empty()) {
        Folder& top = stack.back();
        // Popping closes the level's descriptor, and the loop then carries on with the parent at
        // its own `next`.
        if (top.next == top.names.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the visit, because entering a subfolder pushes onto the stack.
        // The push can move the levels in memory, which is why the name, depth and descriptor are
        // copied out first.
        const ListedName& entry = top.names[top.next++];
        std::string rel = top.rel.empty() ? entry.name : top.rel + "/" + entry.name;
        const std::string name = entry.name;
        const int depth = top.depth + 1, folder = top.fd.get();
        unsigned char type = entry.type;
        // An entry that has vanished stays DT_UNKNOWN. Sockets, devices and FIFOs all come out as
        // DT_FIFO, so a visit can tell only folders, links and regular files apart here.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            const int r = folder >= 0 ? ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                                      : ::lstat((root + "/" + rel).c_str(), &st);
            if (r == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
        }
        const Visit v = visit(rel, name, depth, type, folder);  // `top` and `entry` may not live past this
        if (v == Visit::stop) return;
        if (v == Visit::descend && type == DT_DIR) enter(folder, name, std::move(rel), depth);
    }
}

// The status is taken without following links, so a link to a regular file gives false. `size` is
// written only when the answer is true.
bool isRegularFile(const std::string& path, std::int64_t* size = nullptr) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size) *size = st.st_size;
    return true;
}

// The `true` marks a finding that comes from the checker's own answer; the start-up heuristic
// builds its matches with false there. `inside` is the finding's path within an app or container,
// or none.
ThreatMatch certain(const std::string& path, const ThreatAnswer& answer, std::optional<std::string> inside) {
    return ThreatMatch{path, answer.name, answer.source, true, std::move(inside)};
}

}  // namespace

// The flag is kept by reference and must outlive the search; the other arguments are held by
// value.
ThreatSearch::ThreatSearch(ThreatChecker checker, ScanContext context, ThreatScanOptions options, Shell::Runner shell,
                           const CancellationFlag& cancel, ProgressCallback progress)
    : checker_(std::move(checker)),
      context_(std::move(context)),
      options_(options),
      shell_(std::move(shell)),
      cancel_(cancel),
      progress_(std::move(progress)) {}

// The first finding for a path wins, and a later one is dropped even if its name or source
// differs. The order of the steps in run() therefore decides which is kept.
void ThreatSearch::add(ThreatMatch match) {
    if (seen_.insert(match.path).second) found_.push_back(std::move(match));
}

void ThreatSearch::send(const std::string& phase, std::optional<std::string> detail, std::int64_t itemsFound) const {
    if (progress_) progress_(ScanProgress{phase, std::move(detail), std::nullopt, itemsFound, 0});
}

// Start-up programs come first, so a bundle reported there is not checked again as an installed
// app. Cancelled leaves through this method, but what was found before it stays readable through
// found().
std::vector<ThreatMatch> ThreatSearch::run(const std::vector<VolumeInfo>& volumes) {
    send("Checking start-up programs", std::nullopt, 0);
    checkStartupPrograms();
    send("Checking apps", std::nullopt, 0);
    const bool deep = options_.depth == ThreatDepth::deep;
    for (const std::string& app : AppCatalog(context_.locations).appPaths(false)) {
        throwIfCancelled(cancel_);
        // seen_ holds reported paths only. An app that was checked without a finding is not in it
        // and is checked again if a later place contains it.
        if (seen_.count(app)) continue;
        if (auto answer = checker_.checkApp(app, deep)) add(certain(app, *answer, answer->foundInside));
    }
    for (const Place& place : places(volumes)) {
        throwIfCancelled(cancel_);
        send("Checking files", PathText::shownWithHome(place.path, context_.locations.home()), static_cast<std::int64_t>(found_.size()));
        walk(place.path, place.maxDepth, place.allFiles);
    }
    return found_;
}

// Each job is judged by its program, or by the app bundle around that program. A finding is
// reported twice, for the program and for the job's plist, so that both are offered and neither is
// left behind alone.
void ThreatSearch::checkStartupPrograms() {
    const std::vector<LaunchItem> items = LaunchItemsCatalog::load(context_.locations, {}, {}, {});
    const std::string& root = context_.locations.systemRoot();
    for (const LaunchItem& item : items) {
        if (item.label.starts_with("com.apple.")) continue;
        if (item.scope != LaunchItem::Scope::user && item.scope != LaunchItem::Scope::allUsers) continue;
        if (!item.program || !FileFacts::exists(*item.program)) continue;
        const std::string& program = *item.program;
        // The enclosing bundle, spelt as the program's path spells it: this file system tells case.
        const std::size_t cut = PathText::findIgnoringCase(program, ".app/");
        // "/Applications/Foo.app/Contents/MacOS/Foo" has ".app/" at 17, so the first 21 characters
        // are kept: "/Applications/Foo.app".
        const std::string target = cut == std::string::npos ? program : program.substr(0, cut + 4);
        // A path that ends in ".app" has no slash after it and so no cut; the second test still
        // sends it to the app check. Start-up apps are checked deep whatever the scan's depth.
        const bool isApp = cut != std::string::npos || target.ends_with(".app");
        std::optional<ThreatAnswer> answer = isApp ? checker_.checkApp(target, true) : checker_.checkFile(target, true);
        if (answer) {
            // When two jobs share one program, the second adds only its own plist, as add() drops
            // the repeated program path.
            add(certain(target, *answer, std::nullopt));
            add(certain(item.plistPath, *answer, std::nullopt));
            continue;
        }
        // Reached only when the checker found nothing. The place is tested first, so signatures
        // are read just for programs in unusual places, and a program with a developer team is not
        // reported. The match is a suspicion, hence the false.
        if (isUnusualPlace(program, root) && !checker_.signing(program).teamID) {
            const std::string name = suspiciousPrefix + lastPathComponent(program);
            add(ThreatMatch{program, name, suspiciousSource, false, std::nullopt});
            add(ThreatMatch{item.plistPath, name, suspiciousSource, false, std::nullopt});
        }
    }
}

// Builds the table that run() walks from top to bottom. Each row gives a folder, the deepest level
// looked at, and whether the checker is asked about all files.
std::vector<ThreatSearch::Place> ThreatSearch::places(const std::vector<VolumeInfo>& volumes) const {
    const Locations& l = context_.locations;
    std::vector<Place> out = {
        {l.home("Downloads"), 4, true},   {l.home("Desktop"), 3, true},         {l.system("Users/Shared"), 3, true},
        {l.system("private/tmp"), 2, true}, {l.system("private/var/tmp"), 2, true},
    };
    if (options_.depth != ThreatDepth::quick) {
        out.push_back({l.home("Documents"), 4, true});
        out.push_back({l.home("Library/Application Support"), 4, false});
        out.push_back({l.system("Library/Application Support"), 3, false});
    }
    // This walk covers Downloads, Desktop and Documents a second time, now without allFiles and
    // far deeper. Findings already made there are dropped by add().
    if (options_.depth == ThreatDepth::deep) out.push_back({l.home(), 64, false});
    // Listed as a place of its own because the walk of the home folder skips "Containers" and
    // would not get here.
    if (options_.mailAttachments && context_.hasFullDiskAccess)
        out.push_back({l.home("Library/Containers/com.apple.mail/Data/Library/Mail Downloads"), 4, true});
    // The removable-drive option is not consulted here, so the caller decides through `volumes`
    // whether drives are covered.
    for (const VolumeInfo& v : volumes)
        if (!v.isRoot && !v.isInternal && (v.isRemovable || v.isEjectable)) out.push_back({v.path, 4, true});
    return out;
}

// Cancelled thrown from the visit unwinds through walkTree, whose stack closes the folders it
// holds open.
void ThreatSearch::walk(const std::string& path, int maxDepth, bool allFiles) {
    if (!FileFacts::isDirectory(path)) return;
    walkTree(path, [&](const std::string& rel, const std::string& name, int depth, unsigned char type, int folder) {
        throwIfCancelled(cancel_);
        if (type == DT_LNK) return Visit::skip;
        const std::string full = path + "/" + rel;
        if (type == DT_DIR) {
            // Entries directly in the place have depth 1. With a maxDepth of 4, a folder at depth
            // 3 is opened and its files at depth 4 are checked, while a folder at depth 4 stays
            // closed, an app bundle included.
            if (depth >= maxDepth || isNeverWalked(name)) return Visit::skip;
            if (endsWithIgnoringCase(name, ".app")) {
                // A bundle is judged as one unit, so its contents are not walked as loose files.
                checkApp(full);
                return Visit::skip;
            }
            return Visit::descend;
        }
        // The count runs on across places and leaves out folders and links, so messages come at
        // files 500, 1,000 and so on of the whole scan.
        if (++looked_ % progressEvery == 0) send("Checking files", name, static_cast<std::int64_t>(found_.size()));
        // With its option off, a zip or disk image falls through to the plain file check at the
        // end. That check goes through the folder's descriptor while one is held, and by path
        // otherwise.
        if (options_.archives && endsWithIgnoringCase(name, ".zip")) {
            if (auto match = checkArchive(full, checker_, shell_)) add(std::move(*match));
        } else if (options_.diskImages && endsWithIgnoringCase(name, ".dmg")) {
            if (auto match = checkDiskImage(full, checker_, shell_)) add(std::move(*match));
        } else if (auto answer = folder >= 0 ? checker_.checkFileAt(folder, name, full, allFiles)
                                             : checker_.checkFile(full, allFiles)) {
            add(certain(full, *answer, std::nullopt));
        }
        return Visit::skip;
    });
}

void ThreatSearch::checkApp(const std::string& path) {
    if (seen_.count(path)) return;
    if (auto answer = checker_.checkApp(path, options_.depth == ThreatDepth::deep))
        add(certain(path, *answer, answer->foundInside));
}

std::string ThreatSearch::temporaryFolder() {
    // Resolved, so that the removal, which follows no link on the way, can reach what was made there.
    const char* tmp = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp.
    return Paths::canonical(tmp && *tmp == '/' ? tmp : "/tmp");
}

std::optional<ThreatMatch> ThreatSearch::checkArchive(const std::string& archive, const ThreatChecker& checker,
                                                      const Shell::Runner& shell) {
    // Comes before the size test, so an archive too large to unpack still has its own digest
    // compared, and a known one is never unpacked.
    if (auto answer = checker.checkFile(archive, true)) return certain(archive, *answer, std::nullopt);
    // Only a regular file is unpacked: a FIFO under the name would hold the tool until its time-out.
    std::int64_t size = 0;
    // The limit is inclusive: an archive of exactly 200,000,000 bytes is still unpacked.
    if (!isRegularFile(archive, &size) || size > largestArchive) return std::nullopt;
    // The random name keeps checks that run at the same time out of each other's folders.
    const std::string folder = Paths::appending(temporaryFolder(), "kiv-check-" + randomUUIDText());
    // A failed unpacking can leave part of the contents behind, so the folder is removed here too.
    // The caller cannot tell this outcome from an archive without findings.
    if (shell("/usr/bin/ditto", {"-x", "-k", archive, folder}).status != 0) {
        removeQuietly(folder);
        return std::nullopt;
    }
    std::optional<ThreatMatch> match = checkUnpacked(folder, archive, checker);
    removeQuietly(folder);
    return match;
}

std::optional<ThreatMatch> ThreatSearch::checkDiskImage(const std::string& image, const ThreatChecker& checker,
                                                        const Shell::Runner& shell) {
    if (!isRegularFile(image)) return std::nullopt;
    const std::string folder = Paths::appending(temporaryFolder(), "kiv-image-" + randomUUIDText());
    // The property list printed because of -plist is the only source of the mount points that are
    // checked and detached below.
    const Shell::Output attached = shell("/usr/bin/hdiutil", {"attach", "-readonly", "-nobrowse", "-noautoopen",
                                                              "-noverify", "-mountrandom", folder, "-plist", image});
    if (attached.status != 0) {
        removeQuietly(folder);
        return std::nullopt;
    }
    const std::optional<platform::PropertyList> plist = platform::parsePropertyList(attached.text);
    const platform::PropertyList* entities = plist && plist->dictionary() ? plist->find("system-entities") : nullptr;
    const platform::PropertyList::Array* list = entities ? entities->array() : nullptr;
    if (!list || !std::all_of(list->begin(), list->end(), [](const auto& e) { return e.dictionary() != nullptr; })) {
        removeQuietly(folder);
        return std::nullopt;
    }
    std::vector<std::string> mountPoints;
    // Entities without a mount point, such as a partition map, hold no files to look at and are
    // left out.
    for (const platform::PropertyList& entity : *list)
        if (const std::string* mountPoint = entity.text("mount-point")) mountPoints.push_back(*mountPoint);
    std::optional<ThreatMatch> match;
    for (const std::string& mountPoint : mountPoints)
        if ((match = checkUnpacked(mountPoint, image, checker))) break;
    // Detaching comes before the removal, which does not cross a mount and so could not clear a
    // folder with volumes still mounted in it. Volumes left unchecked after a finding are detached
    // as well.
    detach(mountPoints, shell);
    removeQuietly(folder);
    return match;
}

// The match carries the container's path, since the unpacked copy is about to disappear, and `rel`
// tells where inside it the finding was. Each call counts its own entries, so every volume of a
// disk image gets the full limit.
std::optional<ThreatMatch> ThreatSearch::checkUnpacked(const std::string& root, const std::string& container,
                                                       const ThreatChecker& checker) {
    std::optional<ThreatMatch> match;
    int looked = 0;
    walkTree(root, [&](const std::string& rel, const std::string&, int, unsigned char type, int) {
        // Folders and links count too. Entry 5,000 is still checked and entry 5,001 ends the walk.
        if (++looked > containerEntryLimit) return Visit::stop;
        const std::string full = root + "/" + rel;
        std::optional<ThreatAnswer> answer;
        // Bundles are checked deep and, when nothing is found, not entered. For other entries
        // descend is harmless, as walkTree opens only folders.
        if (type == DT_DIR && endsWithIgnoringCase(rel, ".app")) {
            if ((answer = checker.checkApp(full, true))) match = certain(container, *answer, rel);
            return match ? Visit::stop : Visit::skip;
        }
        if ((answer = checker.checkFile(full, true))) match = certain(container, *answer, rel);
        return match ? Visit::stop : Visit::descend;
    });
    return match;
}

// In "/Users/a/.x/run" the component ".x" is followed by a slash and gives true. In
// "/Users/a/.run" the dotted name comes last, so the loop ends without judging it.
bool ThreatSearch::isUnusualPlace(const std::string& path, const std::string& systemRoot) {
    for (std::size_t at = 0;;) {
        const std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) break;  // the last component may be hidden
        if (slash > at && path[at] == '.') return true;
        at = slash + 1;
    }
    // The added slash keeps "/tmpfiles/run" from counting as below "/tmp".
    for (const char* place : {"tmp", "private/tmp", "private/var/tmp", "var/tmp", "Users/Shared"})
        if (path.starts_with(Paths::appending(systemRoot, place) + "/")) return true;
    return false;
}

// -force detaches a volume even while files on it are open. The tool's result is ignored, so one
// failure does not keep the other volumes from being tried.
void ThreatSearch::detach(const std::vector<std::string>& mountPoints, const Shell::Runner& shell) {
    for (const std::string& mountPoint : mountPoints) shell("/usr/bin/hdiutil", {"detach", mountPoint, "-force"});
}

// Splits the path into a parent to open and a name to remove below it: "/tmp/a" gives "/tmp" and
// "a", and "/a" gives "/" and "a". A path with no name after its last slash, such as "/", is left
// alone.
void ThreatSearch::removeQuietly(const std::string& path) {
    const std::string standardized = Paths::standardized(path);
    const std::size_t slash = standardized.rfind('/');
    if (slash == std::string::npos || slash + 1 == standardized.size()) return;
    SafeFileSystem::OpenResult parent = SafeFileSystem::openFolder(slash == 0 ? "/" : standardized.substr(0, slash));
    if (!parent.ok()) return;
    SafeFileSystem::RemovalTally ignored;
    SafeFileSystem::removeTree(parent.fd.get(), standardized.substr(slash + 1), ignored);
}

}  // namespace kiv
