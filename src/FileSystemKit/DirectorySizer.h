// How much space a file or a folder tree takes on disk: allocated blocks, hard links counted once,
// cloud-only files as nothing, other mounted volumes left out. Blocking, on the calling thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "CleanerCore/CleanReport.h"
#include "PlatformKit/FileMetadata.h"

namespace kiv {

class BulkReader;

struct SizeMeasurement {
    std::int64_t bytes = 0;      // honest sizes: what removing it would give back
    std::int64_t allocated = 0;  // allocated on disk
    std::int64_t logical = 0;    // data lengths
    std::int64_t files = 0;      // non-folder entries (files, links, others)
    std::int64_t folders = 0;    // folders opened and read, the measured one included
    std::int64_t newestModification = 0;  // seconds since 1970
    std::int64_t cloudOnlyFiles = 0;
    std::int64_t unreadableFolders = 0;
    bool operator==(const SizeMeasurement&) const = default;
};

namespace DirectorySizer {
// Never fails: a path that cannot be examined gives all zeros; folders that cannot be read are
// counted in unreadableFolders. A set flag stops the walk and gives the totals so far.
SizeMeasurement measure(const std::string& path, bool privateSize, const CancellationFlag* cancel = nullptr);
// The same, asking `metadata` as well which files are cloud-only, inside folders too: this
// platform's files carry no such mark of their own.
SizeMeasurement measure(const std::string& path, bool privateSize, const CancellationFlag* cancel,
                        const platform::FileMetadataSource& metadata);
// The same for the entry `name` of an open folder, every folder reached relative to open
// descriptors and never by path, so a folder on the way swapped for a link cannot divert it.
// Folders nested deeper than `maxDescriptorDepth` below the entry are counted as unreadable.
inline constexpr int maxDescriptorDepth = 512;
SizeMeasurement measureAt(int folder, const std::string& name, bool privateSize,
                          const CancellationFlag* cancel = nullptr);
// The same for an entry whose status (not following a link) the caller has just read; with a
// reader (made with the same privateSize), many measurements share its buffer.
SizeMeasurement measureAt(int folder, const std::string& name, const struct stat& status, bool privateSize,
                          BulkReader* reader = nullptr, const CancellationFlag* cancel = nullptr);
}  // namespace DirectorySizer

namespace FileSizes {
// The honest size of one file from its allocated bytes; Linux has no clone-private size, so this
// is the allocated size.
std::int64_t honestSize(const std::string& path, std::int64_t allocated);
}  // namespace FileSizes

}  // namespace kiv

template <>
struct std::hash<kiv::SizeMeasurement> {
    std::size_t operator()(const kiv::SizeMeasurement& m) const noexcept;
};
