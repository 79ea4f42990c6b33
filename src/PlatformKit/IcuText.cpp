#include "PlatformKit/IcuText.h"

#include <unicode/ustring.h>

namespace kiv::platform::icuText {

std::vector<UChar> utf16(std::string_view s) {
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
    std::string out(static_cast<size_t>(length) * 3 + 1, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, s, length, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(written));
    return out;
}

}  // namespace kiv::platform::icuText
