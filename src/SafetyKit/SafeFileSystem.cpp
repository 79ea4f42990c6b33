/*
 * Opens folders without following links and deletes trees through open descriptors. The open
 * functions turn errno into an OpenError by way of fromDescriptor(). removeTree() and
 * removeContents() both prepare the bottom frame of a stack and hand it to drain(), which lists
 * each folder once, unlinks what is not a folder and goes down into what is. All of them share one
 * RemovalTally, where failures add up without ending the walk; only the cancellation flag cuts it
 * short. An entry already gone is not a failure during a removal. OwnFolder applies removeTree()
 * to a folder it made itself.
 */
#include "SafetyKit/SafeFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kiv::SafeFileSystem {

namespace {

// If a name turns into a link or a file after its status was read, the open fails instead of
// leading elsewhere. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
constexpr int subfolderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

// One name of an entry, never a path: "..", "." or a "/" would leave the folder it is meant for.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

struct MountKey {
    bool known = false;
    bool hasID = false;
    std::uint64_t id = 0;
    unsigned major = 0, minor = 0;

    // Unknown mounts never differ, so a kernel without statx changes nothing.
    bool differs(const MountKey& o) const {
        if (!known || !o.known) return false;
        // The mount id comes first because a bind mount of the same file system has the same
        // device numbers and only its id tells it apart.
        if (hasID && o.hasID) return id != o.id;
        return major != o.major || minor != o.minor;
    }
};

// The empty path with AT_EMPTY_PATH asks about the descriptor itself, so no name is looked up
// again. On failure the key stays unknown and matches any other.
MountKey mountOf(int fd) {
    struct statx sx {};
    MountKey k;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0) return k;
    k.known = true;
    // A kernel that does not supply the id leaves its bit out of the mask; the device numbers then
    // decide.
    k.hasID = (sx.stx_mask & STATX_MNT_ID) != 0;
    k.id = sx.stx_mnt_id;
    k.major = sx.stx_dev_major;
    k.minor = sx.stx_dev_minor;
    return k;
}

// Takes ownership of a valid descriptor. For a negative one it reads errno, so it must be called
// before anything else can change it.
OpenResult fromDescriptor(int fd) {
    OpenResult r;
    if (fd >= 0) {
        r.fd.reset(fd);
        return r;
    }
    int e = errno;
    // Opening a link with O_NOFOLLOW and O_DIRECTORY can report ENOTDIR as well as ELOOP, so both
    // count as a link. A plain file in the middle of the path is reported the same way.
    if (e == ELOOP || e == ENOTDIR)
        r.error = OpenError::linkInPath();
    else if (e == EXDEV)
        r.error = OpenError::crossesMount();
    else if (e == ENOENT)
        r.error = OpenError::missing();
    else
        r.error = OpenError::failed(e);
    return r;
}

// One open folder of the removal in progress: its descriptor, its listing and how far it got.
struct Frame {
    int fd = -1;
    // False for a descriptor lent by the caller, as in removeContents(), which closeFrame() must
    // leave open.
    bool owned = false;
    MountKey mount;
    // Kept so that the emptied folder can be removed through its parent's descriptor once this
    // frame is gone.
    std::string nameInParent;
    // A snapshot taken on opening. An entry added later is not visited, and the folder's own
    // removal then fails as not empty.
    std::vector<std::string> entries;
    size_t next = 0;
};

void closeFrame(Frame& f) {
    if (f.owned && f.fd >= 0) ::close(f.fd);
    f.fd = -1;
}

// Frames have no destructor that closes them, so every early way out of the walk has to come
// through here or leak descriptors.
void unwind(std::vector<Frame>& stack) {
    for (auto& f : stack) closeFrame(f);
    stack.clear();
}

bool isCancelled(const CancellationFlag* cancel) { return cancel && cancel->isCancelled(); }

// Needs the status read before the unlink, since the link count and blocks cannot be asked by name
// afterwards. A symbolic link comes here too and is removed itself, not its target.
void removeNonFolder(int dir, const std::string& name, const struct stat& st, RemovalTally& tally) {
    if (::unlinkat(dir, name.c_str(), 0) == 0) {
        ++tally.removed;
        // Blocks shared with another hard link are not freed.
        if (st.st_nlink < 2) tally.bytes += static_cast<std::int64_t>(st.st_blocks) * 512;
    } else if (errno != ENOENT) {
        tally.recordFailure(errno);
    }
}

// Succeeds only on an empty folder, so one stubborn file is counted again at each level above it:
// if f in x/y/f cannot be deleted, f, y and x give three failures. The first error stays that of
// f.
void removeEmptiedFolder(int dir, const std::string& name, RemovalTally& tally) {
    if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0)
        ++tally.removed;
    else if (errno != ENOENT)
        tally.recordFailure(errno);
}

