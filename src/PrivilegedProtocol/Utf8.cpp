/*
 * Decodes UTF-8 strictly, one scalar at a time, and sorts scalars into classes by fixed ranges; a
 * failed decode leaves scalar untouched, so callers must look at the returned length first.
 */
#include "PrivilegedProtocol/Utf8.h"

namespace kiv::utf8 {

std::size_t decodeAt(std::string_view s, std::size_t pos, char32_t& scalar) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // Read before any length check, so pos must lie below s.size().
    unsigned char b0 = byte(pos);
    std::size_t len;
    char32_t c;
    if (b0 < 0x80) {
        scalar = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
    } else {
        return 0;
    }
    if (pos + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(pos + k);
        if ((b & 0xC0) != 0x80) return 0;
        c = c << 6 | (b & 0x3F);
    }
    // Smallest scalar each length may carry, indexed by len: C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    scalar = c;
    return len;
}

std::size_t startOfLast(std::string_view s, std::size_t end) {
    std::size_t i = end;
    // No form is longer than four bytes. The result is only a candidate: a cut-off E2 82 still
    // yields the E2, so the caller must confirm the length with decodeAt.
    for (int k = 0; k < 4 && i > 0; ++k) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return i;
    }
    return std::string_view::npos;
}

bool isSpaceSeparatorOrTab(char32_t c) {
    return c == '\t' || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || isSpaceSeparatorOrTab(c);
}

bool isControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace kiv::utf8
