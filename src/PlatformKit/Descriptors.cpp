#include "PlatformKit/Descriptors.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kiv::platform {

void UniqueFD::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {
std::atomic<bool> kernelLacksOpenat2{false};

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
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
    int fd = ::open("/", folderFlags);
    if (fd < 0) return -1;
    size_t i = 1;
    while (i < path.size()) {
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
        int saved = errno;
        ::close(fd);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        fd = next;
    }
    return fd;
}

}  // namespace kiv::platform
