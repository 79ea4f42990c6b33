// Reads a whole folder with few system calls: getdents64 into one 256 KiB buffer per reader, then
// statx of each name relative to the open folder, never following links. The folder sizer makes one
// reader per measurement, the walker one per thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileSystemKit/RawEntry.h"

namespace kiv {

// Opens a folder for reading: read-only, no following of a final link, folders only, close on exec.
// -1 with errno on failure. The caller closes the descriptor.
int openDirectory(const std::string& path);

// "/" + name for the root, otherwise folder + "/" + name; nothing else is normalised.
std::string joinPath(const std::string& folder, const std::string& name);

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

private:
    std::unique_ptr<unsigned char[]> buffer_;
    unsigned int mask_;
    bool privateSize_;
};

}  // namespace kiv
