// The selection's set of item ids. The ids sit in one dense array, in the order they went in, and a
// small open-addressing index of 8-byte slots points into it: each slot holds an entry number and
// 32 bits of the id's hash, so a probe that misses, and nearly every insert, never reads an id.
// A million ids cost a 16 MB index rather than a table of whole strings, and the ids are written
// and read in order. Passes over a whole result go through probe(), which hashes a few keys ahead
// and prefetches their slots, so a million lookups wait for memory a few times, not a million times.
#pragma once

#include <sys/mman.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kiv {

template <typename Key>
class BasicIDSet {
public:
    using Hash = std::uint64_t;

    BasicIDSet() = default;
    template <typename It>
    BasicIDSet(It first, It last) {
        for (; first != last; ++first) insert(std::string_view(*first));
    }
    BasicIDSet(std::initializer_list<std::string_view> ids) : BasicIDSet(ids.begin(), ids.end()) {}
    BasicIDSet(const BasicIDSet& other) {
        reserve(other.size_);
        for (std::size_t e = 0; e < other.keys_.size(); ++e)
            if (other.live_[e]) append(Key(other.keys_[e]), other.hashes_[e]);
    }
    BasicIDSet(BasicIDSet&& other) noexcept { swap(other); }
    BasicIDSet& operator=(BasicIDSet other) noexcept {
        swap(other);
        return *this;
    }
    ~BasicIDSet() { std::free(slots_); }

    void swap(BasicIDSet& other) noexcept {
        keys_.swap(other.keys_);
        hashes_.swap(other.hashes_);
        live_.swap(other.live_);
        std::swap(slots_, other.slots_);
        std::swap(capacity_, other.capacity_);
        std::swap(size_, other.size_);
        std::swap(deleted_, other.deleted_);
    }

    static Hash hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

    // Ids are mostly paths under 17 bytes: two overlapping 8-byte loads compare those without a
    // call into memcmp.
    static bool same(std::string_view a, std::string_view b) {
        const std::size_t n = a.size();
        if (n != b.size()) return false;
        if (n < 8 || n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a.data(), 8);
        std::memcpy(&b0, b.data(), 8);
        std::memcpy(&a1, a.data() + n - 8, 8);
        std::memcpy(&b1, b.data() + n - 8, 8);
        return a0 == b0 && a1 == b1;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Room for `count` ids without growing.
    void reserve(std::size_t count) {
        keys_.reserve(count);
        hashes_.reserve(count);
        live_.reserve(count);
        if (capacity_ == 0 || full(count)) rehash(capacityFor(count));
    }

    void clear() { BasicIDSet().swap(*this); }

    bool contains(std::string_view id) const { return contains(id, hash(id)); }
    bool contains(std::string_view id, Hash h) const { return find(id, h) != npos; }

    // True when the id was not there before.
    bool insert(std::string_view id) { return insert(id, hash(id)); }
    bool insert(std::string_view id, Hash h) {
        if (full(size_ + deleted_ + 1)) rehash(capacityFor(size_ + 1));
        const std::uint64_t tag = tagOf(h);
        std::size_t free = npos;
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const std::uint64_t s = slots_[i];
            if (s == emptySlot) {
                if (free == npos) free = i;
                break;
            }
            if (s == deletedSlot) {
                if (free == npos) free = i;
            } else if ((s & tagBits) == tag && same(keys_[entryOf(s)], id)) {
                return false;
            }
        }
        if (slots_[free] == deletedSlot) --deleted_;
        slots_[free] = tag | slotOf(keys_.size());
        pushEntry(Key(id), h);
        return true;
    }

    // True when the id was there. The entry stays behind as a gap until the next rehash.
    bool erase(std::string_view id) { return erase(id, hash(id)); }
    bool erase(std::string_view id, Hash h) {
        const std::size_t i = find(id, h);
        if (i == npos) return false;
        const std::size_t e = entryOf(slots_[i]);
        keys_[e] = Key();
        live_[e] = 0;
        slots_[i] = deletedSlot;
        --size_;
        ++deleted_;
        // Gaps are dropped once they outnumber the ids three to one, so a pass over the set stays
        // proportional to its size.
        if (keys_.size() - size_ > 3 * size_ + 64) rehash(capacity_);
        return true;
    }

