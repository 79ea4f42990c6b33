// The duplicate finder's hash cache: key, value, the store interface, and strict hex texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

struct FileHashKey {
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileHashKey&) const = default;
};

struct CachedHash {
    std::optional<std::string> partial;
    std::optional<std::string> full;
    bool operator==(const CachedHash&) const = default;
};

struct FileHashKeyHash {
    size_t operator()(const FileHashKey& k) const noexcept;
};

using HashMap = std::unordered_map<FileHashKey, CachedHash, FileHashKeyHash>;

class HashCaching {
public:
    virtual ~HashCaching() = default;
    virtual HashMap cachedHashes(const std::vector<FileHashKey>& keys) = 0;
    virtual void storeHashes(const HashMap& entries) = 0;
};

// Two lower-case hex digits per byte, no separator.
std::string hexString(std::span<const std::uint8_t> bytes);
std::string hexString(std::string_view bytes);
// The bytes a hex text spells; nothing for odd length or any byte outside 0-9, a-f, A-F.
std::optional<std::vector<std::uint8_t>> bytesFromHexString(std::string_view text);

}  // namespace kiv

template <>
struct std::hash<kiv::FileHashKey> : kiv::FileHashKeyHash {};
