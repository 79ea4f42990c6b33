// Shared by the threat engine tests: Mach-O-looking files, digests by the coreutils tools, a
// watch that tells whether a file was opened, and a guard that turns a hang into a failure.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <random>
#include <stdexcept>
#include <string>

#include "PlatformKit/FileMetadata.h"
#include "TestSupport/TestSupport.h"

namespace kiv::test {

// Bytes that never repeat a short run by chance, from a seed.
inline std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random() & 0xFF);
    return out;
}

// A 64-bit little-endian Mach-O header followed by random bytes.
inline std::string machO(std::size_t size, std::uint32_t seed = 1) {
    std::string out = randomBytes(size, seed);
    const char magic[] = {'\xCF', '\xFA', '\xED', '\xFE', '\x07', '\x00', '\x00', '\x01'};
    out.replace(0, std::min(size, sizeof magic), magic, std::min(size, sizeof magic));
    return out;
}

// Writes the bytes of `mark` over `bytes` from `at` on.
inline void plant(std::string& bytes, std::size_t at, const std::vector<std::uint8_t>& mark) {
    std::copy(mark.begin(), mark.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// A file of `size` bytes that holds only `head` on disk: the rest is a hole.
inline std::string writeSparse(const std::string& path, std::string_view head, std::int64_t size) {
    writeFile(path, head);
    if (::truncate(path.c_str(), size) != 0) throw std::runtime_error("truncate " + path);
    return path;
}

// The lower-case hex digest of a file by sha256sum or sha1sum.
inline std::string digestBy(const std::string& tool, const std::string& path) {
    CommandOutput r = shell(tool + " " + quote(path));
    if (r.status != 0 || r.out.size() < 40) throw std::runtime_error(tool + " failed on " + path);
    return r.out.substr(0, r.out.find(' '));
}

// Tells whether anything opened the file since the watch began.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) throw std::runtime_error("inotify " + path);
    }
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool opened() const {
        char buffer[4096];
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

// Replaces each file named "swapped" with a FIFO when asked about it: the check asks between its
// status and its open, so the file it opens is no longer the one it examined.
class SwappingMetadata final : public platform::FileMetadataSource {
public:
    std::optional<Date> lastUsedDate(const std::string&) const override { return std::nullopt; }
    bool isDataless(const std::string& path) const override {
        if (path == "swapped" || path.ends_with("/swapped")) {
            ::unlink(path.c_str());
            ::mkfifo(path.c_str(), 0644);
        }
        return false;
    }
};

// A pseudo-terminal whose other end nobody writes to: reading it would wait for ever.
class Terminal {
public:
    Terminal() {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    }
    ~Terminal() {
        ::close(master_);
        ::close(slave_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    std::string path() const { return ::ttyname(slave_); }

private:
    int master_ = -1, slave_ = -1;
};

// A check that hangs on a FIFO would stop the suite for good; the alarm ends the test program
// instead, so the hang shows as a failure. Nothing here measures speed.
class HangGuard {
public:
    HangGuard() { ::alarm(120); }
    ~HangGuard() { ::alarm(0); }
};

}  // namespace kiv::test
