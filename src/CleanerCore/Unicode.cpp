/*
 * Normalises, lowers, trims, splits and repairs UTF-8 text on top of utf8proc. The decoding loops
 * share one pattern: utf8proc_iterate gives the length of the next scalar, or zero or less when
 * the bytes there are not valid, and each function then has its own answer, such as giving up,
 * keeping the byte or replacing it. No state is kept between calls.
 */
#include "CleanerCore/Unicode.h"

#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace kiv::Unicode {

namespace {
bool isASCII(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
}  // namespace

bool isValidUTF8(std::string_view text) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

std::string nfc(std::string_view text) {
    // ASCII text is its own NFC form, so the library call and its allocation are spared.
    if (isASCII(text)) return std::string(text);
    utf8proc_uint8_t* out = nullptr;
    utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                      static_cast<utf8proc_ssize_t>(text.size()), &out,
                                      static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // A negative count is an error code, invalid UTF-8 among the causes, and leaves no buffer to
    // free.
    if (n < 0) return std::string(text);
    // The library allocates the result with malloc and leaves it to the caller; holding it before
    // the string is built frees it even if that allocation throws.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> hold(out, &std::free);
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two ASCII texts that differ in bytes have different NFC forms, so there is nothing to
    // normalise.
    if (isASCII(a) && isASCII(b)) return false;
    return nfc(a) == nfc(b);
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        if (*p < 0x80) {
            out += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p + ('a' - 'A') : *p);
            ++p;
            --left;
            continue;
        }
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // Stepping over one byte, rather than the rest of the text, lets decoding pick up again at
        // the next valid scalar.
        if (n <= 0) {
            out += static_cast<char>(*p);
            ++p;
            --left;
            continue;
        }
        // Four bytes hold the longest UTF-8 scalar. The lowered scalar may have another length
        // than the original, as the Kelvin sign of three bytes becomes a one-byte k, so offsets
        // into the result are not offsets into the text.
        utf8proc_uint8_t buffer[4];
        utf8proc_ssize_t written = utf8proc_encode_char(utf8proc_tolower(cp), buffer);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
        p += n;
        left -= n;
    }
    return out;
}

std::string displayText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(bytes.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {
            // The UTF-8 form of U+FFFD, written once for each bad byte: 0xFF 0xFE gives two marks.
            out += "\xEF\xBF\xBD";
            ++p;
            --left;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        p += n;
        left -= n;
    }
    return out;
}

bool beginsWithIgnoringASCIICase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Only the prefix's length is compared, so an empty prefix matches any text.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

namespace {
bool isWhiteSpace(utf8proc_int32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
}  // namespace

std::string_view trimmedWhitespace(std::string_view text) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p + begin, static_cast<utf8proc_ssize_t>(end - begin), &cp);
        if (n <= 0 || !isWhiteSpace(cp)) break;
        begin += static_cast<std::size_t>(n);
    }
    while (end > begin) {
        // The last scalar starts at the last byte that is not a continuation byte.
        std::size_t start = end - 1;
        while (start > begin && (p[start] & 0xC0) == 0x80) --start;
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p + start, static_cast<utf8proc_ssize_t>(end - start), &cp);
        // The scalar must reach exactly to the end. With a space followed by a stray 0x80, the
        // search backs up to the space, decodes one byte where two remain, and the trim stops
        // there.
        if (n <= 0 || static_cast<std::size_t>(n) != end - start || !isWhiteSpace(cp)) break;
        end = start;
    }
    // The result points into the caller's text and is valid only as long as that text is.
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> wordsBetweenWhitespace(std::string_view text) {
    std::vector<std::string_view> words;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t start = 0, at = 0;
    while (at < text.size()) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p + at, static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
        // The position moves on but the start of the word stays, which keeps the bad byte inside
        // the word.
        if (n <= 0) {
            ++at;
            continue;
        }
        if (isWhiteSpace(cp)) {
            // A second space in a row finds the position equal to the start, so no empty word is
            // added: "a  b" gives "a" and "b".
            if (at > start) words.push_back(text.substr(start, at - start));
            start = at + static_cast<std::size_t>(n);
        }
        at += static_cast<std::size_t>(n);
    }
    // The last word has no white space after it to end it in the loop.
    if (at > start) words.push_back(text.substr(start, at - start));
    return words;
}

}  // namespace kiv::Unicode
