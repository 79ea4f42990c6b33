// Text on the wire must be UTF-8: invalid sequences become U+FFFD, as everywhere the app shows a
// name. Most lines are plain ASCII, which needs no decoding at all.
#pragma once

#include <string>
#include <string_view>

namespace kiv::mcp {

std::string utf8Text(std::string_view bytes);

}  // namespace kiv::mcp
