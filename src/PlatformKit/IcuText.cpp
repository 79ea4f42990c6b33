/*
 * Converts between UTF-8 and ICU's UTF-16 in one pass, using buffers sized for the worst case, and
 * cuts UTF-8 text at character boundaries.
 */
#include "PlatformKit/IcuText.h"

#include <unicode/ubrk.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace kiv::platform::icuText {

std::vector<UChar> utf16(std::string_view s) {
    // A UTF-8 byte never yields more than one UTF-16 unit, so this always has room, terminator
    // included.
    std::vector<UChar> out(s.size() * 2 + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, s.data(), static_cast<int32_t>(s.size()),
                  &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string utf8(const UChar* s, int32_t length) {
    // One unit needs at most three bytes, and a surrogate pair four for its two units. The length
    // must be the real count, not ICU's -1 for terminated text.
    std::string out(static_cast<size_t>(length) * 3 + 1, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, s, length, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(written));
    return out;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count) return std::string(text);  // never more characters than bytes
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* breaks = U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status) : nullptr;
    if (breaks) ubrk_setUText(breaks, ut, &status);
    std::string out(text);
    if (U_SUCCESS(status)) {
        // UText over UTF-8 counts in bytes, so a boundary is where to cut.
        int32_t end = ubrk_first(breaks);
        for (std::size_t i = 0; i < count && end != UBRK_DONE; ++i) end = ubrk_next(breaks);
        // For "e" with a combining accent (3 bytes) and "x", a count of 1 moves from 0 to 3 and
        // keeps three bytes. Running out of boundaries leaves the text whole.
        if (end != UBRK_DONE) out.resize(static_cast<std::size_t>(end));
    }
    if (breaks) ubrk_close(breaks);
    if (ut) utext_close(ut);
    return out;
}

}  // namespace kiv::platform::icuText
