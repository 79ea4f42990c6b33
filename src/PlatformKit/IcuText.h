// Texts handed to and taken from ICU, which speaks UTF-16. An empty answer means the text could
// not be converted.
#pragma once

#include <unicode/utypes.h>

#include <string>
#include <string_view>
#include <vector>

namespace kiv::platform::icuText {

std::vector<UChar> utf16(std::string_view s);
std::string utf8(const UChar* s, int32_t length);

}  // namespace kiv::platform::icuText
