// An entry's name in 16 bytes. Up to 15 bytes are held inside; a longer name is either owned
// (its own allocation, kept and reused when the name is assigned again) or borrowed from storage
// that outlives it, which is how the walker keeps a huge folder's names in a few large blocks
// instead of one allocation each. Copying always gives an owned name, so a copy taken from a
// listing stays valid after the listing is gone; only a move keeps a borrowed name borrowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kiv {

class EntryName {
public:
    static constexpr std::size_t inlineCapacity = 15;

    EntryName() noexcept { setInline(nullptr, 0); }
    EntryName(std::string_view text) { init(text.data(), text.size()); }
    EntryName(const char* text) { init(text, std::strlen(text)); }
    EntryName(const std::string& text) { init(text.data(), text.size()); }
    EntryName(const EntryName& other) { init(other.data(), other.size()); }
    EntryName(EntryName&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.setInline(nullptr, 0);
    }
    ~EntryName() { release(); }

    EntryName& operator=(const EntryName& other) {
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    EntryName& operator=(EntryName&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.setInline(nullptr, 0);
        }
        return *this;
    }
    EntryName& operator=(std::string_view text) { return assign(text.data(), text.size()); }
    EntryName& operator=(const char* text) { return assign(text, std::strlen(text)); }
    EntryName& operator=(const std::string& text) { return assign(text.data(), text.size()); }

    // An owned copy of the bytes; reuses this name's own allocation when it is large enough.
    EntryName& assign(const char* text, std::size_t length);
    // Points at `length` bytes followed by a zero byte that stay put for as long as this name is
    // used; short names are copied in all the same.
    void borrow(const char* text, std::size_t length) noexcept {
        if (length <= inlineCapacity) {
            release();
            setInline(text, length);
            return;
        }
        release();
        setFar(text, length, borrowedTag);
    }

    const char* data() const noexcept { return isFar() ? farPointer() : reinterpret_cast<const char*>(bytes_); }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return isFar() ? farLength() : inlineCapacity - bytes_[tagAt]; }
    bool empty() const noexcept { return size() == 0; }
    char operator[](std::size_t i) const noexcept { return data()[i]; }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }
    // Implicit, so that a name serves wherever the text of a name did.
    operator std::string() const { return str(); }
    std::string str() const { return std::string(data(), size()); }

    friend bool operator==(const EntryName& a, const EntryName& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const EntryName& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const EntryName& a, const char* b) noexcept { return a.view() == b; }
    friend bool operator==(const EntryName& a, const std::string& b) noexcept { return a.view() == b; }
    friend std::string operator+(const std::string& a, const EntryName& b) {
        std::string out;
        out.reserve(a.size() + b.size());
        return out.append(a).append(b.view());
    }
    friend std::string operator+(std::string&& a, const EntryName& b) { return std::move(a.append(b.view())); }
    friend std::ostream& operator<<(std::ostream& out, const EntryName& name);

private:
    // Byte 15: for an inline name 15 minus its length, so a name of 15 bytes ends in the zero
    // byte it needs; for a far one a tag with the high bit set.
    static constexpr std::size_t tagAt = 15;
    static constexpr unsigned char ownedTag = 0x81, borrowedTag = 0x82;

    bool isFar() const noexcept { return bytes_[tagAt] >= 0x80; }
    const char* farPointer() const noexcept {
        const char* p;
        std::memcpy(&p, bytes_, sizeof p);
        return p;
    }
    std::size_t farLength() const noexcept {
        std::uint32_t n;
        std::memcpy(&n, bytes_ + 8, sizeof n);
        return n;
    }
    // What an owned name's allocation holds, its zero byte included; a rule of its length alone,
    // so nothing else needs storing.
    static std::size_t ownedCapacity(std::size_t length) noexcept {
        std::size_t c = 32;
        while (c < length + 1) c *= 2;
        return c;
    }
    void setInline(const char* text, std::size_t length) noexcept {
        std::memset(bytes_, 0, sizeof bytes_);
        if (length > 0) std::memcpy(bytes_, text, length);
        bytes_[tagAt] = static_cast<unsigned char>(inlineCapacity - length);
    }
    void setFar(const char* text, std::size_t length, unsigned char tag) noexcept {
        std::memcpy(bytes_, &text, sizeof text);
        auto n = static_cast<std::uint32_t>(length);
        std::memcpy(bytes_ + 8, &n, sizeof n);
        bytes_[12] = bytes_[13] = bytes_[14] = 0;
        bytes_[tagAt] = tag;
    }
    void init(const char* text, std::size_t length) {
        setInline(nullptr, 0);
        assign(text, length);
    }
    void release() noexcept {
        if (bytes_[tagAt] == ownedTag) delete[] const_cast<char*>(farPointer());
    }

    alignas(8) unsigned char bytes_[16];
};

}  // namespace kiv
