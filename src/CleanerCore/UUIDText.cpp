/*
 * Formats sixteen bytes as the 8-4-4-4-12 text, draws random ones and reads the text back.
 * Formatting writes upper-case digits while parsing takes either case, so text that is parsed and
 * formatted again can come back changed in case, but not in value.
 */
#include "CleanerCore/UUIDText.h"

#include <sys/random.h>

#include <cstdio>
#include <stdexcept>

namespace kiv {

std::string uuidText(const UUIDBytes& b) {
    // The 36 characters and the terminating null that snprintf writes.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string randomUUIDText() {
    UUIDBytes b {};
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop asks for the rest until the
    // array is full.
    while (got < b.size()) {
        ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
        if (n <= 0) throw std::runtime_error("no random bytes");
        got += static_cast<size_t>(n);
    }
    // Version 4 goes into the high half of byte 6 and the variant bits 10 into the top of byte 8:
    // 0xFF becomes 0x4F here and 0xBF there.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    return uuidText(b);
}

std::optional<UUIDBytes> parseUUIDText(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    UUIDBytes b{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // The groups between hyphens have even lengths, so a pair of digits does not straddle a
        // hyphen and i + 1 stays below 36.
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        b[at++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return b;
}

}  // namespace kiv
