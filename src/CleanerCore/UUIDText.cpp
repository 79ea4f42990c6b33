#include "CleanerCore/UUIDText.h"

#include <sys/random.h>

#include <cstdio>
#include <stdexcept>

namespace kiv {

std::string uuidText(const UUIDBytes& b) {
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string randomUUIDText() {
    UUIDBytes b {};
    size_t got = 0;
    while (got < b.size()) {
        ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
        if (n <= 0) throw std::runtime_error("no random bytes");
        got += static_cast<size_t>(n);
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
    return uuidText(b);
}

}  // namespace kiv
