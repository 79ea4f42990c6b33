// Depth first with an explicit stack of paths and one reader for the whole measurement; the only
// per-file cost is the reader's statx. The hard-link set only ever sees entries with two or more
// links, so ordinary trees never touch it.
#include "FileSystemKit/DirectorySizer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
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

SizeMeasurement single(const struct stat& st, const std::string& path, bool privateSize,
                       const platform::FileMetadataSource* metadata = nullptr) {
    SizeMeasurement m;
    // Linux keeps no dataless flag: only a metadata source can say a file is cloud-only.
    m.allocated = static_cast<std::int64_t>(st.st_blocks) * 512;
    m.logical = st.st_size;
    m.newestModification = st.st_mtim.tv_sec;
    m.files = 1;
    if (metadata && metadata->isDataless(path))
        m.cloudOnlyFiles = 1;
    else
        m.bytes = privateSize ? FileSizes::honestSize(path, m.allocated) : m.allocated;
    return m;
}

// Measures the tree of an open folder (`top`, closed here). With `byPath`, folders deeper than the
// bound of open parents are opened by path; without, they are counted as unreadable.
SizeMeasurement measureTree(int top, const std::string& path, bool byPath, std::size_t maximumOpenParents,
                            std::int64_t modified, bool privateSize, const CancellationFlag* cancel,
                            const platform::FileMetadataSource* metadata = nullptr, BulkReader* shared = nullptr) {
    SizeMeasurement m;
    m.newestModification = modified;
    std::optional<BulkReader> own;
    BulkReader& reader = shared ? *shared : own.emplace(privateSize);
    std::unordered_set<LinkKey, LinkKeyHash> seenLinks;

    // A subfolder is opened relative to its parent's descriptor, so the kernel never walks the
    // whole path again. Depth first, the parents with subfolders still waiting are exactly the
    // open folders above the current one, so they form a stack of their own; past a bound the
    // rest are opened by path.
    struct Pending {
        std::string path;
        std::size_t nameOffset;
        std::size_t parent;  // index into `open`, or noParent
        int opened = -1;     // the top folder, already open
    };
    struct OpenParent {
        int fd;
        std::size_t waiting;
    };
    constexpr std::size_t noParent = static_cast<std::size_t>(-1);
    std::vector<Pending> stack{{path, 0, noParent, top}};
    std::vector<OpenParent> open;
    std::string folder;
    std::size_t current = noParent;

    const BulkReader::EntryCallback count = [&](RawEntry& e) {
        m.newestModification = std::max(m.newestModification, e.modified);
        if (e.type == EntryType::directory) {
            // Another volume is neither opened nor counted.
            if (!e.isMountPoint) {
                std::string child = joinPath(folder, e.name);
                std::size_t offset = child.size() - e.name.size();
                stack.push_back({std::move(child), offset, current});
                if (current != noParent) ++open[current].waiting;
            }
            return;
        }
        if (e.linkCount >= 2 && !seenLinks.insert(LinkKey{e.device, e.fileID}).second) return;
        ++m.files;
        m.logical += e.logicalSize;
        m.allocated += e.allocatedSize;
        if (e.isDataless() || (metadata && metadata->isDataless(joinPath(folder, e.name)))) {
            ++m.cloudOnlyFiles;
        } else {
            m.bytes += e.honestSize();
        }
    };

    auto release = [&](std::size_t parent) {
        if (parent == noParent || --open[parent].waiting > 0) return;
        ::close(open[parent].fd);
        // The last waiting child of the top parent: everything above it is done as well.
        while (!open.empty() && open.back().waiting == 0) open.pop_back();
    };

    while (!stack.empty()) {
        if (cancel && cancel->isCancelled()) break;
        Pending work = std::move(stack.back());
        stack.pop_back();
        int fd = work.opened >= 0        ? work.opened
                 : work.parent != noParent ? ::openat(open[work.parent].fd, work.path.c_str() + work.nameOffset,
                                                      O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC)
                 : byPath                  ? openDirectory(work.path)
                                           : -1;
        release(work.parent);
        if (fd < 0) {
            ++m.unreadableFolders;
            continue;
        }
        ++m.folders;
        folder = std::move(work.path);
        const bool keep = open.size() < maximumOpenParents;
        if (keep) {
            open.push_back({fd, 1});  // held by this read until it ends
            current = open.size() - 1;
        } else {
            current = noParent;
        }
        if (reader.read(fd, count) != 0) ++m.unreadableFolders;
        if (keep)
            release(current);
        else
            ::close(fd);
    }
    for (auto& o : open)
        if (o.waiting > 0) ::close(o.fd);
    // A stop before the top folder was read leaves it open.
    if (!stack.empty() && stack.front().opened >= 0) ::close(stack.front().opened);
    return m;
}

SizeMeasurement measurePath(const std::string& path, bool privateSize, const CancellationFlag* cancel,
                            const platform::FileMetadataSource* metadata) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode)) return single(st, path, privateSize, metadata);
    int fd = openDirectory(path);
    if (fd < 0) {
        SizeMeasurement m;
        m.newestModification = st.st_mtim.tv_sec;
        m.unreadableFolders = 1;
        return m;
    }
    return measureTree(fd, path, true, 128, st.st_mtim.tv_sec, privateSize, cancel, metadata);
}

}  // namespace

SizeMeasurement DirectorySizer::measure(const std::string& path, bool privateSize, const CancellationFlag* cancel) {
    return measurePath(path, privateSize, cancel, nullptr);
}

SizeMeasurement DirectorySizer::measure(const std::string& path, bool privateSize, const CancellationFlag* cancel,
                                        const platform::FileMetadataSource& metadata) {
    return measurePath(path, privateSize, cancel, &metadata);
}

SizeMeasurement DirectorySizer::measureAt(int folder, const std::string& name, bool privateSize,
                                          const CancellationFlag* cancel) {
    struct stat st;
    if (name.empty() || name.find('/') != std::string::npos || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return measureAt(folder, name, st, privateSize, nullptr, cancel);
}

SizeMeasurement DirectorySizer::measureAt(int folder, const std::string& name, const struct stat& st,
                                          bool privateSize, BulkReader* reader, const CancellationFlag* cancel) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    if (!S_ISDIR(st.st_mode)) return single(st, name, privateSize);
    int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        SizeMeasurement m;
        m.newestModification = st.st_mtim.tv_sec;
        m.unreadableFolders = 1;
        return m;
    }
    return measureTree(fd, name, false, maxDescriptorDepth, st.st_mtim.tv_sec, privateSize, cancel, nullptr, reader);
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
