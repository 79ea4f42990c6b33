// The items a clean is handed, read in order and never copied: either a block of items (a vector's)
// or the addresses of items that stand elsewhere, as the ticked ones of a result do. It owns
// nothing, so what it names must stay put until the clean returns; an engine that keeps items past
// its call takes a copy().
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "CleanerCore/ScanItem.h"

namespace kiv {

class ItemsToClean {
public:
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ScanItem;
        using difference_type = std::ptrdiff_t;
        using pointer = const ScanItem*;
        using reference = const ScanItem&;

        Iterator() = default;
        const ScanItem& operator*() const { return addresses_ ? *addresses_[k_] : block_[k_]; }
        const ScanItem* operator->() const { return &**this; }
        const ScanItem& operator[](difference_type n) const { return *(*this + n); }
        Iterator& operator++() { return ++k_, *this; }
        Iterator operator++(int) { return Iterator(block_, addresses_, k_++); }
        Iterator& operator--() { return --k_, *this; }
        Iterator operator--(int) { return Iterator(block_, addresses_, k_--); }
        Iterator& operator+=(difference_type n) { return k_ += n, *this; }
        Iterator& operator-=(difference_type n) { return k_ -= n, *this; }
        friend Iterator operator+(Iterator i, difference_type n) { return i += n; }
        friend Iterator operator+(difference_type n, Iterator i) { return i += n; }
        friend Iterator operator-(Iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.k_ - b.k_; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.k_ == b.k_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.k_ <=> b.k_; }

    private:
        friend class ItemsToClean;
        Iterator(const ScanItem* block, const ScanItem* const* addresses, difference_type k)
            : block_(block), addresses_(addresses), k_(k) {}
        const ScanItem* block_ = nullptr;
        const ScanItem* const* addresses_ = nullptr;
        difference_type k_ = 0;
    };

    ItemsToClean() = default;
    ItemsToClean(const std::vector<ScanItem>& items) : block_(items.data()), size_(items.size()) {}
    ItemsToClean(std::span<const ScanItem> items) : block_(items.data()), size_(items.size()) {}
    // A list written in a call, as small callers do. Its items last until that call returns, which
    // is all a clean needs; a list kept in a variable would not outlive the line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
    ItemsToClean(std::initializer_list<ScanItem> items) : block_(items.begin()), size_(items.size()) {}
#pragma GCC diagnostic pop
    ItemsToClean(const std::vector<const ScanItem*>& items) : addresses_(items.data()), size_(items.size()) {}
    ItemsToClean(std::span<const ScanItem* const> items) : addresses_(items.data()), size_(items.size()) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ScanItem& operator[](std::size_t k) const { return addresses_ ? *addresses_[k] : block_[k]; }
    const ScanItem& front() const { return (*this)[0]; }
    const ScanItem& back() const { return (*this)[size_ - 1]; }
    Iterator begin() const { return Iterator(block_, addresses_, 0); }
    Iterator end() const { return Iterator(block_, addresses_, static_cast<std::ptrdiff_t>(size_)); }

    std::vector<ScanItem> copy() const { return std::vector<ScanItem>(begin(), end()); }

private:
    const ScanItem* block_ = nullptr;
    const ScanItem* const* addresses_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kiv