    // Brings the slots of `h` towards the cache ahead of a lookup.
    void prefetch(Hash h) const {
        if (capacity_ == 0) return;
        __builtin_prefetch(&slots_[h & mask()]);
    }

    // Calls visit(element, hash) for each element of the range in order, hashing a batch of keys
    // and prefetching their slots before visiting them: the lookups of a batch then wait for
    // memory together rather than one after another. Before the visits, the batch's slots are read
    // and the id each one's hash leads to is prefetched too, so a hit compares ids in the cache.
    // `visit` may insert or erase.
    template <typename Range, typename KeyOf, typename Visit>
    void probe(const Range& range, KeyOf keyOf, Visit visit) const {
        probeHashed(range, [&](const auto& element) { return hash(keyOf(element)); }, visit);
    }
    // The same, for elements whose hash is known already.
    template <typename Range, typename HashOf, typename Visit>
    void probeHashed(const Range& range, HashOf hashOf, Visit visit) const {
        constexpr std::size_t batch = 64;
        using Element = std::remove_reference_t<decltype(*std::begin(range))>;
        std::array<Element*, batch> elements;
        std::array<Hash, batch> hashes;
        std::size_t n = 0;
        auto flush = [&] {
            for (std::size_t k = 0; k < n; ++k) prefetchEntry(hashes[k]);
            for (std::size_t k = 0; k < n; ++k) visit(*elements[k], hashes[k]);
            n = 0;
        };
        for (auto& element : range) {
            const Hash h = hashOf(element);
            prefetch(h);
            elements[n] = &element;
            hashes[n] = h;
            if (++n == batch) flush();
        }
        flush();
    }

    // Inserts, or erases, the keys of a range through probe(); returns how many went in, or out.
    template <typename Range, typename KeyOf>
    std::size_t insertAll(const Range& range, KeyOf keyOf) {
        std::size_t n = 0;
        probe(range, keyOf, [&](const auto& element, Hash h) { n += insert(keyOf(element), h); });
        return n;
    }
    template <typename Range, typename KeyOf>
    std::size_t eraseAll(const Range& range, KeyOf keyOf) {
        std::size_t n = 0;
        probe(range, keyOf, [&](const auto& element, Hash h) { n += erase(keyOf(element), h); });
        return n;
    }

    // A set of the keys of a range the caller knows holds no id twice and nothing else: no key is
    // compared, each one is only placed. `room` ids fit in it without growing.
    template <typename Range, typename KeyOf>
    static BasicIDSet ofDistinct(const Range& range, KeyOf keyOf, std::size_t room) {
        BasicIDSet set;
        set.reserve(room);
        set.probe(range, keyOf, [&](const auto& element, Hash h) {
            if (set.full(set.size_ + 1)) set.rehash(capacityFor(set.size_ + 1));
            set.place(set.keys_.size(), h);
            set.pushEntry(Key(keyOf(element)), h);
        });
        return set;
    }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Key;
        using difference_type = std::ptrdiff_t;
        using pointer = const Key*;
        using reference = const Key&;

        Iterator() = default;
        Iterator(const BasicIDSet* set, std::size_t e) : set_(set), e_(e) { skip(); }
        const Key& operator*() const { return set_->keys_[e_]; }
        const Key* operator->() const { return &set_->keys_[e_]; }
        Iterator& operator++() {
            ++e_;
            skip();
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& o) const { return e_ == o.e_; }

    private:
        void skip() {
            while (e_ < set_->live_.size() && !set_->live_[e_]) ++e_;
        }
        const BasicIDSet* set_ = nullptr;
        std::size_t e_ = 0;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, keys_.size()); }

    bool operator==(const BasicIDSet& other) const {
        if (size_ != other.size_) return false;
        for (std::size_t e = 0; e < keys_.size(); ++e)
            if (live_[e] && !other.contains(std::string_view(keys_[e]), hashes_[e])) return false;
        return true;
    }

