/*
 * Opens folders so that no symbolic link is followed on the way, and closes owned descriptors.
 * Each of the two openers, one from "/" and one below an anchor, first asks the kernel to resolve
 * the whole path with openat2. If the kernel has no such call, a shared flag remembers that and
 * the opener's ByComponents form takes over. Both of those forms end in one walk that swaps
 * descriptors component by component, with an optional test for the mount.
 */
#include "PlatformKit/Descriptors.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>

namespace kiv::platform {

void UniqueFD::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {
// Only ever goes from false to true. Relaxed order is enough: a thread that misses the change
// makes one more call that fails with ENOSYS.
std::atomic<bool> kernelLacksOpenat2{false};

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The mount id of an open descriptor; false when the kernel cannot tell.
bool mountID(int fd, std::uint64_t& id) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0) return false;
    // A kernel that does not know the mount id still lets statx succeed and leaves the bit out of
    // the mask, so success alone proves nothing.
    if ((sx.stx_mask & STATX_MNT_ID) == 0) return false;
    id = sx.stx_mnt_id;
    return true;
}

// The device numbers, where no mount id is to be had: they still tell other file systems apart.
bool deviceOf(int fd, dev_t& device) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    device = st.st_dev;
    return true;
}
// Opens each component of `path` relative to the last, starting from `fd` (taken over), with
// O_NOFOLLOW; ".." is refused with EINVAL, and a component that `allowed` refuses with EXDEV.
int walkComponents(int fd, const std::string& path, const std::function<bool(int)>& allowed) {
    // Lets callers pass the result of open straight in; errno is still that of the failed open.
    if (fd < 0) return -1;
    size_t i = 0;
    while (i < path.size()) {
        // Empty parts and "." are skipped: "/a//b/." opens "a", then "b", and returns the
        // descriptor of "b".
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        int next = ::openat(fd, part.c_str(), folderFlags | O_NOFOLLOW);
        // The parent is closed before the result is looked at, and close may change errno, so the
        // value from openat is kept.
        int saved = errno;
        ::close(fd);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        if (allowed && !allowed(next)) {
            ::close(next);
            errno = EXDEV;
            return -1;
        }
        fd = next;
    }
    return fd;
}

}  // namespace

int openFolderWithoutLinks(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    if (!kernelLacksOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = folderFlags;
        // No link anywhere, magic links of /proc included.
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // Only a missing system call leads to the walk. Any other error, such as ELOOP or EXDEV,
        // is the answer and goes to the caller.
        if (errno != ENOSYS) return -1;
        kernelLacksOpenat2.store(true, std::memory_order_relaxed);
    }
    return openFolderWithoutLinksByComponents(path);
}

int openFolderWithoutLinksByComponents(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    return walkComponents(::open("/", folderFlags), path, nullptr);
}

int openFolderBelowWithoutLinks(int anchor, const std::string& relative, bool acrossMounts) {
    if (!relative.empty() && relative[0] == '/') {
        errno = EINVAL;
        return -1;
    }
    if (!kernelLacksOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = folderFlags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
        if (!acrossMounts) how.resolve |= RESOLVE_NO_XDEV;
        // openat2 refuses an empty path with ENOENT, so the anchor itself is asked for as ".".
        long fd = ::syscall(SYS_openat2, anchor, relative.empty() ? "." : relative.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno != ENOSYS) return -1;
        kernelLacksOpenat2.store(true, std::memory_order_relaxed);
    }
    return openFolderBelowWithoutLinksByComponents(anchor, relative, acrossMounts);
}

int openFolderBelowWithoutLinksByComponents(int anchor, const std::string& relative, bool acrossMounts) {
    if (!relative.empty() && relative[0] == '/') {
        errno = EINVAL;
        return -1;
    }
    // The walk closes the descriptor it is given, so it gets a fresh one for the anchor and the
    // caller's stays open.
    if (acrossMounts) return walkComponents(::openat(anchor, ".", folderFlags), relative, nullptr);
    std::uint64_t anchorMount = 0;
    dev_t anchorDevice = 0;
    // The kind of comparison is settled once, on the anchor, so a mount id is never compared with
    // a device number.
    const bool byID = mountID(anchor, anchorMount);
    if (!byID && !deviceOf(anchor, anchorDevice)) return -1;
    return walkComponents(::openat(anchor, ".", folderFlags), relative, [&](int next) {
        std::uint64_t mount = 0;
        dev_t device = 0;
        // A component whose mount or device cannot be read counts as foreign, and the walk ends
        // with EXDEV.
        return byID ? mountID(next, mount) && mount == anchorMount : deviceOf(next, device) && device == anchorDevice;
    });
}

}  // namespace kiv::platform
