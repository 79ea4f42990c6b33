// The selection's set of item ids: an open-addressing hash set with one control byte per slot, so
// a lookup that misses reads only the small control array, and no insert allocates a node. Passes
// over a whole result go through probe(), which hashes a few keys ahead and prefetches their slots,
// so a million lookups wait for memory a few times, not a million times.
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
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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
        for (const auto& k : other) insert(std::string_view(k));
    }
    BasicIDSet(BasicIDSet&& other) noexcept { swap(other); }
    BasicIDSet& operator=(BasicIDSet other) noexcept {
        swap(other);
        return *this;
    }
    ~BasicIDSet() { destroy(); }

    void swap(BasicIDSet& other) noexcept {
        std::swap(control_, other.control_);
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
        if (capacity_ == 0 || full(count)) rehash(capacityFor(count));
    }

    void clear() { BasicIDSet().swap(*this); }

    bool contains(std::string_view id) const { return contains(id, hash(id)); }
    bool contains(std::string_view id, Hash h) const { return find(id, h) != npos; }

    // True when the id was not there before.
    bool insert(std::string_view id) { return insert(id, hash(id)); }
    bool insert(std::string_view id, Hash h) {
        if (full(size_ + deleted_ + 1)) rehash(capacityFor(size_ + 1));
        const std::uint8_t tag = tagOf(h);
        std::size_t free = npos;
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const std::uint8_t c = control_[i];
            if (c == emptySlot) {
                if (free == npos) free = i;
                break;
            }
            if (c == deletedSlot) {
                if (free == npos) free = i;
            } else if (c == tag && same(slots_[i], id)) {
                return false;
            }
        }
        if (control_[free] == deletedSlot) --deleted_;
        new (&slots_[free]) Key(id);
        control_[free] = tag;
        ++size_;
        return true;
    }

    // True when the id was there.
    bool erase(std::string_view id) { return erase(id, hash(id)); }
    bool erase(std::string_view id, Hash h) {
        const std::size_t i = find(id, h);
        if (i == npos) return false;
        slots_[i].~Key();
        control_[i] = deletedSlot;
        --size_;
        ++deleted_;
        return true;
    }

    // Brings the slots of `h` towards the cache ahead of a lookup.
    void prefetch(Hash h) const {
        if (capacity_ == 0) return;
        __builtin_prefetch(&control_[h & mask()]);
        __builtin_prefetch(&slots_[h & mask()]);
    }

    // Calls visit(element, hash) for each element of the range in order, hashing a batch of keys
    // and prefetching their slots before visiting them: the lookups of a batch then wait for
    // memory together rather than one after another. `visit` may insert or erase.
    template <typename Range, typename KeyOf, typename Visit>
    void probe(const Range& range, KeyOf keyOf, Visit visit) const {
        constexpr std::size_t batch = 64;
        using Element = std::remove_reference_t<decltype(*std::begin(range))>;
        std::array<Element*, batch> elements;
        std::array<Hash, batch> hashes;
        std::size_t n = 0;
        auto flush = [&] {
            for (std::size_t k = 0; k < n; ++k) visit(*elements[k], hashes[k]);
            n = 0;
        };
        for (auto& element : range) {
            const Hash h = hash(keyOf(element));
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

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Key;
        using difference_type = std::ptrdiff_t;
        using pointer = const Key*;
        using reference = const Key&;

        Iterator() = default;
        Iterator(const BasicIDSet* set, std::size_t i) : set_(set), i_(i) { skip(); }
        const Key& operator*() const { return set_->slots_[i_]; }
        const Key* operator->() const { return &set_->slots_[i_]; }
        Iterator& operator++() {
            ++i_;
            skip();
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& o) const { return i_ == o.i_; }

    private:
        void skip() {
            while (i_ < set_->capacity_ && set_->control_[i_] < fullSlot) ++i_;
        }
        const BasicIDSet* set_ = nullptr;
        std::size_t i_ = 0;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, capacity_); }

    bool operator==(const BasicIDSet& other) const {
        if (size_ != other.size_) return false;
        for (const auto& k : *this)
            if (!other.contains(std::string_view(k))) return false;
        return true;
    }

private:
    static constexpr std::uint8_t emptySlot = 0, deletedSlot = 1, fullSlot = 0x80;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The top seven bits of the hash, kept beside each full slot so most probes never read a key.
    static std::uint8_t tagOf(Hash h) { return static_cast<std::uint8_t>(fullSlot | (h >> 57)); }
    std::size_t mask() const { return capacity_ - 1; }
    // Linear probes stay short below three quarters, counting the deleted slots.
    bool full(std::size_t used) const { return used * 4 > capacity_ * 3; }

    // A power of two that keeps the set at most two thirds full.
    static std::size_t capacityFor(std::size_t count) {
        std::size_t c = 16;
        while (c * 2 < count * 3) c *= 2;
        return c;
    }

    std::size_t find(std::string_view id, Hash h) const {
        if (size_ == 0) return npos;
        const std::uint8_t tag = tagOf(h);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const std::uint8_t c = control_[i];
            if (c == emptySlot) return npos;
            if (c == tag && same(slots_[i], id)) return i;
        }
    }

    void rehash(std::size_t capacity) {
        BasicIDSet bigger;
        bigger.capacity_ = capacity;
        bigger.control_ = std::make_unique<std::uint8_t[]>(capacity);  // zeroed: all empty
        // Raw storage: a slot holds a key only while its control byte says so.
        bigger.slots_ = static_cast<Key*>(hugeAllocate(capacity * sizeof(Key)));
        for (std::size_t i = 0; i < capacity_; ++i)
            if (control_[i] >= fullSlot) bigger.place(std::move(slots_[i]));
        swap(bigger);
    }

    // Into the first free slot, for a key known to be absent.
    void place(Key&& key) {
        const Hash h = hash(std::string_view(key));
        std::size_t i = h & mask();
        while (control_[i] != emptySlot) i = (i + 1) & mask();
        new (&slots_[i]) Key(std::move(key));
        control_[i] = tagOf(h);
        ++size_;
    }

    void destroy() {
        if (!slots_) return;
        if constexpr (!std::is_trivially_destructible_v<Key>)
            for (std::size_t i = 0; i < capacity_; ++i)
                if (control_[i] >= fullSlot) slots_[i].~Key();
        std::free(slots_);
        slots_ = nullptr;
    }

    // Large tables sit in huge pages where the kernel has them: a pass over a big result probes
    // slots all over the table, and small pages would miss the TLB on nearly every probe.
    static void* hugeAllocate(std::size_t bytes) {
        constexpr std::size_t huge = std::size_t(2) << 20;
        if (bytes < huge) {
            void* p = std::malloc(bytes);
            if (!p) throw std::bad_alloc();
            return p;
        }
        bytes = (bytes + huge - 1) / huge * huge;
        void* p = std::aligned_alloc(huge, bytes);
        if (!p) throw std::bad_alloc();
        madvise(p, bytes, MADV_HUGEPAGE);
        return p;
    }

    std::unique_ptr<std::uint8_t[]> control_;
    Key* slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t deleted_ = 0;
};

// The selection: it owns its ids, since the screens may tick an id the result no longer lists.
using ItemIDSet = BasicIDSet<std::string>;
// Ids borrowed from items that outlive the set.
using ItemIDViews = BasicIDSet<std::string_view>;

}  // namespace kiv
