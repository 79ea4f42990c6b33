/*
 * Moves an item by renaming it between two open folder descriptors. A path is first split and its
 * parent opened; from there on only that descriptor and the bare name are used. The real mover
 * compares the parent's mount with the home folder's, opens or makes the Trash folder that follows
 * from it, and tries names until a rename finds a free one. Failures travel as error numbers,
 * mostly read from errno right after the failing call, so a call put in between could change the
 * answer.
 */
#include "PlatformKit/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>

#include "CleanerCore/OwnTrashMoves.h"
#include "PlatformKit/Descriptors.h"

namespace kiv::platform {

namespace {

// Enough for a burst of same-named items moved within one second.
constexpr int maxAttempts = 200;

struct MountKey {
    bool hasID = false;
    std::uint64_t id = 0;
    unsigned major = 0, minor = 0;

    // A bind mount shares its device numbers with the original but has its own mount id, and a
    // rename between the two fails with EXDEV. So ids decide when both sides have one, and device
    // numbers are only the fallback.
    bool sameMount(const MountKey& o) const {
        if (hasID && o.hasID) return id == o.id;
        return major == o.major && minor == o.minor;
    }
};

std::optional<MountKey> mountOf(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0) return std::nullopt;
    MountKey k;
    // The call can succeed on a kernel that does not know mount ids; the returned mask tells
    // whether the id field was filled in.
    k.hasID = (sx.stx_mask & STATX_MNT_ID) != 0;
    k.id = sx.stx_mnt_id;
    k.major = sx.stx_dev_major;
    k.minor = sx.stx_dev_minor;
    return k;
}

// The kernel writes blanks and backslashes in mount paths as three octal digits. For "\040" the
// value grows 0, 4, 32, which is a space. A backslash without three octal digits after it is
// copied as it stands.
std::string unescapeMountField(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = s[i + k];
                if (c < '0' || c > '7') octal = false;
                v = v * 8 + (c - '0');
            }
            if (octal) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The mount point of a mount, from the kernel's own table.
std::optional<std::string> mountPointOf(const MountKey& key) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    std::optional<std::string> found;
    while (std::getline(in, line)) {
        // "<id> <parent> <major>:<minor> <root> <mount point> ..."
        std::vector<std::string> f;
        size_t i = 0;
        // The mount point is the fifth field. At the last field j is the line's length, so i steps
        // past it and the loop ends; a line with fewer fields is then skipped.
        while (f.size() < 5 && i <= line.size()) {
            size_t j = line.find(' ', i);
            if (j == std::string::npos) j = line.size();
            f.push_back(line.substr(i, j - i));
            i = j + 1;
        }
        if (f.size() < 5) continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(f[2].c_str(), "%u:%u", &major, &minor) != 2) continue;
        bool match = key.hasID ? std::to_string(key.id) == f[0] : (major == key.major && minor == key.minor);
        // Later lines are mounted over earlier ones.
        if (match) found = unescapeMountField(f[4]);
    }
    return found;
}

// Opens the folder `name` in `dir`, making it with `mode` when it is missing. Refuses a link.
int openOrMake(int dir, const char* name, mode_t mode, uid_t owner) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dir, name, flags);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST means someone else made the folder since the first open. It is opened like an
        // existing one, so the link refusal and the owner check still apply to it.
        if (::mkdirat(dir, name, mode) != 0 && errno != EEXIST) return -1;
        fd = ::openat(dir, name, flags);
        if (fd < 0) return -1;
        struct stat st {};
        // The umask must not loosen or tighten what the platform's Trash folders look like.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode) ::fchmod(fd, mode);
    }
    if (fd < 0) return -1;
    // An owner of -1 accepts a folder whoever made it, as the shared .Trashes needs.
    if (owner != static_cast<uid_t>(-1)) {
        // A Trash folder that someone else made would hand them the user's files.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_uid != owner) {
            ::close(fd);
            // Set after the close, which may change errno itself; the caller reports this value.
            errno = EACCES;
            return -1;
        }
    }
    return fd;
}

// The *at calls would follow a slash or ".." out of the open folder, so such names are refused
// before they get there.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Splits an absolute path into its parent folder and last component.
bool splitPath(const std::string& path, std::string& parent, std::string& name) {
    // "/Apps/Foo.app" gives "/Apps" and "Foo.app", and "/foo" gives "/" and "foo". A relative
    // path, "/" alone and a trailing slash are refused.
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    size_t slash = path.rfind('/');
    parent = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    return isPlainName(name);
}

TrashMove renameIntoTrash(int parentFD, const std::string& name, int trashFD, const std::string& trashPath,
                          Date at) {
    // Attempt 0 is the item's own name, then up to 200 made-up ones follow. RENAME_NOREPLACE
    // checks and moves in one step, so a name taken meanwhile shows as EEXIST and leads to the
    // next attempt; another error ends the search.
    for (int attempt = 0; attempt <= maxAttempts; ++attempt) {
        std::string target = attempt == 0 ? name : UserTrash::freeName(name, at, attempt);
        if (::renameat2(parentFD, name.c_str(), trashFD, target.c_str(), RENAME_NOREPLACE) == 0)
            return {0, joined(trashPath, target)};
        if (errno != EEXIST) return {errno, {}};
    }
    return {EEXIST, {}};
}

}  // namespace