// Opens a sub-folder for the walk, or records why not. Never crosses into another mount: emptying a
// mount point would wipe a whole other file system that merely hangs below the item.
bool openSubfolder(int dir, const std::string& name, const MountKey& parentMount, Frame& out, RemovalTally& tally) {
    int fd = ::openat(dir, name.c_str(), subfolderFlags);
    if (fd < 0) {
        if (errno != ENOENT) tally.recordFailure(errno);
        return false;
    }
    MountKey m = mountOf(fd);
    if (m.differs(parentMount)) {
        ::close(fd);
        tally.recordFailure(EBUSY);
        return false;
    }
    // `out` is filled in only on success; from here on its frame answers for closing the
    // descriptor.
    out.fd = fd;
    out.owned = true;
    out.mount = m;
    out.nameInParent = name;
    out.entries = names(fd);
    out.next = 0;
    return true;
}

// Empties the folder at the bottom of `stack` with an explicit stack of open folders in place of
// recursion, so a planted deep tree cannot exhaust the thread's stack. A folder is left only by
// popping its frame; the walk never climbs with ".." and never reopens anything by path.
// Returns false when the flag stopped it; the stack is empty either way.
bool drain(std::vector<Frame>& stack, RemovalTally& tally, const CancellationFlag* cancel) {
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.entries.size()) {
            // The bottom folder is emptied but not removed: removeTree() does that afterwards, and
            // removeContents() leaves the folder in place.
            if (stack.size() == 1) {
                unwind(stack);
                return true;
            }
            // Moved out first, because the pop destroys the frame that holds it.
            std::string name = std::move(top.nameInParent);
            closeFrame(top);
            stack.pop_back();
            if (isCancelled(cancel)) {
                tally.stopped = true;
                unwind(stack);
                return false;
            }
            // After the pop the top frame is the parent, whose descriptor is still open.
            removeEmptiedFolder(stack.back().fd, name, tally);
            continue;
        }
        if (isCancelled(cancel)) {
            tally.stopped = true;
            unwind(stack);
            return false;
        }
        // The position advances before any work, so each `continue` below goes on to the next
        // entry and a failing one is not tried again.
        const std::string& name = top.entries[top.next++];
        struct stat st {};
        if (::fstatat(top.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) tally.recordFailure(errno);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            removeNonFolder(top.fd, name, st, tally);
            continue;
        }
        // The bottom folder counts as the first level. With 512 frames open, a folder found in the
        // top one is recorded as too deep and left, while its siblings are still handled.
        if (static_cast<int>(stack.size()) >= maxDepth) {
            tally.recordFailure(tooDeep);
            continue;
        }
        Frame child;
        int parentFD = top.fd;
        MountKey parentMount = top.mount;
        // The push may move the frames in memory, so neither `top` nor `name` may be used after
        // it. Moving the child copies its descriptor number without closing anything.
        if (openSubfolder(parentFD, name, parentMount, child, tally)) stack.push_back(std::move(child));
    }
    return true;
}

}  // namespace

OpenResult openFolder(std::string_view path) {
    // A C path ends at its first NUL, so the system would otherwise open a shorter path than the
    // one given.
    if (path.find('\0') != std::string_view::npos) return {UniqueFD(), OpenError::failed(EINVAL)};
    return fromDescriptor(platform::openFolderWithoutLinks(std::string(path)));
}

OpenResult openFolderByComponents(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return {UniqueFD(), OpenError::failed(EINVAL)};
    return fromDescriptor(platform::openFolderWithoutLinksByComponents(std::string(path)));
}

namespace {

OpenResult openBelow(std::string_view anchor, std::string_view path, bool byComponents) {
    if (path.find('\0') != std::string_view::npos || anchor.find('\0') != std::string_view::npos)
        return {UniqueFD(), OpenError::failed(EINVAL)};
    std::string_view relative;
    // An equal path leaves `relative` empty and yields the anchor folder itself. Otherwise anchor
    // "/a/b" and path "/a/b/c/d" give the base "/a/b/" and the rest "c/d"; a path not below the
    // anchor fails with EINVAL.
    if (path != anchor) {
        std::string base(anchor);
        if (base.empty() || base.back() != '/') base += '/';
        if (path.size() <= base.size() || path.substr(0, base.size()) != base)
            return {UniqueFD(), OpenError::failed(EINVAL)};
        relative = path.substr(base.size());
    }
    OpenResult top = fromDescriptor(platform::openFolderWithoutLinks(std::string(anchor)));
    // The anchor itself may lie on any mount; only what lies below it must stay on the anchor's.
    if (!top.ok() || relative.empty()) return top;
    std::string rest(relative);
    int fd = byComponents ? platform::openFolderBelowWithoutLinksByComponents(top.fd.get(), rest)
                          : platform::openFolderBelowWithoutLinks(top.fd.get(), rest);
    // The error is read before `top` closes the anchor's descriptor on return, so that close
    // cannot disturb it.
    return fromDescriptor(fd);
}

}  // namespace

OpenResult openFolderBelow(std::string_view anchor, std::string_view path) { return openBelow(anchor, path, false); }

OpenResult openFolderBelowByComponents(std::string_view anchor, std::string_view path) {
    return openBelow(anchor, path, true);
}

