// Open descriptors and the one way of opening a folder by path that every removal starts from:
// no component of the path, the last one included, may be a symbolic link.
#pragma once

#include <string>
#include <utility>

namespace kiv::platform {

// Owns one descriptor and closes it when it goes.
class UniqueFD {
public:
    UniqueFD() = default;
    explicit UniqueFD(int fd) : fd_(fd) {}
    ~UniqueFD() { reset(); }
    UniqueFD(UniqueFD&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFD& operator=(UniqueFD&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFD(const UniqueFD&) = delete;
    UniqueFD& operator=(const UniqueFD&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Opens the folder at an absolute path read-only, refusing a symbolic link in any component.
// Returns the descriptor, or -1 with errno set: ELOOP for a link on the way, ENOTDIR for a
// component that is not a folder, anything else as the system gave it. Uses openat2 with
// RESOLVE_NO_SYMLINKS, and the component walk below where the kernel lacks openat2.
int openFolderWithoutLinks(const std::string& path);

// The same, one component at a time from "/", each opened relative to the last with O_NOFOLLOW and
// O_DIRECTORY. Never goes back with "..": such a path is refused with EINVAL.
int openFolderWithoutLinksByComponents(const std::string& path);

// Opens the folder at a relative path below an open folder, refusing a link in any component and
// any component on another mount than `anchor` (EXDEV): a bind mount below the anchor can bring in
// any folder of the system. An empty path is the anchor itself. Uses openat2 with
// RESOLVE_NO_SYMLINKS and RESOLVE_NO_XDEV, and the component walk below where the kernel lacks it.
// With `acrossMounts` other mounts are let through (links still are not).
int openFolderBelowWithoutLinks(int anchor, const std::string& relative, bool acrossMounts = false);

// The same, one component at a time, comparing each one's mount id (the device number misses bind
// mounts of one file system) with the anchor's.
int openFolderBelowWithoutLinksByComponents(int anchor, const std::string& relative, bool acrossMounts = false);

}  // namespace kiv::platform