UserTrash::UserTrash(std::string home, uid_t userID, Clock clock)
    : home_(std::move(home)), userID_(userID), clock_(std::move(clock)) {}

// Expects attempts from 1 on. The first one gives "Notes 2" without an extension, but only the
// local time with one; the second gives "Notes 3" and "Foo 12.34.56 2.app".
std::string UserTrash::freeName(const std::string& name, Date at, int attempt) {
    std::string ext = pathExtension(name);
    // "Notes 12.34.56" would read as the extension "56" and no longer be known as an own move.
    if (ext.empty()) return name + " " + std::to_string(attempt + 1);
    std::time_t t = static_cast<std::time_t>(secondsSince1970(at));
    std::tm local {};
    ::localtime_r(&t, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::string out = deletingPathExtension(name) + " " + stamp;
    if (attempt > 1) out += " " + std::to_string(attempt);
    return out + "." + ext;
}

TrashMove UserTrash::moveEntry(int parentFD, const std::string& name) {
    if (!isPlainName(name)) return {EINVAL, {}};
    // The mount of the folder holding the item decides, since that is the side the rename starts
    // from.
    auto itemMount = mountOf(parentFD);
    if (!itemMount) return {errno, {}};
    UniqueFD homeFD(openFolderWithoutLinks(home_));
    if (!homeFD.valid()) return {errno, {}};
    auto homeMount = mountOf(homeFD.get());
    if (!homeMount) return {errno, {}};

    UniqueFD trashFD;
    std::string trashPath;
    if (itemMount->sameMount(*homeMount)) {
        trashFD.reset(openOrMake(homeFD.get(), ".Trash", 0700, userID_));
        trashPath = joined(home_, ".Trash");
    } else {
        // Another file system: a rename cannot leave it, so it has a Trash of its own at its root.
        auto mountPoint = mountPointOf(*itemMount);
        if (!mountPoint) return {EXDEV, {}};
        UniqueFD rootFD(openFolderWithoutLinks(*mountPoint));
        if (!rootFD.valid()) return {errno, {}};
        // The mount point came from the table as text, and by now another mount may cover that
        // path. Only a root on the item's own mount can take the rename, so a different one ends
        // here, before a Trash folder is made on it.
        auto rootMount = mountOf(rootFD.get());
        if (!rootMount || !rootMount->sameMount(*itemMount)) return {EXDEV, {}};
        // Everyone may add a Trash of their own; the sticky bit keeps them from each other's.
        UniqueFD trashes(openOrMake(rootFD.get(), ".Trashes", 01733, static_cast<uid_t>(-1)));
        if (!trashes.valid()) return {errno, {}};
        std::string uid = std::to_string(userID_);
        // Here the owner counts: others may create entries in .Trashes, so a folder with this
        // number that belongs to someone else is refused with EACCES.
        trashFD.reset(openOrMake(trashes.get(), uid.c_str(), 0700, userID_));
        trashPath = joined(joined(*mountPoint, ".Trashes"), uid);
    }
    if (!trashFD.valid()) return {errno, {}};
    return renameIntoTrash(parentFD, name, trashFD.get(), trashPath, clock_());
}

TrashMove UserTrash::movePath(const std::string& path) {
    std::string parent, name;
    if (!splitPath(path, parent, name)) return {EINVAL, {}};
    UniqueFD parentFD(openFolderWithoutLinks(parent));
    if (!parentFD.valid()) return {errno, {}};
    return moveEntry(parentFD.get(), name);
}

// Zero lifts the failure again.
void FakeTrash::setFailure(int error) {
    std::lock_guard<std::mutex> g(lock_);
    failWith_ = error;
}

std::vector<std::string> FakeTrash::moved() const {
    std::lock_guard<std::mutex> g(lock_);
    return moved_;
}

// The move is recorded before its outcome is known, so failed ones are listed too. Without a
// folder it reports success with an empty new path and leaves the item where it is.
TrashMove FakeTrash::move(int parentFD, const std::string& name, const std::string& record) {
    std::lock_guard<std::mutex> g(lock_);
    moved_.push_back(record);
    if (failWith_) return {failWith_, {}};
    if (folder_.empty()) return {0, {}};
    UniqueFD to(openFolderWithoutLinks(folder_));
    if (!to.valid()) return {errno, {}};
    if (::renameat2(parentFD, name.c_str(), to.get(), name.c_str(), RENAME_NOREPLACE) != 0) return {errno, {}};
    return {0, joined(folder_, name)};
}

TrashMove FakeTrash::moveEntry(int parentFD, const std::string& name) { return move(parentFD, name, name); }

TrashMove FakeTrash::movePath(const std::string& path) {
    std::string parent, name;
    if (!splitPath(path, parent, name)) {
        // The lock is held just for this block. move() takes the same mutex, which is not
        // recursive, so holding it across the call at the end would deadlock.
        std::lock_guard<std::mutex> g(lock_);
        moved_.push_back(path);
        return {EINVAL, {}};
    }
    UniqueFD parentFD(openFolderWithoutLinks(parent));
    if (!parentFD.valid()) {
        // Saved first, since the lock and the growing list may change errno.
        int e = errno;
        std::lock_guard<std::mutex> g(lock_);
        moved_.push_back(path);
        return {e, {}};
    }
    return move(parentFD.get(), name, path);
}

}  // namespace kiv::platform
