/*
 * Returns text that is already valid UTF-8 byte for byte and sends only the rest through
 * displayText for repair.
 */
#include "MCPServerKit/UTF8Text.h"

#include <algorithm>

#include "CleanerCore/Unicode.h"

namespace kiv::mcp {

std::string utf8Text(std::string_view bytes) {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || Unicode::isValidUTF8(bytes)) return std::string(bytes);
    return Unicode::displayText(bytes);
}

}  // namespace kiv::mcp