private:
    // A slot is empty (0), deleted (1), or the hash's top half over the entry number plus two.
    static constexpr std::uint64_t emptySlot = 0, deletedSlot = 1, tagBits = 0xFFFFFFFF00000000u;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    static constexpr std::size_t maxEntries = 0xFFFFFFFFu - 2;

    static std::uint64_t tagOf(Hash h) { return h & tagBits; }
    static std::uint64_t slotOf(std::size_t entry) {
        if (entry >= maxEntries) throw std::length_error("too many ids");
        return entry + 2;
    }
    static std::size_t entryOf(std::uint64_t slot) { return static_cast<std::size_t>((slot & ~tagBits) - 2); }
    std::size_t mask() const { return capacity_ - 1; }
    // Linear probes stay short below three quarters, counting the deleted slots.
    bool full(std::size_t used) const { return used * 4 > capacity_ * 3; }

    // A power of two that keeps the set at most two thirds full.
    static std::size_t capacityFor(std::size_t count) {
        std::size_t c = 16;
        while (c * 2 < count * 3) c *= 2;
        return c;
    }

    // The id behind the first slot that carries h's tag, towards the cache; the slots of h are
    // expected there already.
    void prefetchEntry(Hash h) const {
        if (size_ == 0) return;
        const std::uint64_t tag = tagOf(h);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const std::uint64_t s = slots_[i];
            if (s == emptySlot) return;
            if ((s & tagBits) == tag && s != deletedSlot) {
                __builtin_prefetch(&keys_[entryOf(s)]);
                return;
            }
        }
    }

    std::size_t find(std::string_view id, Hash h) const {
        if (size_ == 0) return npos;
        const std::uint64_t tag = tagOf(h);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const std::uint64_t s = slots_[i];
            if (s == emptySlot) return npos;
            if ((s & tagBits) == tag && s != deletedSlot && same(keys_[entryOf(s)], id)) return i;
        }
    }

    void pushEntry(Key&& key, Hash h) {
        keys_.push_back(std::move(key));
        hashes_.push_back(h);
        live_.push_back(1);
        ++size_;
    }
    void append(Key&& key, Hash h) {
        if (full(size_ + 1)) rehash(capacityFor(size_ + 1));
        place(keys_.size(), h);
        pushEntry(std::move(key), h);
    }

    // Into the first empty slot, for an entry known to be absent.
    void place(std::size_t entry, Hash h) {
        std::size_t i = h & mask();
        while (slots_[i] != emptySlot) i = (i + 1) & mask();
        slots_[i] = tagOf(h) | slotOf(entry);
    }

    // A fresh index of `capacity` slots over the live entries, the gaps closed up.
    void rehash(std::size_t capacity) {
        auto* index = static_cast<std::uint64_t*>(zeroedAllocate(capacity * sizeof(std::uint64_t)));
        if (size_ != keys_.size()) {
            std::size_t kept = 0;
            for (std::size_t e = 0; e < keys_.size(); ++e) {
                if (!live_[e]) continue;
                if (kept != e) {
                    keys_[kept] = std::move(keys_[e]);
                    hashes_[kept] = hashes_[e];
                }
                ++kept;
            }
            keys_.resize(kept);
            hashes_.resize(kept);
            live_.assign(kept, 1);
        }
        std::free(slots_);
        slots_ = index;
        capacity_ = capacity;
        deleted_ = 0;
        for (std::size_t e = 0; e < keys_.size(); ++e) place(e, hashes_[e]);
    }

    // Large indexes sit in huge pages where the kernel has them: a pass over a big result probes
    // slots all over the index, and small pages would miss the TLB on nearly every probe.
    static void* zeroedAllocate(std::size_t bytes) {
        constexpr std::size_t huge = std::size_t(2) << 20;
        if (bytes < huge) {
            void* p = std::calloc(1, bytes);
            if (!p) throw std::bad_alloc();
            return p;
        }
        bytes = (bytes + huge - 1) / huge * huge;
        void* p = std::aligned_alloc(huge, bytes);
        if (!p) throw std::bad_alloc();
        madvise(p, bytes, MADV_HUGEPAGE);
        std::memset(p, 0, bytes);
        return p;
    }

    std::vector<Key> keys_;
    std::vector<Hash> hashes_;
    std::vector<std::uint8_t> live_;
    std::uint64_t* slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t deleted_ = 0;
};

// The selection: it owns its ids, since the screens may tick an id the result no longer lists.
using ItemIDSet = BasicIDSet<std::string>;
// Ids borrowed from items that outlive the set.
using ItemIDViews = BasicIDSet<std::string_view>;

}  // namespace kiv
