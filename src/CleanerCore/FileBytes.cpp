/*
 * Copies a file's stream buffer into a string; an empty file gives an empty string, not none.
 */
#include "CleanerCore/FileBytes.h"

#include <fstream>
#include <sstream>

namespace kiv {

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

}  // namespace kiv
