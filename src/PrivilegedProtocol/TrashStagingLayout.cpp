#include "PrivilegedProtocol/TrashStagingLayout.h"

#include <sys/random.h>

#include <cstdio>
#include <stdexcept>

namespace kiv::TrashStagingLayout {

std::string folder(std::string_view home) { return std::string(home) + "/" + std::string(relativeFolder); }

std::string stagedName(std::string_view holdingFolder, std::string_view itemName) {
    return std::string(holdingFolder) + "/" + std::string(itemName);
}

std::optional<std::pair<std::string, std::string>> splitStagedName(std::string_view s) {
    size_t slash = s.find('/');
    if (slash == std::string_view::npos || s.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    std::string_view holding = s.substr(0, slash), item = s.substr(slash + 1);
    for (auto piece : {holding, item})
        if (piece.empty() || piece == "." || piece == ".." || piece.find('\0') != std::string_view::npos)
            return std::nullopt;
    return std::make_pair(std::string(holding), std::string(item));
}

std::string newHoldingFolderName() {
    unsigned char b[16];
    size_t got = 0;
    while (got < sizeof b) {
        ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n <= 0) throw std::runtime_error("no random bytes");
        got += static_cast<size_t>(n);
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

}  // namespace kiv::TrashStagingLayout
