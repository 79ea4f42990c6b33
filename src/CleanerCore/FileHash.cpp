/*
 * Packs the digests of many keys into shared text blocks and converts between raw bytes, hex and
 * the map form. An entry holds no text itself, only a block number, an offset and a size, so
 * entries can be copied cheaply and blocks can change hands whole. Answers are built by set, then
 * may be joined from parts or read through picks; those last two consume what they are given.
 */
#include "CleanerCore/FileHash.h"

#include "CleanerCore/BlockingIO.h"

namespace kiv {

size_t FileHashKeyHash::operator()(const FileHashKey& k) const noexcept {
    size_t h = 0;
    // The running hash feeds into each step, so the order of the fields matters and equal values
    // in different fields do not simply cancel out.
    for (std::int64_t v : {k.device, k.inode, k.size, k.modified})
        h ^= std::hash<std::int64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

CachedDigests::Text CachedDigests::keep(std::optional<std::string_view> text) {
    // Absent is not the same as empty: an empty text is kept with size 0 and marked present.
    if (!text) return {};
    if (texts_.empty()) texts_.emplace_back();  // moved from
    std::vector<char>& block = texts_.back();
    // Offsets rather than pointers, because the insert below may move the block. With 40 bytes
    // already in the block, a text of 16 gets offset 40 and size 16.
    Text t{static_cast<std::uint32_t>(block.size()), static_cast<std::uint32_t>(text->size()), true,
           static_cast<std::uint8_t>(texts_.size() - 1)};
    block.insert(block.end(), text->begin(), text->end());
    return t;
}

void CachedDigests::set(std::size_t i, std::optional<std::string_view> partial, std::optional<std::string_view> full) {
    if (!picks_.empty()) {
        // A picked answer gets an entry of its own for this key, so the rows stay as they were.
        picks_[i] = static_cast<std::uint32_t>(entries_.size());
        entries_.emplace_back();
        i = picks_[i];
    }
    // Bound only now, as the emplace_back above may have moved the entries.
    Entry& e = entries_[i];
    e.partial = keep(partial);
    e.full = keep(full);
    e.partialHead = partial ? digestHead(*partial) : 0;
    // Found even when both texts are absent, which tells a known key without digests from an
    // unknown one.
    e.found = true;
}

CachedDigests CachedDigests::joined(std::vector<CachedDigests>&& parts, int jobs) {
    CachedDigests out;
    // A new object starts with one empty block; dropping it makes the first part's first block
    // number 0.
    out.texts_.clear();
    std::vector<std::size_t> firstEntry, firstBlock;
    std::size_t entries = 0;
    for (CachedDigests& part : parts) {
        firstEntry.push_back(entries);
        firstBlock.push_back(out.texts_.size());
        entries += part.entries_.size();
        for (auto& block : part.texts_) out.texts_.push_back(std::move(block));
    }
    if (out.texts_.empty()) out.texts_.emplace_back();
    BlockingIO::resizeTouched(out.entries_, entries, jobs);
    BlockingIO::forEach(parts.size(), jobs, [&](std::size_t p) {
        // Offsets stay valid since blocks move whole; only block numbers change. With three parts
        // of one block each, the last part's block 0 becomes block 2. Each job writes just its own
        // part's range of entries, so they need no lock.
        const auto shift = static_cast<std::uint8_t>(firstBlock[p]);
        Entry* to = out.entries_.data() + firstEntry[p];
        for (Entry e : parts[p].entries_) {
            e.partial.block = static_cast<std::uint8_t>(e.partial.block + shift);
            e.full.block = static_cast<std::uint8_t>(e.full.block + shift);
            *to++ = e;
        }
    });
    parts.clear();
    return out;
}

CachedDigests CachedDigests::picked(CachedDigests&& rows, std::vector<std::uint32_t> picks) {
    CachedDigests out = std::move(rows);
    out.picks_ = std::move(picks);
    // A zero-key answer has nothing to read through.
    if (out.picks_.empty()) out.entries_.clear();
    return out;
}

HashMap hashMapOf(const std::vector<FileHashKey>& keys, const CachedDigests& digests) {
    HashMap out;
    out.reserve(keys.size());
    auto owned = [](std::optional<std::string_view> s) {
        return s ? std::optional<std::string>(std::string(*s)) : std::nullopt;
    };
    // Keys not found are left out, and of equal keys the first found one wins, since try_emplace
    // keeps an existing value.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (digests.found(i)) out.try_emplace(keys[i], CachedHash{owned(digests.partial(i)), owned(digests.full(i))});
    return out;
}

std::string hexString(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string hexString(std::string_view bytes) {
    return hexString(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

namespace {
int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Empty text gives an empty vector, not nothing. One bad digit rejects the whole text, so no
// partial result gets out.
std::optional<std::vector<std::uint8_t>> bytesFromHexString(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

}  // namespace kiv
