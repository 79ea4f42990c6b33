// Percent-encoding of text for a URL part: ASCII letters and digits stay, as do the characters a
// part allows as they are; every other byte becomes "%" and two upper-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

std::string percentEncoded(std::string_view text, std::string_view alsoPlain);
// Each "%" and two hexadecimal digits back to its byte; any other "%" stays as written.
std::string percentDecoded(std::string_view text);

}  // namespace kiv
