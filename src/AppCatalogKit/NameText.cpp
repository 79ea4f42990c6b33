#include "AppCatalogKit/NameText.h"

#include <utf8proc.h>

namespace kiv::nametext {

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    auto left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) return text.size();
        p += n;
        left -= n;
        ++count;
    }
    return count;
}

bool isPlainComponent(std::string_view text) {
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
}

}  // namespace kiv::nametext
