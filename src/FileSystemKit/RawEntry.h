// One folder entry as the bulk reader delivers it, and the rule for how many bytes it really takes
// on disk. The name holds the bytes the file system returned, so that joining it to its folder leads
// back to the same file even when it is not valid UTF-8; `displayName()` is for showing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kiv {

enum class EntryType : std::uint8_t { file = 0, directory = 1, symlink = 2, other = 3 };

namespace entrytype {
std::optional<EntryType> fromRawValue(std::uint8_t raw);
inline std::uint8_t rawValue(EntryType t) { return static_cast<std::uint8_t>(t); }
}  // namespace entrytype

struct RawEntry {
    // Wide fields first and the narrow ones packed at the end: a huge folder's listing holds one
    // of these per entry.
    std::string name;  // bytes as on disk
    std::int64_t device = 0;  // whole Linux device number (major and minor do not fit 32 bits)
    std::uint64_t fileID = 0;
    std::int64_t logicalSize = 0;
    std::int64_t allocatedSize = 0;
    std::optional<std::int64_t> privateSize;
    std::optional<std::uint64_t> extendedFlags;
    std::int64_t modified = 0;
    std::int64_t accessed = 0;
    std::int64_t created = 0;
    std::uint32_t linkCount = 1;
    std::uint32_t flags = 0;
    std::uint32_t ownerID = 0;
    EntryType type = EntryType::other;
    bool isMountPoint = false;

    bool isHidden() const;
    bool isDataless() const;
    bool isRestricted() const;
    bool isFirmlink() const;
    bool mayShareBlocks() const;
    // 0 for a cloud-only file, the private bytes of a file that may share blocks, else the
    // allocated bytes.
    std::int64_t honestSize() const;
    // The name with invalid UTF-8 replaced, for showing only; never for a path.
    std::string displayName() const;

    bool operator==(const RawEntry&) const = default;
};

}  // namespace kiv
