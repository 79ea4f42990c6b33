// Reads a whole folder with few system calls: getdents64 into one 256 KiB buffer per reader, then
// statx of each name relative to the open folder, never following links. The folder sizer makes one
// reader per measurement, the walker one per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileSystemKit/RawEntry.h"

namespace kiv {

// Opens a folder for reading: read-only, no following of a final link, folders only, close on exec.
// -1 with errno on failure. The caller closes the descriptor.
int openDirectory(const std::string& path);

// "/" + name for the root, otherwise folder + "/" + name; nothing else is normalised.
std::string joinPath(const std::string& folder, std::string_view name);
// The same into `out`, which keeps its storage.
void joinPath(std::string& out, const std::string& folder, std::string_view name);

// The entry names of an open folder in listing order, "." and ".." left out, read through a small
// buffer on the stack with no status calls; the errno of a failed listing call, else 0.
std::int32_t readNames(int fd, std::vector<std::string>& names);
// The same with each name's type as the listing gives it (DT_DIR, DT_REG, DT_LNK, DT_UNKNOWN...), so
// a walk can pass over names without a status call each.
struct ListedName {
    std::string name;
    unsigned char type = 0;
};
std::int32_t readNames(int fd, std::vector<ListedName>& names);

namespace detail {

// One record of getdents64.
struct Dirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    // The name follows d_type directly, zero-terminated.
};
inline constexpr std::size_t direntNameOffset = offsetof(Dirent64, d_type) + 1;

// Calls `each(name, type)` for every record of `n` bytes of getdents64 output, "." and ".." left out.
template <class Each>
void forEachDirent(const unsigned char* buffer, long n, Each&& each) {
    for (long offset = 0; offset < n;) {
        const auto* d = reinterpret_cast<const Dirent64*>(buffer + offset);
        offset += d->d_reclen;
        const char* name = reinterpret_cast<const char*>(d) + direntNameOffset;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        each(name, d->d_type);
    }
}

}  // namespace detail

class BulkReader {
public:
    static constexpr std::size_t bufferSize = 262144;

    // With privateSize the reader also asks for clone-private sizes where the platform has them.
    explicit BulkReader(bool privateSize = false);
    ~BulkReader();
    BulkReader(const BulkReader&) = delete;
    BulkReader& operator=(const BulkReader&) = delete;

    // The callback gets each entry in the order the system lists them; it may move from the entry.
    using EntryCallback = std::function<void(RawEntry&)>;

    // Reads every entry of the open folder; 0 when it was read to the end, else the errno of the
    // failed listing call (entries delivered before stay delivered). An entry that vanishes or
    // cannot be examined between listing and statx is dropped. The descriptor is neither closed
    // nor rewound.
    std::int32_t read(int fd, const EntryCallback& callback);

    bool privateSize() const { return privateSize_; }

    // For callers that list names and examine them apart (the walker shares the examining of a
    // huge folder among threads).
    //
    // Reads the next run of names of the open folder into the buffer and calls `each(name, type)`
    // for each, in the system's order, "." and ".." left out; `type` is the listing's DT_ value
    // (DT_UNKNOWN where the file system gives none). The names live until the next call. The
    // number of bytes read, 0 at the end, or -errno.
    template <class Each>
    long listNames(int fd, Each&& each);

    // The device of the open folder, looked up once per folder and only where the kernel cannot
    // tell mount roots itself.
    using FolderDevice = std::optional<std::int64_t>;

    // Every field of `entry` but its name, from statx of `name` relative to the open folder,
    // never following a link. False when the entry vanished or cannot be examined. Safe to call
    // from several threads at once on one reader.
    bool examine(int fd, const char* name, RawEntry& entry, FolderDevice& folderDevice) const;

private:
    long getdents(int fd);

    std::unique_ptr<unsigned char[]> buffer_;
    unsigned int mask_;
    bool privateSize_;
};

template <class Each>
long BulkReader::listNames(int fd, Each&& each) {
    long n = getdents(fd);
    if (n > 0) detail::forEachDirent(buffer_.get(), n, each);
    return n;
}

}  // namespace kiv
