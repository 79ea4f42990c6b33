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

// The first `count` characters as a person counts them (ICU's character boundaries: an emoji
// family or a letter with its accents is one) of valid UTF-8; the whole text when it has fewer.
std::string firstCharacters(std::string_view text, std::size_t count);

}  // namespace kiv::platform::icuText
