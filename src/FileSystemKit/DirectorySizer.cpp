// Depth first with an explicit stack of paths and one reader for the whole measurement; the only
// per-file cost is the reader's statx. The hard-link set only ever sees entries with two or more
// links, so ordinary trees never touch it.
#include "FileSystemKit/DirectorySizer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "FileSystemKit/BulkReader.h"

namespace kiv {

namespace {

struct LinkKey {
    std::int64_t device;
    std::uint64_t fileID;
    bool operator==(const LinkKey&) const = default;
};
struct LinkKeyHash {
    std::size_t operator()(const LinkKey& k) const noexcept {
        return std::hash<std::uint64_t>()(k.fileID * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(k.device));
    }
};

}  // namespace

SizeMeasurement DirectorySizer::measure(const std::string& path, bool privateSize, const CancellationFlag* cancel) {
    SizeMeasurement m;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return m;

    if (!S_ISDIR(st.st_mode)) {
        // Linux keeps no dataless flag, so a single file is never cloud-only here.
        m.allocated = static_cast<std::int64_t>(st.st_blocks) * 512;
        m.logical = st.st_size;
        m.newestModification = st.st_mtim.tv_sec;
        m.files = 1;
        m.bytes = privateSize ? FileSizes::honestSize(path, m.allocated) : m.allocated;
        return m;
    }

    m.newestModification = st.st_mtim.tv_sec;
    BulkReader reader(privateSize);
    std::unordered_set<LinkKey, LinkKeyHash> seenLinks;
    std::vector<std::string> stack{path};
    std::string folder;

    const BulkReader::EntryCallback count = [&](RawEntry& e) {
        m.newestModification = std::max(m.newestModification, e.modified);
        if (e.type == EntryType::directory) {
            // Another volume is neither opened nor counted.
            if (!e.isMountPoint) stack.push_back(joinPath(folder, e.name));
            return;
        }
        if (e.linkCount >= 2 && !seenLinks.insert(LinkKey{e.device, e.fileID}).second) return;
        ++m.files;
        m.logical += e.logicalSize;
        m.allocated += e.allocatedSize;
        if (e.isDataless()) {
            ++m.cloudOnlyFiles;
        } else {
            m.bytes += e.honestSize();
        }
    };

    while (!stack.empty()) {
        if (cancel && cancel->isCancelled()) break;
        folder = std::move(stack.back());
        stack.pop_back();
        int fd = openDirectory(folder);
        if (fd < 0) {
            ++m.unreadableFolders;
            continue;
        }
        ++m.folders;
        if (reader.read(fd, count) != 0) ++m.unreadableFolders;
        ::close(fd);
    }
    return m;
}

std::int64_t FileSizes::honestSize(const std::string&, std::int64_t allocated) { return allocated; }

}  // namespace kiv

std::size_t std::hash<kiv::SizeMeasurement>::operator()(const kiv::SizeMeasurement& m) const noexcept {
    std::size_t h = 0;
    for (std::int64_t v : {m.bytes, m.allocated, m.logical, m.files, m.folders, m.newestModification,
                           m.cloudOnlyFiles, m.unreadableFolders})
        h = h * 1000003u ^ std::hash<std::int64_t>()(v);
    return h;
}
