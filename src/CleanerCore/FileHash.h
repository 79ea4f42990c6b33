// The duplicate finder's hash cache: key, value, the store interface, and strict hex texts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// A digest text's first four bytes as a number (zeros past a shorter text): two texts whose heads
// differ differ, so most comparisons of digests read no text.
inline std::uint32_t digestHead(std::string_view text) {
    std::uint32_t head = 0;
    std::memcpy(&head, text.data(), std::min(text.size(), sizeof head));
    return head;
}

// What the cache holds for each of many keys, in the keys' order, the texts side by side in one
// block: a scan over a warm cache asks for every file's digests, and one allocation per digest
// costs more than reading them.
class CachedDigests {
public:
    CachedDigests() = default;
    explicit CachedDigests(std::size_t keys) : entries_(keys) {}

    std::size_t size() const { return picks_.empty() ? entries_.size() : picks_.size(); }
    // The digest texts of the key at `i`; views into this object, valid while it lives.
    std::optional<std::string_view> partial(std::size_t i) const {
        const Entry* e = entry(i);
        return e ? view(e->partial) : std::nullopt;
    }
    std::optional<std::string_view> full(std::size_t i) const {
        const Entry* e = entry(i);
        return e ? view(e->full) : std::nullopt;
    }
    bool found(std::size_t i) const {
        const Entry* e = entry(i);
        return e && e->found;
    }
    // digestHead() of the key's partial digest, read without its text; 0 where there is none.
    std::uint32_t partialHead(std::size_t i) const {
        const Entry* e = entry(i);
        return e ? e->partialHead : 0;
    }

    void set(std::size_t i, std::optional<std::string_view> partial, std::optional<std::string_view> full);
    // One more entry at the end, found; for an answer made entry by entry, never a picked one.
    void push(std::optional<std::string_view> partial, std::optional<std::string_view> full) {
        entries_.emplace_back();
        set(entries_.size() - 1, partial, full);
    }
    void reserve(std::size_t entries, std::size_t textBytes) {
        entries_.reserve(entries);
        if (texts_.empty()) texts_.emplace_back();  // moved from
        texts_.back().reserve(textBytes);
    }
    // An answer whose entry i is entry picks[i] of `rows`, or none where picks[i] is `unpicked`;
    // it takes over `rows` and reads them through the picks rather than copying any entry.
    static constexpr std::uint32_t unpicked = 0xFFFFFFFFu;
    static CachedDigests picked(CachedDigests&& rows, std::vector<std::uint32_t> picks);
    // The entries of every part one after another, each part's texts taken over where they are;
    // the entries are copied on up to `jobs` pool jobs. No part may be a picked one.
    static CachedDigests joined(std::vector<CachedDigests>&& parts, int jobs);

private:
    struct Text {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
        bool present = false;
        std::uint8_t block = 0;  // in texts_
    };
    struct Entry {
        Text partial, full;
        std::uint32_t partialHead = 0;
        bool found = false;
    };
    std::optional<std::string_view> view(const Text& t) const {
        if (!t.present) return std::nullopt;
        return std::string_view(texts_[t.block].data() + t.at, t.size);
    }
    Text keep(std::optional<std::string_view> text);
    const Entry* entry(std::size_t i) const {
        if (picks_.empty()) return &entries_[i];
        return picks_[i] == unpicked ? nullptr : &entries_[picks_[i]];
    }

    std::vector<Entry> entries_;
    // Blocks of texts side by side; answers put together from parts keep each part's block.
    std::vector<std::vector<char>> texts_ = std::vector<std::vector<char>>(1);
    std::vector<std::uint32_t> picks_;  // empty: entry i is the key at i
};

class HashCaching {
public:
    virtual ~HashCaching() = default;
    virtual HashMap cachedHashes(const std::vector<FileHashKey>& keys) = 0;
    virtual void storeHashes(const HashMap& entries) = 0;
    // The same answer as cachedHashes, by position in `keys`.
    virtual CachedDigests cachedDigests(const std::vector<FileHashKey>& keys) = 0;
    // Said as a scan begins that will soon ask for about every stored digest: the store may read
    // them all meanwhile and answer the next cachedDigests from that. Nothing by default.
    virtual void readAhead() {}
};

// The map form of an answer by position.
HashMap hashMapOf(const std::vector<FileHashKey>& keys, const CachedDigests& digests);

// Two lower-case hex digits per byte, no separator.
std::string hexString(std::span<const std::uint8_t> bytes);
std::string hexString(std::string_view bytes);
// The bytes a hex text spells; nothing for odd length or any byte outside 0-9, a-f, A-F.
std::optional<std::vector<std::uint8_t>> bytesFromHexString(std::string_view text);

}  // namespace kiv

template <>
struct std::hash<kiv::FileHashKey> : kiv::FileHashKeyHash {};
