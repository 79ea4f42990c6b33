// One folder entry as the bulk reader delivers it, and the rule for how many bytes it really takes
// on disk. The name holds the bytes the file system returned, so that joining it to its folder leads
// back to the same file even when it is not valid UTF-8; `displayName()` is for showing it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "FileSystemKit/EntryName.h"

namespace kiv {

enum class EntryType : std::uint8_t { file = 0, directory = 1, symlink = 2, other = 3 };

namespace entrytype {
std::optional<EntryType> fromRawValue(std::uint8_t raw);
inline std::uint8_t rawValue(EntryType t) { return static_cast<std::uint8_t>(t); }
}  // namespace entrytype

// std::optional's interface in the room of the value alone: one value that a field never takes
// (the lowest for a signed type, the highest for an unsigned one) stands for "none". A huge
// folder's listing holds two of these per entry.
template <class T>
class PackedOptional {
public:
    static constexpr T none = std::is_signed_v<T> ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();

    constexpr PackedOptional() noexcept = default;
    constexpr PackedOptional(std::nullopt_t) noexcept {}
    constexpr PackedOptional(T value) noexcept : value_(value) {}
    constexpr PackedOptional(const std::optional<T>& value) noexcept : value_(value ? *value : none) {}

    constexpr bool has_value() const noexcept { return value_ != none; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr T operator*() const noexcept { return value_; }
    T value() const {
        if (!has_value()) throw std::bad_optional_access();
        return value_;
    }
    constexpr T value_or(T fallback) const noexcept { return has_value() ? value_ : fallback; }
    constexpr void reset() noexcept { value_ = none; }
    constexpr operator std::optional<T>() const noexcept { return has_value() ? std::optional<T>(value_) : std::nullopt; }

    constexpr bool operator==(const PackedOptional&) const = default;
    friend constexpr bool operator==(const PackedOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }

private:
    T value_ = none;
};

struct RawEntry {
    // Wide fields first and the narrow ones packed at the end: a huge folder's listing holds one
    // of these per entry.
    EntryName name;  // bytes as on disk
    std::int64_t device = 0;  // whole Linux device number (major and minor do not fit 32 bits)
    std::uint64_t fileID = 0;
    std::int64_t logicalSize = 0;
    std::int64_t allocatedSize = 0;
    PackedOptional<std::int64_t> privateSize;
    PackedOptional<std::uint64_t> extendedFlags;
    std::int64_t modified = 0;
    std::int64_t accessed = 0;
    std::int64_t created = 0;
    // The last status change in nanoseconds since 1970, one field for what a file's identity
    // needs, so that a stage working from the listing never asks for the file's status again.
    std::int64_t changedNanoseconds = 0;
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
