/*
 * Finds the cloud drives under the home folder, measures them, lists their large files, and frees
 * space by dropping local copies or moving files to the Trash. walkDrive picks one of two walks:
 * usage() needs totals only and may share the folders among threads, while scan() needs single
 * entries and takes the one-thread walk. Both rely on passedOver, isSubfolder and countEntry, so
 * they count by the same rules. A scan writes the drive's path into each item as its anchor, and
 * unsync() and remove() accept an item only while that anchor is still among the drives found.
 */
#include "CloudEngine/CloudEngine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Bytes.h"
#include "CleanerCore/Cancelled.h"
#include "CleanerCore/History.h"
#include "FileSystemKit/BulkReader.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "FileSystemKit/Walker.h"
#include "PlatformKit/Descriptors.h"

namespace kiv {

namespace cloudservice {

namespace {
// Both lookups below read this one table, so a service and its text stay in step. A service
// without a row would be written as "other".
constexpr std::array<std::pair<CloudDrive::Service, const char*>, 6> rawValues = {{
    {CloudDrive::Service::iCloud, "iCloud"},
    {CloudDrive::Service::googleDrive, "googleDrive"},
    {CloudDrive::Service::oneDrive, "oneDrive"},
    {CloudDrive::Service::dropbox, "dropbox"},
    {CloudDrive::Service::box, "box"},
    {CloudDrive::Service::other, "other"},
}};
}  // namespace

const char* rawValue(CloudDrive::Service service) {
    for (auto& [s, raw] : rawValues)
        if (s == service) return raw;
    return "other";
}

// Unknown text gives none rather than the service `other`, which has a text of its own. Case
// counts in the comparison.
std::optional<CloudDrive::Service> fromRawValue(const std::string& raw) {
    for (auto& [s, r] : rawValues)
        if (raw == r) return s;
    return std::nullopt;
}

}  // namespace cloudservice

namespace {

// Folders that are one document, measured whole and never walked into.
constexpr std::array<const char*, 19> packageExtensions = {
    "app",  "pages",        "numbers",   "key",       "rtfd",        "bundle",        "photoslibrary",
    "fcpbundle", "logicx",  "band",      "sparsebundle", "framework", "xcarchive",  "imovielibrary",
    "tvlibrary", "musiclibrary", "scriv", "graffle",  "sketch"};

std::string asciiLowercased(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Only what follows the last dot counts, without regard to ASCII case: "Budget.Numbers" matches,
// "Notes.app.zip" does not, and ".app" is a hidden name without an extension.
bool isPackageName(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    auto extension = asciiLowercased(std::string(name.substr(dot + 1)));
    return std::find(packageExtensions.begin(), packageExtensions.end(), extension) != packageExtensions.end();
}

// Every name of a folder, hidden ones included; none when it cannot be listed.
std::optional<std::vector<std::string>> listNames(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return std::nullopt;
    std::vector<std::string> names;
    while (auto* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        // Left out so that an empty folder gives an empty list, which drives() tests for.
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
    return names;
}

std::optional<Date> secondsToDate(std::int64_t seconds) {
    // Zero or less is taken as no known time.
    if (seconds <= 0) return std::nullopt;
    return dateFromSeconds(static_cast<double>(seconds));
}

// Strictly below the anchor: the anchor itself does not count, and the added slash keeps
// "/home/u/Dropbox2/a" from passing as inside "/home/u/Dropbox".
bool isInside(const std::string& path, const std::string& anchor) {
    std::string prefix = anchor;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

void report(const ProgressCallback& progress, std::string phase, std::optional<std::string> detail,
            std::optional<double> fraction) {
    // An empty callback is allowed and drops the report.
    if (progress) progress(ScanProgress{std::move(phase), std::move(detail), fraction, 0, 0});
}

const std::string iCloudDocuments = "com~apple~CloudDocs";

}  // namespace

// The gate is built from locations_ and from platform.trash before platform is moved from. Members
// are initialised in the order the class declares them, so locations_ has to be declared before
// gate_, and gate_ before platform_. The three folders named here are the ones drives() looks in.
CloudEngine::CloudEngine(Locations locations, std::vector<std::string> ownPaths,
                         std::shared_ptr<OwnTrashMoves> trashMoves, bool dryRun, Shell::Runner shell,
                         platform::Evict evict, Platform platform)
    : locations_(std::move(locations)),
      gate_(ProtectedPaths(locations_, std::move(ownPaths),
                           {locations_.home("Library/Mobile Documents"), locations_.home("Library/CloudStorage"),
                            locations_.home("Dropbox")}),
            dryRun, std::move(trashMoves), platform.trash),
      shell_(std::move(shell)),
      evict_(std::move(evict)),
      platform_(std::move(platform)) {
    // Whatever the caller left empty is filled in here, so the rest of the class uses these
    // members without testing them.
    if (!platform_.metadata) platform_.metadata = std::make_shared<platform::LinuxFileMetadataSource>();
    if (!platform_.displayNames) platform_.displayNames = std::make_shared<platform::LinuxDisplayNames>();
    if (!platform_.sleep)
        platform_.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
}

CloudDrive CloudEngine::driveForStorageFolder(const std::string& name, const std::string& path) {
    // At most two pieces: hyphens that would end an empty piece are passed over, the first hyphen
    // after a non-empty piece splits, and the rest stays whole.
    std::size_t start = name.find_first_not_of('-');
    // "OneDrive-Work-Team" gives "OneDrive" and "Work-Team"; "-Box" and "Box-" both give "Box" and
    // no second piece; a name of hyphens alone gives neither.
    std::optional<std::string> first, second;
    if (start != std::string::npos) {
        std::size_t hyphen = name.find('-', start);
        first = name.substr(start, hyphen == std::string::npos ? std::string::npos : hyphen - start);
        if (hyphen != std::string::npos && hyphen + 1 < name.size()) second = name.substr(hyphen + 1);
    }
    // Starts as an unknown service under its own first piece, or the whole name when there is
    // none; the branches below replace service and name for the known ones, and the account stays
    // as it was split off.
    CloudDrive drive{CloudDrive::Service::other, first ? *first : name, second, path};
    auto word = first ? asciiLowercased(*first) : std::string();
    if (word == "googledrive") {
        drive.service = CloudDrive::Service::googleDrive;
        drive.name = "Google Drive";
    } else if (word == "onedrive") {
        drive.service = CloudDrive::Service::oneDrive;
        drive.name = "OneDrive";
    } else if (word == "dropbox") {
        drive.service = CloudDrive::Service::dropbox;
        drive.name = "Dropbox";
    } else if (word == "box") {
        drive.service = CloudDrive::Service::box;
        drive.name = "Box";
    }
    return drive;
}

std::vector<CloudDrive> CloudEngine::drives() const {
    std::vector<CloudDrive> found;
    const std::string mobile = locations_.home("Library/Mobile Documents");
    // Either sign is enough: the documents folder, or any name at all in the parent. When the
    // parent cannot be listed only the first one decides. The drive's path is the parent, so the
    // folders of single apps are measured along with the documents.
    auto mobileNames = listNames(mobile);
    if (FileFacts::exists(mobile + "/" + iCloudDocuments) || (mobileNames && !mobileNames->empty()))
        found.push_back({CloudDrive::Service::iCloud, "iCloud Drive", std::nullopt, mobile});

    const std::string storage = locations_.home("Library/CloudStorage");
    auto names = listNames(storage).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());  // bytes in order are code points in order for UTF-8
    for (const auto& name : names) {
        if (name.empty() || name[0] == '.') continue;
        std::string path = storage + "/" + name;
        // A link is left out even when it leads to a folder, because the files behind it are
        // stored elsewhere.
        if (FileFacts::isDirectory(path) && !FileFacts::isSymlink(path)) found.push_back(driveForStorageFolder(name, path));
    }

    const std::string dropbox = locations_.home("Dropbox");
    // The folder in the home directory is taken only when no Dropbox was found above, so the two
    // places do not give two drives for one service.
    bool haveDropbox = std::any_of(found.begin(), found.end(),
                                   [](const CloudDrive& d) { return d.service == CloudDrive::Service::dropbox; });
    if (!haveDropbox && FileFacts::isDirectory(dropbox) && !FileFacts::isSymlink(dropbox))
        found.push_back({CloudDrive::Service::dropbox, "Dropbox", std::nullopt, dropbox});
    return found;
}

std::string CloudEngine::folderName(const CloudDrive& drive, const std::string& parent, const std::string& path) const {
    std::string last = lastPathComponent(path);
    // Folders directly under the iCloud path carry technical names, so the display name is asked
    // for; deeper folders and other services show their own last component.
    if (drive.service == CloudDrive::Service::iCloud && parent == drive.path)
        return last == iCloudDocuments ? "iCloud Drive" : platform_.displayNames->displayName(path);
    return last;
}

namespace {

// One folder of the drive walk in progress: its listing, how far the walk has come through it,
// and what it has counted so far.
struct WalkFrame {
    platform::UniqueFD fd;  // closed once the frame leaves the window of open folders
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<RawEntry> listed;
    // Index of the next entry to handle; once it equals the size of the listing, the folder is
    // finished.
    std::size_t next = 0;
    std::size_t pathLength = 0;  // of the walk's path when it stands at this folder
    int depth = 0;
    // Totals and listed children so far, moved to the parent when the folder is finished.
    CloudFolder folder;
};

// The folders still open above the current one, at most; a deeper walk finds a closed folder
// again through ".." of its child, checked against the device and inode it had.
constexpr std::size_t maximumOpenFolders = 64;

// Hidden names, the Finder's custom-icon file and links are neither counted nor entered.
bool passedOver(const RawEntry& e) {
    return e.name.empty() || e.name[0] == '.' || e.name == "Icon\r" || e.type == EntryType::symlink;
}

// A folder with a package extension is not one of these: the walks pass it to countEntry, which
// counts it as a single file.
bool isSubfolder(const RawEntry& e) { return e.type == EntryType::directory && !isPackageName(e.name); }

// What one file, or one package measured whole, adds to its folder.
struct Counted {
    // Length of the content, whether or not it is stored here.
    std::int64_t full = 0;
    // Space taken on this disk, 0 for a cloud-only file.
    std::int64_t local = 0;
    bool cloudOnly = false;
    std::optional<Date> modified;
    std::optional<FileIdentity> identity;
};

// `child` is set to the entry's path where it is needed: a package, a file that may be
// cloud-only, and one large enough to be listed; otherwise it is left empty.
Counted countEntry(const RawEntry& e, const std::string& folder, const platform::FileMetadataSource& metadata,
                   std::string& child) {
    const bool isFolder = e.type == EntryType::directory;
    // A cloud-only file keeps its length but has no blocks here, so only a file with fewer
    // blocks than its length is worth asking about.
    const bool mayBeCloudOnly = !isFolder && (e.isDataless() || e.allocatedSize < e.logicalSize);
    child.clear();
    // Most small files need no path, so none is built for them. The two size tests must let
    // through at least what walk() puts on its entry list, or an entry would be listed with an
    // empty path.
    if (isFolder || mayBeCloudOnly || e.logicalSize >= CloudEngine::largeMinimum ||
        e.allocatedSize >= CloudEngine::syncedMinimum) {
        child.reserve(folder.size() + 1 + e.name.size());
        child += folder;
        child += '/';
        child += e.name;
    }
    Counted c;
    if (isFolder) {
        auto m = DirectorySizer::measure(child, true, nullptr, metadata);
        c.full = m.logical;
        c.local = m.allocated;
        // An empty package has 0 files and 0 cloud-only files; without the first test it would
        // count as cloud-only.
        c.cloudOnly = m.files >= 1 && m.cloudOnlyFiles == m.files;
        c.modified = secondsToDate(m.newestModification);
        c.identity = FileFacts::identity(child);
    } else {
        c.full = e.logicalSize;
        // Missing blocks alone prove nothing, as a sparse file has fewer blocks than its length
        // too, so the metadata decides. It is asked only for such files, which spares a lookup for
        // those that are fully here.
        c.cloudOnly = e.isDataless() || (mayBeCloudOnly && metadata.isDataless(child));
        c.local = c.cloudOnly ? 0 : e.allocatedSize;
        c.modified = dateFromSeconds(static_cast<double>(e.modified));
        // Device and file number come with the listing, so no further call for the file is needed.
        c.identity = FileIdentity{e.device, e.fileID, std::nullopt};
    }
    return c;
}

// A folder's listed sub-folders: largest first, the listing's order among equals, the first 40.
void keepLargestChildren(CloudFolder& folder) {
    // Needs final totals, so it runs only when the folder's sub-folders have been added up.
    // Cutting the list leaves the folder's own totals as they are.
    std::stable_sort(folder.children.begin(), folder.children.end(),
                     [](const CloudFolder& a, const CloudFolder& b) { return a.cloudBytes > b.cloudBytes; });
    if (folder.children.size() > CloudEngine::maximumChildren) folder.children.resize(CloudEngine::maximumChildren);
}

// The usage walk on the parallel walker: every folder read is one node, numbered as its parent
// hands it out, so a child always comes after its parent; the totals and the tree are put
// together from the nodes once the walk is over, as the one-folder-at-a-time walk would.
class UsageVisitor final : public WalkVisitor {
public:
    struct Node {
        std::int64_t cloudBytes = 0;  // its own files and packages
        std::int64_t localBytes = 0;
        std::int64_t files = 0;
        std::vector<std::int64_t> children;  // the sub-folders handed to the walk, in listing order
        std::string path;                    // for the two levels the tree lists
        int depth = 0;
        // The folder could not be listed.
        bool failed = false;
    };

    UsageVisitor(const platform::FileMetadataSource& metadata, const CancellationFlag& outer, CancellationFlag& inner,
                 std::string rootPath)
        : metadata_(metadata), outer_(outer), inner_(inner) {
        // The root is node 0, the number walkInParallel gives the walker for the starting folder.
        // From then on a node's number is its index in nodes_.
        nodes_.push_back(Node{0, 0, 0, {}, std::move(rootPath), 0, false});
    }

    WalkAnswer visit(const DirectoryListing& listing) override {
        // A folder reached after the flag was set adds nothing, and the walk stops soon.
        if (outer_.isCancelled()) {
            // The walker watches only the inner flag, so the caller's cancel is passed on here.
            inner_.cancel();
            return {};
        }
        int depth;
        {
            // Held just long enough to read the node. Counting below may measure whole packages,
            // and doing that under the lock would make the other threads wait.
            std::lock_guard g(lock_);
            const Node& node = nodes_[static_cast<std::size_t>(listing.context)];
            if (node.failed) return {};
            depth = node.depth;
        }
        // Counts are gathered in locals without the lock and written to the shared node in one go.
        Node own;
        std::int64_t cloudOnly = 0;
        std::string child;
        auto add = [&](const RawEntry& e) {
            const Counted c = countEntry(e, listing.path, metadata_, child);
            own.cloudBytes += c.full;
            own.localBytes += c.local;
            own.files += 1;
            if (c.cloudOnly) ++cloudOnly;
        };
        for (const RawEntry& e : listing.files)
            if (!passedOver(e)) add(e);
        // Indexes into the listing's folders; their node numbers are given out later, under the
        // lock.
        std::vector<std::size_t> entered;
        for (std::size_t i = 0; i < listing.directories.size(); ++i) {
            const RawEntry& d = listing.directories[i];
            if (passedOver(d)) continue;
            if (isSubfolder(d))
                entered.push_back(i);
            else
                add(d);
        }
        // One place for each listed folder. Only those entered below get a number; hidden folders,
        // links and packages keep the initial value.
        WalkAnswer answer(listing.directories.size());
        std::lock_guard g(lock_);
        Node& node = nodes_[static_cast<std::size_t>(listing.context)];  // a deque's elements stay put
        node.cloudBytes = own.cloudBytes;
        node.localBytes = own.localBytes;
        node.files = own.files;
        cloudOnlyFiles_ += cloudOnly;
        for (std::size_t i : entered) {
            // The number is the place the node is about to take, so it must be read and the node
            // added under the same lock.
            const auto id = static_cast<std::int64_t>(nodes_.size());
            Node sub;
            sub.depth = depth + 1;
            // The tree shows two levels, so deeper nodes go without a path, which saves memory on
            // drives with many folders.
            if (sub.depth <= 2) sub.path = joinPath(listing.path, listing.directories[i].name);
            nodes_.push_back(std::move(sub));
            node.children.push_back(id);
            answer[i] = id;
        }
        return answer;
    }

    void unreadable(const std::string&, std::int64_t context, std::int32_t) override {
        // After a cancel the folder is not counted as unlisted.
        if (outer_.isCancelled()) return;
        std::lock_guard g(lock_);
        nodes_[static_cast<std::size_t>(context)].failed = true;
        ++unlistedFolders_;
    }

    // Read once the walk has returned.
    std::deque<Node>& nodes() { return nodes_; }
    std::int64_t cloudOnlyFiles() const { return cloudOnlyFiles_; }
    std::int64_t unlistedFolders() const { return unlistedFolders_; }

private:
    const platform::FileMetadataSource& metadata_;
    const CancellationFlag& outer_;
    CancellationFlag& inner_;
    std::mutex lock_;
    std::deque<Node> nodes_;
    std::int64_t cloudOnlyFiles_ = 0;
    std::int64_t unlistedFolders_ = 0;
};

}  // namespace

void CloudEngine::walk(BulkReader& reader, const CloudDrive& drive, CloudFolder& root, CloudUsage& usage,
                       std::vector<Entry>* entries, const CancellationFlag& cancel) const {
    // Depth first with an explicit stack, so no depth of folders can exhaust the thread's stack or
    // the process's descriptors: one path string grows and shrinks with the walk, and only the
    // records of folders the tree keeps (two levels) carry their path and name.
    std::string path = drive.path;
    std::vector<WalkFrame> stack;
    // Number of frames with a valid descriptor. These are the topmost frames of the stack without
    // a gap, which the closing step in enter relies on.
    std::size_t openFolders = 0;

    // Opens and lists a folder from its parent's descriptor, refusing a link, so a folder swapped
    // for a link while the walk runs is not followed. False when it cannot be listed.
    auto enter = [&](int parentFD, const char* name, int depth, CloudFolder folder) {
        // The folder is handed back when it could not be opened or listed, so the caller can still
        // put it in its place; an empty result means it is now on top of the stack.
        WalkFrame frame;
        // A parent whose descriptor is gone comes in as -1 and fails without a call. AT_FDCWD is
        // negative as well, hence its own test.
        frame.fd.reset(parentFD == AT_FDCWD || parentFD >= 0
                           ? ::openat(parentFD, name, O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC)
                           : -1);
        struct stat st {};
        if (!frame.fd.valid() || ::fstat(frame.fd.get(), &st) != 0 ||
            reader.read(frame.fd.get(), [&](RawEntry& e) { frame.listed.push_back(std::move(e)); }) != 0)
            return std::optional<CloudFolder>(std::move(folder));
        frame.device = st.st_dev;
        frame.inode = st.st_ino;
        // The caller has already added this folder's name to the path, so this is the length to
        // cut back to when the walk returns here.
        frame.pathLength = path.size();
        frame.depth = depth;
        frame.folder = std::move(folder);
        // This can move the other frames in memory, so a reference to a frame taken before the
        // call must not be used after it.
        stack.push_back(std::move(frame));
        if (++openFolders > maximumOpenFolders) {
            // Closes the lowest folder still open: with 65 frames, all open, that is index 0, and
            // with 66 frames and 65 open, index 1.
            stack[stack.size() - openFolders].fd.reset();
            --openFolders;
        }
        return std::optional<CloudFolder>();
    };
    // A finished sub-folder's totals go to its parent, and the top two levels keep their folders.
    auto addToParent = [](WalkFrame& parent, CloudFolder sub) {
        parent.folder.cloudBytes += sub.cloudBytes;
        parent.folder.localBytes += sub.localBytes;
        parent.folder.files += sub.files;
        // The root (depth 0) and its direct sub-folders (depth 1) keep children, which makes two
        // listed levels. A folder with no bytes is left out of the list, though its file count has
        // been added above.
        if (parent.depth < 2 && sub.cloudBytes > 0) {
            if (parent.depth == 1) sub.children.clear();
            parent.folder.children.push_back(std::move(sub));
        }
    };

    if (cancel.isCancelled()) return;
    // The root moves onto the stack for the length of the walk. It comes back here when it cannot
    // be listed, otherwise when the last frame is taken off.
    if (auto unlisted = enter(AT_FDCWD, drive.path.c_str(), 0, std::move(root))) {
        root = std::move(*unlisted);
        ++usage.unlistedFolders;
        return;
    }

    while (!stack.empty()) {
        WalkFrame& frame = stack.back();
        if (frame.next == frame.listed.size()) {
            // All sub-folders have added their totals by now, so the order is final.
            keepLargestChildren(frame.folder);
            CloudFolder done = std::move(frame.folder);
            if (stack.size() >= 2) {
                WalkFrame& parent = stack[stack.size() - 2];
                // The parent's descriptor was closed when the stack grew past the limit. The way
                // back leads through this folder's own descriptor, so it has to happen before the
                // frame is removed.
                if (!parent.fd.valid() && frame.fd.valid()) {
                    platform::UniqueFD up(::openat(frame.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    struct stat st {};
                    // Moved since it was listed: its remaining sub-folders count as unlisted.
                    if (up.valid() && ::fstat(up.get(), &st) == 0 && st.st_dev == parent.device &&
                        st.st_ino == parent.inode) {
                        parent.fd = std::move(up);
                        ++openFolders;
                    }
                }
            }
            // Counted down before the frame goes, since removing it closes the descriptor and ends
            // the reference.
            if (frame.fd.valid()) --openFolders;
            stack.pop_back();
            if (stack.empty()) {
                root = std::move(done);
                break;
            }
            // Back to the parent's path, as the next entry is appended to it.
            path.resize(stack.back().pathLength);
            addToParent(stack.back(), std::move(done));
            continue;
        }

        // Moved on before the entry is handled, so the walk continues with the following one when
        // it comes back from a sub-folder.
        RawEntry& e = frame.listed[frame.next++];
        if (passedOver(e)) continue;

        if (isSubfolder(e)) {
            const int depth = frame.depth + 1;
            const std::size_t parentLength = path.size();
            path += '/';
            path += e.name;
            CloudFolder sub;
            // Deeper folders are not shown, so their path and display name are not looked up.
            if (depth <= 2) {
                sub.path = path;
                sub.name = folderName(drive, path.substr(0, parentLength), path);
            }
            // A folder entered after the flag was set adds nothing.
            std::optional<CloudFolder> unlisted;
            // A cancel stops the descent: the folder is handed back empty and is not counted as
            // unlisted. Files in folders already listed are still added while the stack unwinds.
            if (cancel.isCancelled()) {
                unlisted = std::move(sub);
            } else {
                const int parentFD = frame.fd.valid() ? frame.fd.get() : -1;
                unlisted = enter(parentFD, e.name.c_str(), depth, std::move(sub));
                if (unlisted) ++usage.unlistedFolders;
            }
            if (unlisted) {
                path.resize(parentLength);
                // Nothing was pushed in this case, so the top of the stack is still the parent.
                addToParent(stack.back(), std::move(*unlisted));
            }
            continue;
        }

        std::string child;
        auto [full, local, cloudOnly, modified, identity] = countEntry(e, path, *platform_.metadata, child);
        frame.folder.cloudBytes += full;
        frame.folder.localBytes += local;
        frame.folder.files += 1;
        // The drive's totals grow with each file, while the root folder's own are complete only
        // once its sub-folders have been folded into it.
        usage.cloudBytes += full;
        usage.localBytes += local;
        usage.files += 1;
        if (cloudOnly) usage.cloudOnlyFiles += 1;
        if (entries && (local >= syncedMinimum || full >= largeMinimum))
            entries->push_back({std::move(child), full, local, cloudOnly, modified, identity});
    }
}

void CloudEngine::walkDrive(const CloudDrive& drive, CloudUsage& usage, std::vector<Entry>* entries,
                            const CancellationFlag& cancel) const {
    // Only the drive and the root are set anew. The one-thread walk adds to the counts it finds in
    // `usage`, so callers pass a fresh record.
    usage.drive = drive;
    usage.root = CloudFolder{drive.path, drive.name, 0, 0, 0, {}};
    // Without entries the order of the walk shows nowhere, so the folders are shared among threads.
    if (!entries && platform_.usageThreads != 1) return walkInParallel(drive, usage, cancel);
    BulkReader reader;  // its buffer serves every folder: a folder is read whole before the walk goes down
    walk(reader, drive, usage.root, usage, entries, cancel);
}

void CloudEngine::walkInParallel(const CloudDrive& drive, CloudUsage& usage, const CancellationFlag& cancel) const {
    if (cancel.isCancelled()) return;
    // A setting above 1 is used as it is; otherwise the number of processors decides, held between
    // 2 and 8, so 1 processor gives 2 threads and 16 give 8.
    const int threads = platform_.usageThreads > 1 ? platform_.usageThreads : std::clamp(activeProcessors(), 2, 8);
    // The caller's flag is const and cannot be set from here, so the walker gets one of its own,
    // which the visitor sets once it sees the caller's cancel.
    CancellationFlag stop;
    UsageVisitor visitor(*platform_.metadata, cancel, stop, drive.path);
    // Links inside the drive are never followed, and a mounted folder is walked as any other.
    FileWalker::walk({{drive.path, 0}}, WalkOptions(threads, false, true, {}), visitor,
                     stop);
    std::deque<UsageVisitor::Node>& nodes = visitor.nodes();
    usage.cloudOnlyFiles = visitor.cloudOnlyFiles();
    usage.unlistedFolders = visitor.unlistedFolders();
    // When the drive itself cannot be listed, the totals stay at zero and only the count of
    // unlisted folders tells why.
    if (nodes.front().failed) return;

    // Children come after their parents, so going backwards every total is complete when needed.
    std::vector<std::array<std::int64_t, 3>> totals(nodes.size());
    // The test compares before it decrements, so the unsigned index runs from the last node down
    // to 0 and stops. If node 0 has children 1 and 2, and 2 has child 3, then 3 is summed before
    // 2, and both before 0.
    for (std::size_t id = nodes.size(); id-- > 0;) {
        const UsageVisitor::Node& n = nodes[id];
        auto& t = totals[id];
        t = {n.cloudBytes, n.localBytes, n.files};
        for (std::int64_t c : n.children) {
            const auto& ct = totals[static_cast<std::size_t>(c)];
            t[0] += ct[0];
            t[1] += ct[1];
            t[2] += ct[2];
        }
    }
    // Makes the folder without children; the loops below add them for the first level.
    auto folderOf = [&](std::size_t id, const std::string& parentPath) {
        const auto& t = totals[id];
        return CloudFolder{nodes[id].path, folderName(drive, parentPath, nodes[id].path), t[0], t[1], t[2], {}};
    };
    CloudFolder& root = usage.root;
    root.cloudBytes = totals[0][0];
    root.localBytes = totals[0][1];
    root.files = totals[0][2];
    for (std::int64_t first : nodes.front().children) {
        const auto a = static_cast<std::size_t>(first);
        // Folders without bytes are left out, as addToParent does in the other walk.
        if (totals[a][0] <= 0) continue;
        CloudFolder level1 = folderOf(a, drive.path);
        for (std::int64_t second : nodes[a].children) {
            const auto b = static_cast<std::size_t>(second);
            if (totals[b][0] > 0) level1.children.push_back(folderOf(b, nodes[a].path));
        }
        // Children were added in listing order and the sort is stable, so folders of equal size
        // come out in that order.
        keepLargestChildren(level1);
        root.children.push_back(std::move(level1));
    }
    keepLargestChildren(root);
    // Taken from the root, so the drive's figures and its tree agree.
    usage.cloudBytes = root.cloudBytes;
    usage.localBytes = root.localBytes;
    usage.files = root.files;
}

std::vector<CloudUsage> CloudEngine::usage(const ProgressCallback& progress, const CancellationFlag& cancel) const {
    auto found = drives();
    return BlockingIO::run([&] {
        std::vector<CloudUsage> all;
        for (const auto& drive : found) {
            report(progress, "Measuring " + drive.name, std::nullopt, std::nullopt);
            // A new record for each drive. After a cancel the remaining drives still get one, with
            // empty totals, so the result has as many records as drives were found.
            CloudUsage u;
            walkDrive(drive, u, nullptr, cancel);
            all.push_back(std::move(u));
        }
        return all;
    });
}

// The folders between the drive and the file, without the file's name: for a drive "Dropbox" at
// /home/u/Dropbox, the file /home/u/Dropbox/Work/2023/a.mov gives "Dropbox › Work › 2023", and a
// file directly in the drive gives "Dropbox". The path must lie in the drive, as only lengths are
// looked at.
std::string CloudEngine::locationText(const CloudDrive& drive, const std::string& path) {
    std::string rest = path.size() > drive.path.size() + 1 ? path.substr(drive.path.size() + 1) : std::string();
    auto slash = rest.rfind('/');
    rest = slash == std::string::npos ? std::string() : rest.substr(0, slash);
    if (rest.empty()) return drive.name;
    std::string text = drive.name + " \u203A ";
    for (char c : rest) {
        if (c == '/')
            text += " \u203A ";
        else
            text += c;
    }
    return text;
}

ScanResult CloudEngine::scan(Kind kind, const ScanContext& context, const ProgressCallback& progress,
                             const CancellationFlag& cancel) const {
    auto found = drives();
    auto groups = BlockingIO::run([&] {
        std::vector<ScanGroup> out;
        const bool synced = kind == Kind::synced;
        for (std::size_t i = 0; i < found.size(); ++i) {
            // The remaining drives are passed over; the check after the loop then ends the scan,
            // so a partial list is not returned.
            if (cancel.isCancelled()) continue;
            const auto& drive = found[i];
            report(progress, "Looking through " + drive.name, std::nullopt,
                   static_cast<double>(i) / static_cast<double>(found.size()));
            // Only the entries are wanted here; the totals are thrown away.
            CloudUsage scratch;
            std::vector<Entry> entries;
            walkDrive(drive, scratch, &entries, cancel);

            // A copy to unsync is judged by the space it takes here, a large cloud file by its
            // full length.
            auto measureOf = [&](const Entry& e) { return synced ? e.localBytes : e.cloudBytes; };
            // The walk lists an entry that is large by either measure. Here only those large by
            // this scan's measure stay, so a cloud-only file with 0 local bytes drops out of the
            // synced list.
            std::erase_if(entries, [&](const Entry& e) { return measureOf(e) < (synced ? syncedMinimum : largeMinimum); });
            std::stable_sort(entries.begin(), entries.end(),
                             [&](const Entry& a, const Entry& b) { return measureOf(a) > measureOf(b); });
            // Cut after sorting, so the largest ones stay.
            if (entries.size() > maximumItemsPerDrive) entries.resize(maximumItemsPerDrive);

            // The path makes the identifier distinct where two accounts of one service share a
            // name.
            ScanGroup group{"cloud." + drive.path, drive.name, drive.account, {}};
            for (const auto& e : entries) {
                std::string location = locationText(drive, e.path);
                ItemFlags flags{e.isCloudOnly ? ItemFlags::cloudOnly : 0};
                // The two kinds differ in what cleaning does: the synced item offers its local
                // bytes and goes to unsync(), the large one offers its full length and goes to
                // remove(). Each of these checks the rule set here. The identity is kept so that a
                // file replaced after the scan can be recognised.
                ScanItem item =
                    synced ? ScanItem(e.path, std::nullopt, location, e.localBytes, SafetyLevel::review,
                                      RemovalMethod::delete_, Privilege::user, syncedRule, drive.path,
                                      "Unsyncing frees " + Bytes::string(e.localBytes) + " here. The file stays in " +
                                          drive.name + ".",
                                      e.identity, flags, e.modified)
                           : ScanItem(e.path, std::nullopt,
                                      location + " \u00B7 " + (e.isCloudOnly ? "Only in the cloud." : "Also on this Mac."),
                                      e.cloudBytes, SafetyLevel::review, RemovalMethod::trash, Privilege::user, largeRule,
                                      drive.path, "Moving it to the Trash deletes it from " + drive.name + " too.",
                                      e.identity, flags, e.modified);
                if (!ignores(context.ignoreRules, item)) group.items.push_back(std::move(item));
            }
            // A drive with nothing to show gets no group, and without groups the result has no
            // category.
            if (!group.items.empty()) out.push_back(std::move(group));
        }
        return out;
    });
    throwIfCancelled(cancel);
    ScanResult result{{}, now()};
    if (!groups.empty()) {
        if (kind == Kind::synced)
            result.categories.push_back({syncedRule, "Downloaded copies", "arrow.down.circle",
                                         "Large cloud files that are also stored on this Mac. Unsyncing removes the copy "
                                         "here; the file stays in the cloud and downloads again when you open it.",
                                         std::move(groups), std::nullopt, std::nullopt});
        else
            result.categories.push_back({largeRule, "Large files in the cloud", "icloud",
                                         "Your largest cloud files, on this Mac or not. Removing one moves it to the "
                                         "Trash, which also deletes it from the cloud. Each service keeps deleted files "
                                         "for a while.",
                                         std::move(groups), std::nullopt, std::nullopt});
    }
    return result;
}

ItemOutcome CloudEngine::unsyncOne(const ScanItem& item, bool onDrive) const {
    // The item must come from the synced list, its drive must still be there, and its path must
    // lie below that drive. This is tested before the disk is touched.
    if (item.ruleID != syncedRule || !onDrive || !isInside(item.path, item.anchor))
        return ItemOutcome::skipped("Not a file in a cloud drive.");
    auto current = FileFacts::identity(item.path);
    if (!current) return ItemOutcome::skipped("It is no longer there.");
    // Another device or inode at the same path means that another file has taken its place. An
    // item without a recorded identity skips this test.
    if (item.identity && (item.identity->device != current->device || item.identity->inode != current->inode))
        return ItemOutcome::skipped("It changed since the scan.");
    // Measured before the copy is dropped, as the base for the freed bytes and for noticing that
    // anything happened.
    const std::int64_t before = DirectorySizer::measure(item.path, true).allocated;
    if (before <= 0) return ItemOutcome::skipped("It is already only in the cloud.");

    try {
        evict_(item.path);
    } catch (const std::exception& error) {
        // When the direct call throws, the command-line tool gets a try. If that fails too, the
        // message gives the reason of the first attempt.
        auto tool = shell_("/usr/bin/fileproviderctl", {"evict", item.path});
        if (!tool.succeeded())
            return ItemOutcome::failed(std::string("The cloud app kept the copy: ") + error.what() +
                                       " Make sure the file is uploaded and the app is running.");
    }
    // The provider drops the copy on its own time; watch the blocks go.
    for (int attempt = 1; attempt <= 15; ++attempt) {
        const std::int64_t after = DirectorySizer::measure(item.path, true).allocated;
        // Any drop counts as success, and only the difference is reported: a package that goes
        // from 80 MB to 20 MB here gives 60 MB.
        if (after < before) return ItemOutcome::removed(before - after);
        // Fifteen tries with 0.2 seconds after each make about 3 seconds, plus the time the
        // measuring takes.
        platform_.sleep(0.2);
    }
    return ItemOutcome::failed("The cloud app kept the copy here. Make sure the file is uploaded and the app is running.");
}

CleanReport CloudEngine::eachItem(ItemsToClean items, const char* phase, const ProgressCallback& progress,
                                  const CancellationFlag& cancel,
                                  const std::function<ItemOutcome(const ScanItem&, bool onDrive)>& handle) const {
    // The drives of now: an item of a drive that went away since the scan is no longer accepted.
    std::vector<std::string> drivePaths;
    for (const auto& d : drives()) drivePaths.push_back(d.path);
    return BlockingIO::run([&] {
        CleanReport done;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Looked at between items. Those already handled stay in the report, the rest do not
            // appear in it.
            if (cancel.isCancelled()) {
                done.cancelled = true;
                break;
            }
            const auto& item = items[i];
            report(progress, phase, item.title, static_cast<double>(i) / static_cast<double>(items.size()));
            // The anchor must equal a drive's path exactly. The handler is called either way, so
            // an item that no longer qualifies still gets its own line with a reason.
            const bool onDrive = std::find(drivePaths.begin(), drivePaths.end(), item.anchor) != drivePaths.end();
            done.results.push_back({item, handle(item, onDrive)});
        }
        return done;
    });
}

CleanReport CloudEngine::unsync(ItemsToClean items, const ProgressCallback& progress,
                                const CancellationFlag& cancel) const {
    return eachItem(items, "Unsyncing", progress, cancel,
                    [&](const ScanItem& item, bool onDrive) { return unsyncOne(item, onDrive); });
}

CleanReport CloudEngine::remove(ItemsToClean items, const ProgressCallback& progress,
                                const CancellationFlag& cancel) const {
    return eachItem(items, "Moving to the Trash", progress, cancel, [&](const ScanItem& item, bool onDrive) {
        // Rule, method and drive must all fit before the gate is asked, so an item from the synced
        // list is skipped here rather than moved to the Trash. The gate does the removal and its
        // outcome is reported unchanged.
        if (item.ruleID == largeRule && item.method == RemovalMethod::trash && onDrive)
            return gate_.remove(RemovalRequest(item), &cancel).outcome();
        return ItemOutcome::skipped("Not a file in a cloud drive.");
    });
}

}  // namespace kiv