std::string errorText(std::int32_t error) {
    switch (error) {
        case EPERM:
        case EACCES: return "macOS did not allow it (Full Disk Access or administrator rights may be needed).";
        case EBUSY: return "It is in use.";
        case EROFS: return "The drive is read-only.";
        case ENOTEMPTY: return "Something inside could not be removed.";
        case tooDeep: return "Its folders are nested too deeply to remove safely.";
        default: break;
    }
    // strerrordesc_np gives an untranslated description, and null for a number it does not know;
    // 9999 then reads "Unknown error 9999".
    if (const char* text = ::strerrordesc_np(error)) return text;
    return "Unknown error " + std::to_string(error);
}

std::optional<struct stat> statAt(int dir, std::string_view name) {
    // A name that could lead out of the folder gives the same empty answer as an entry that cannot
    // be read.
    if (!isPlainName(name)) return std::nullopt;
    struct stat st {};
    if (::fstatat(dir, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return st;
}

std::vector<std::string> names(int in) {
    std::vector<std::string> out;
    // The raw listing call, with one buffer per thread that is reused for every folder.
    thread_local std::vector<char> buffer(256 * 1024);
    // The read position belongs to the open descriptor and stays at the end after a listing, so a
    // second call would find nothing without this.
    if (::lseek(in, 0, SEEK_SET) < 0) return out;
    for (;;) {
        ssize_t n = ::getdents64(in, buffer.data(), buffer.size());
        // Zero is the end of the folder. A read error also ends the loop, and the names gathered
        // so far are returned.
        if (n <= 0) break;
        for (ssize_t pos = 0; pos < n;) {
            auto* e = reinterpret_cast<struct dirent64*>(buffer.data() + pos);
            // Records vary in length, so the step comes from the record itself, and it is taken
            // before the `continue` below so that skipped entries advance as well.
            pos += e->d_reclen;
            const char* name = e->d_name;
            // Matches just "." and "..", while ".a" and "..." are kept. Letting ".." through would
            // make the walk climb out of the folder being emptied.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            // Copies the name, since the next read or the next folder overwrites the buffer.
            out.emplace_back(name);
        }
    }
    return out;
}

bool onSameMount(int a, int b) { return !mountOf(a).differs(mountOf(b)); }

void removeTree(int in, std::string_view nameView, RemovalTally& tally, const CancellationFlag* cancel) {
    if (!isPlainName(nameView)) {
        tally.recordFailure(EINVAL);
        return;
    }
    std::string name(nameView);
    struct stat st {};
    if (::fstatat(in, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) tally.recordFailure(errno);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        removeNonFolder(in, name, st, tally);
        return;
    }
    std::vector<Frame> stack(1);
    // Compared with the mount of the holding folder, so an entry that is itself a mount point is
    // recorded as EBUSY and left untouched.
    if (!openSubfolder(in, name, mountOf(in), stack[0], tally)) return;
    if (!drain(stack, tally, cancel)) return;
    // Asked again because the flag may have been set after the last entry went; the emptied folder
    // then stays.
    if (isCancelled(cancel)) {
        tally.stopped = true;
        return;
    }
    removeEmptiedFolder(in, name, tally);
}

void removeContents(int of, RemovalTally& tally, const CancellationFlag* cancel) {
    std::vector<Frame> stack(1);
    stack[0].fd = of;
    stack[0].owned = false;
    stack[0].mount = mountOf(of);
    stack[0].entries = names(of);
    // The return value is not needed, as a stop is already marked in the tally.
    drain(stack, tally, cancel);
}

OwnFolder::OwnFolder(const std::string& path) {
    std::string_view trimmed(path);
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    // "/a/b/" is trimmed to "/a/b" and splits into "/a" and "b"; "/b" gives "/" and "b", and a
    // bare "b" gives "." and "b". For "/" the name is empty and is turned down below.
    const std::size_t slash = trimmed.rfind('/');
    const std::string parent = slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(trimmed.substr(0, slash));
    name_ = std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
    if (!isPlainName(name_)) {
        holderError_ = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    std::filesystem::create_directories(parent, holderError_);
    holder_.reset(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The open has the last word: its result replaces whatever create_directories reported.
    holderError_ = holder_.valid() ? std::error_code() : std::error_code(errno, std::generic_category());
}

std::error_code OwnFolder::make() const {
    if (!holder_.valid()) return holderError_;
    if (::mkdirat(holder_.get(), name_.c_str(), 0755) == 0) return {};
    // Saved at once, because the status call below may overwrite errno.
    const int error = errno;
    // A folder already there is as good as a new one. A link or a file under that name is not, and
    // the EEXIST is returned.
    if (error == EEXIST) {
        struct stat st {};
        if (::fstatat(holder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return {};
    }
    return std::error_code(error, std::generic_category());
}

void OwnFolder::remove() const {
    if (!holder_.valid()) return;
    // The tally is dropped, and without a cancellation flag the removal runs to its end.
    RemovalTally tally;
    removeTree(holder_.get(), name_, tally);
}

}  // namespace kiv::SafeFileSystem
