// libarchive reads the archive (from its central directory, since the descriptor can seek); the
// entries are made here rather than by archive_write_disk, so that every write is counted against
// the bound before it happens and no path is ever resolved through something the archive made.
#include "PlatformKit/ZipUnpacker.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "CleanerCore/SharedLibrary.h"
#include "PlatformKit/Descriptors.h"

namespace kiv::platform {

namespace {

// libarchive opens at the first unpacking, not at the program's start.
struct Libarchive {
    decltype(&archive_entry_filetype) entry_filetype = nullptr;
    decltype(&archive_entry_hardlink) entry_hardlink = nullptr;
    decltype(&archive_entry_pathname) entry_pathname = nullptr;
    decltype(&archive_entry_symlink) entry_symlink = nullptr;
    decltype(&archive_error_string) error_string = nullptr;
    decltype(&archive_read_data_block) read_data_block = nullptr;
    decltype(&archive_read_free) read_free = nullptr;
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_next_header) read_next_header = nullptr;
    decltype(&archive_read_open_fd) read_open_fd = nullptr;
    decltype(&archive_read_support_format_zip) read_support_format_zip = nullptr;
    bool usable = false;
};

const Libarchive& libarchive() {
    static const Libarchive loaded = [] {
        Libarchive l;
        SharedLibrary library("libarchive.so.13");
#define BIND(name) library.bind(l.name, "archive_" #name)
        l.usable = BIND(entry_filetype) &&
                   BIND(entry_hardlink) &&
                   BIND(entry_pathname) &&
                   BIND(entry_symlink) &&
                   BIND(error_string) &&
                   BIND(read_data_block) &&
                   BIND(read_free) &&
                   BIND(read_new) &&
                   BIND(read_next_header) &&
                   BIND(read_open_fd) &&
                   BIND(read_support_format_zip);
#undef BIND
        return l;
    }();
    return loaded;
}

struct ArchiveFree {
    void operator()(struct archive* a) const { libarchive().read_free(a); }
};

Shell::Output failure(std::string_view why) { return Shell::Output(1, "ditto: " + std::string(why) + "\n"); }

std::string errorOf(struct archive* a, const char* otherwise = "damaged archive") {
    const char* text = libarchive().error_string(a);
    return text ? text : otherwise;
}

std::string errnoText(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// The components of an entry's name, or none when the name is absolute, climbs with "..", or
// names nothing.
std::optional<std::vector<std::string>> components(const char* name) {
    if (!name || !*name || name[0] == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::string_view rest(name);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        parts.emplace_back(part);
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

// Zero blocks are left as holes: the file reads the same, and a download of zeros takes no space.
bool isAllZero(const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    return size == 0 || (b[0] == 0 && std::memcmp(b, b + 1, size - 1) == 0);
}

bool writeAll(int fd, const void* data, std::size_t size, off_t at) {
    const auto* b = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, b, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        b += n;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

class Unpacker {
public:
    Unpacker(struct archive* a, int root, const UnpackBound& bound) : archive_(a), root_(root), bound_(bound) {}

    // Empty while the archive may go on; otherwise why it stops.
    std::optional<std::string> entry(struct archive_entry* e) {
        const std::optional<std::vector<std::string>> parts = components(libarchive().entry_pathname(e));
        const mode_t type = libarchive().entry_filetype(e);
        if (!parts || libarchive().entry_hardlink(e) || (type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK))
            return std::nullopt;

        UniqueFD folder;
        int at = root_;
        for (std::size_t k = 0; k + 1 < parts->size(); ++k) {
            if (auto stop = makeFolder(at, (*parts)[k])) return stop;
            folder = UniqueFD(::openat(at, (*parts)[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!folder.valid()) return std::nullopt;  // a link or a file on the way: passed over
            at = folder.get();
        }
        const std::string& last = parts->back();
        if (type == AE_IFDIR) return makeFolder(at, last);
        if (type == AE_IFLNK) {
            const char* target = libarchive().entry_symlink(e);
            if (!target) return std::nullopt;
            if (auto stop = count()) return stop;
            if (::symlinkat(target, at, last.c_str()) != 0) uncount();
            return std::nullopt;
        }
        if (auto stop = count()) return stop;
        UniqueFD file(::openat(at, last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid()) {
            uncount();
            return std::nullopt;  // a name already taken, by a link too: never written through
        }
        return data(file.get());
    }

private:
    std::optional<std::string> count() {
        if (entries_ >= bound_.entries) return "more than " + std::to_string(bound_.entries) + " entries";
        ++entries_;
        return std::nullopt;
    }
    void uncount() { --entries_; }

    std::optional<std::string> makeFolder(int at, const std::string& name) {
        struct stat st {};
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return std::nullopt;
        if (auto stop = count()) return stop;
        if (::mkdirat(at, name.c_str(), 0700) != 0) uncount();
        return std::nullopt;
    }

    std::optional<std::string> data(int fd) {
        std::int64_t length = 0;
        // The file's length is what was unpacked of it, trailing holes too, also when it stops.
        struct Length {
            int fd;
            std::int64_t& length;
            ~Length() { (void)::ftruncate(fd, static_cast<off_t>(length)); }
        } setLength{fd, length};
        for (;;) {
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            const int r = libarchive().read_data_block(archive_, &block, &size, &offset);
            if (r == ARCHIVE_EOF) break;
            if (r == ARCHIVE_FATAL) return errorOf(archive_);
            // An entry whose data cannot be had (encrypted, an unknown method) keeps what it gave.
            if (r < ARCHIVE_WARN) break;
            if (offset < 0 || static_cast<std::uint64_t>(offset) + size > static_cast<std::uint64_t>(INT64_MAX))
                return std::string("damaged archive");
            const std::int64_t end = offset + static_cast<std::int64_t>(size);
            if (bytes_ + std::max(length, end) > bound_.bytes)
                return "more than " + std::to_string(bound_.bytes) + " bytes";
            if (!isAllZero(block, size) && !writeAll(fd, block, size, static_cast<off_t>(offset)))
                return errnoText("write");
            length = std::max(length, end);
        }
        bytes_ += length;
        return std::nullopt;
    }

    struct archive* archive_;
    int root_;
    UnpackBound bound_;
    std::int64_t bytes_ = 0;
    std::int64_t entries_ = 0;
};

}  // namespace

Shell::Output unpackZip(const std::string& archive, const std::string& destination, const UnpackBound& bound) {
    if (::mkdir(destination.c_str(), 0700) != 0 && errno != EEXIST) return failure(errnoText(destination));
    UniqueFD root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid()) return failure(errnoText(destination));

    // A FIFO or terminal under the archive's name must not hold the check: opened without waiting,
    // then only a regular file is read.
    UniqueFD in(::open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!in.valid()) return failure(errnoText(archive));
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return failure(archive + ": not a regular file");

    std::unique_ptr<struct archive, ArchiveFree> a(libarchive().read_new());
    if (!a) return failure("out of memory");
    libarchive().read_support_format_zip(a.get());
    if (libarchive().read_open_fd(a.get(), in.get(), 65536) != ARCHIVE_OK)
        return failure(errorOf(a.get(), "not a zip archive"));

    Unpacker unpacker(a.get(), root.get(), bound);
    for (;;) {
        struct archive_entry* e = nullptr;
        const int r = libarchive().read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) return Shell::Output(0, "");
        if (r < ARCHIVE_WARN) return failure(errorOf(a.get()));
        if (auto stop = unpacker.entry(e)) return failure(*stop);
    }
}

}  // namespace kiv::platform
