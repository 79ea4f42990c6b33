/*
 * Counts characters, checks path components and decides which names an app identifier may claim;
 * claims leans on ownsPrefix to refuse short identifiers.
 */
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
        // One broken sequence drops the count so far and falls back to the byte length of the
        // whole text.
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

bool ownsPrefix(std::string_view identifier) {
    int parts = 0;
    for (std::size_t start = 0; start <= identifier.size();) {
        std::size_t dot = identifier.find('.', start);
        if (dot == std::string_view::npos) dot = identifier.size();
        // Empty parts do not count: "org..editor" has two and owns no prefix.
        if (dot > start) ++parts;
        start = dot + 1;
    }
    return parts >= 3;
}

bool claims(std::string_view identifier, std::string_view name, const std::vector<std::string>& suffixes) {
    // An empty identifier is a prefix of every name, so it has to be refused first.
    if (identifier.empty() || !name.starts_with(identifier)) return false;
    const std::string_view rest = name.substr(identifier.size());
    for (const std::string& suffix : suffixes)
        if (rest == suffix) return true;
    // With the suffix ".plist", "org.acme" claims "org.acme.plist" but not
    // "org.acme.editor.plist".
    return rest.starts_with(".") && ownsPrefix(identifier);
}

}  // namespace kiv::nametext
