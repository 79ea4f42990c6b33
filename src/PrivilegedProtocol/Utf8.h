// Small UTF-8 helpers for trimming and checking texts by Unicode scalar; internal to the module.
#pragma once

#include <cstddef>
#include <string_view>

namespace kiv::utf8 {

// Decodes the scalar at pos; returns its length in bytes, 0 when the bytes there are not UTF-8.
std::size_t decodeAt(std::string_view s, std::size_t pos, char32_t& scalar);
// Start of the scalar that ends at end (exclusive), or npos.
std::size_t startOfLast(std::string_view s, std::size_t end);

bool isSpaceSeparatorOrTab(char32_t c);  // tab and general category Zs
bool isWhiteSpace(char32_t c);           // the White_Space property
bool isControl(char32_t c);              // general category Cc

// Drops scalars matching pred from both ends; invalid bytes stop the trim.
template <typename Pred>
std::string_view trim(std::string_view s, Pred pred) {
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        char32_t c;
        std::size_t n = decodeAt(s, begin, c);
        if (n == 0 || !pred(c)) break;
        begin += n;
    }
    while (end > begin) {
        std::size_t start = startOfLast(s, end);
        if (start == std::string_view::npos || start < begin) break;
        char32_t c;
        if (decodeAt(s, start, c) != end - start || !pred(c)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}  // namespace kiv::utf8
