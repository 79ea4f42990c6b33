// getdents64 lists names and types only, so each entry costs one statx relative to the open
// folder; that is still one call per entry less than listing by path and stat-ing by path, and it
// never resolves the folder's path again.
#include "FileSystemKit/BulkReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "PlatformKit/FileFlags.h"

namespace kiv {

namespace {

constexpr unsigned int baseMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_ATIME | STATX_MTIME |
                                  STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_BTIME | STATX_CTIME;

inline std::int64_t deviceOf(const struct statx& sx) {
    return static_cast<std::int64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
}

}  // namespace

int openDirectory(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
}

void joinPath(std::string& out, const std::string& folder, std::string_view name) {
    // The root already is its own slash, so its text is dropped: "/" and "usr" give "/usr", not
    // "//usr". The name must not point into `out`, which is overwritten before the name is
    // appended.
    const bool root = folder == "/";
    out.reserve((root ? 0 : folder.size()) + 1 + name.size());
    out.assign(root ? std::string_view() : std::string_view(folder));
    out += '/';
    out += name;
}

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string out;
    joinPath(out, folder, name);
    return out;
}

BulkReader::BulkReader(bool privateSize)
    : buffer_(new unsigned char[bufferSize]), mask_(baseMask), privateSize_(privateSize) {}

BulkReader::~BulkReader() = default;

namespace {

// Continues from the descriptor's current position until the kernel returns 0 bytes. The next
// round overwrites the names, so `each` has to copy what it keeps, as both readNames do.
template <class Each>
std::int32_t forEachName(int fd, Each each) {
    alignas(8) unsigned char buffer[8192];
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        detail::forEachDirent(buffer, n, each);
    }
}

}  // namespace

std::int32_t readNames(int fd, std::vector<std::string>& names) {
    return forEachName(fd, [&names](const char* name, unsigned char) { names.emplace_back(name); });
}

std::int32_t readNames(int fd, std::vector<ListedName>& names) {
    return forEachName(fd, [&names](const char* name, unsigned char type) { names.push_back({name, type}); });
}

// Folds errno into the result at once, before any callback can change it: bytes when positive, 0
// at the end, a negated errno on failure. An interrupted call is repeated.
long BulkReader::getdents(int fd) {
    for (;;) {
        long n = ::syscall(SYS_getdents64, fd, buffer_.get(), bufferSize);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -errno : n;
    }
}

// Touches only mask_ and the arguments, so threads sharing a reader each need their own entry and
// folderDevice. The latter must start empty for every folder.
bool BulkReader::examine(int fd, const char* name, RawEntry& entry, FolderDevice& folderDevice) const {
    struct statx sx;
    if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask_, &sx) != 0) return false;
    entry.device = deviceOf(sx);
    entry.fileID = sx.stx_ino;
    entry.modified = sx.stx_mtime.tv_sec;
    entry.accessed = sx.stx_atime.tv_sec;
    // Not every file system records a birth time; the returned mask tells, and 0 stands for
    // unknown.
    entry.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0;
    entry.changedNanoseconds = sx.stx_ctime.tv_sec * 1'000'000'000 + sx.stx_ctime.tv_nsec;
    entry.ownerID = sx.stx_uid;
    // read() passes the same entry for every name, so the optional fields and flags are reset
    // here, or one file's values would show up on the next.
    entry.flags = 0;
    if (sx.stx_attributes & STATX_ATTR_IMMUTABLE) entry.flags |= platform::fileflags::immutable;
    if (sx.stx_attributes & STATX_ATTR_APPEND) entry.flags |= platform::fileflags::appendOnly;
    // Linux has no clone-private size; the honest size falls back to the allocated bytes.
    entry.privateSize.reset();
    entry.extendedFlags.reset();
    entry.isMountPoint = false;

    const unsigned int fileType = sx.stx_mode & S_IFMT;
    if (fileType == S_IFDIR) {
        entry.type = EntryType::directory;
        entry.linkCount = 1;
        entry.logicalSize = 0;
        entry.allocatedSize = 0;
        // A clear mount-root bit means "no" only if the kernel reports that attribute at all,
        // which the attributes mask tells.
        if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
            entry.isMountPoint = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        } else {
            // Otherwise a subfolder on another device than its folder is taken as a mount point.
            // The lookup runs once; after a failed fstat the stored -1 makes subfolders differ and
            // count as mount points.
            if (!folderDevice) {
                struct stat st;
                folderDevice = ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_dev) : -1;
            }
            entry.isMountPoint = entry.device != *folderDevice;
        }
        // An automount trap is a mount waiting to happen; entering it would mount it.
        if (sx.stx_attributes & STATX_ATTR_AUTOMOUNT) entry.isMountPoint = true;
    } else {
        entry.type = fileType == S_IFREG   ? EntryType::file
                     : fileType == S_IFLNK ? EntryType::symlink
                                           : EntryType::other;
        entry.linkCount = sx.stx_nlink;
        entry.logicalSize = static_cast<std::int64_t>(sx.stx_size);
        // statx counts blocks in units of 512 bytes whatever the file system's own block size: 8
        // blocks are 4096 bytes.
        entry.allocatedSize = static_cast<std::int64_t>(sx.stx_blocks) * 512;
    }
    return true;
}

std::int32_t BulkReader::read(int fd, const EntryCallback& callback) {
    RawEntry entry;
    FolderDevice folderDevice;
    for (;;) {
        // The names lie in this reader's buffer, so the callback must not start another read on
        // the same reader.
        long n = listNames(fd, [&](const char* name, unsigned char) {
            if (!examine(fd, name, entry, folderDevice)) return;
            entry.name = name;
            callback(entry);
        });
        if (n < 0) return static_cast<std::int32_t>(-n);
        if (n == 0) return 0;
    }
}

}  // namespace kiv
