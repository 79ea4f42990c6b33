/*
 * Takes a non-blocking exclusive flock and ties it to a descriptor that one AppLock owns. Moving
 * hands the descriptor on and leaves -1 behind, so it is closed once.
 */
#include "KivTidewell/AppLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kiv {

std::optional<AppLock> AppLock::take(const std::string& supportFolder, std::string* error) {
    std::error_code ec;
    // The error code is not looked at, because a folder that is missing makes the open below fail
    // and report.
    std::filesystem::create_directories(supportFolder, ec);
    const std::string path = supportFolder + "/" + fileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return AppLock(-1);
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved first, since close may overwrite errno.
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) return std::nullopt;
        if (error) *error = path + ": " + std::strerror(why);
        return AppLock(-1);
    }
    return AppLock(fd);
}

AppLock& AppLock::operator=(AppLock&& other) noexcept {
    if (this != &other) {
        // A lock already held here is let go before the other's is taken over.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

AppLock::~AppLock() {
    // Closing the last descriptor lets the lock go; the file stays for the next start.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kiv
