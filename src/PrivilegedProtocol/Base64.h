// Base64 of RFC 4648 with the standard alphabet and "=" padding, no line breaks. The decoder is
// strict: any other character, missing padding or stray bits make it fail, so one text has one
// reading on both sides of the administrator channel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv::base64 {

std::string encode(std::string_view bytes);
std::optional<std::string> decode(std::string_view text);

}  // namespace kiv::base64
