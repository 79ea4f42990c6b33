/*
 * Compares and cuts paths as plain bytes, without touching the file system or resolving links and
 * dots. Only A to Z are folded, so bytes of UTF-8 letters must match exactly.
 */
#include "ThreatEngine/PathText.h"

#include <algorithm>

namespace kiv::PathText {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool sameLetter(char a, char b) { return lower(a) == lower(b); }
}  // namespace

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    // The size test comes first because the iterator below would otherwise start before the text.
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()), sameLetter);
}

std::size_t findIgnoringCase(std::string_view text, std::string_view needle) {
    const auto at = std::search(text.begin(), text.end(), needle.begin(), needle.end(), sameLetter);
    return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

std::string parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a/b" gives "/a", and "/a" gives "/" where a plain cut would leave nothing.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string shownWithHome(const std::string& path, const std::string& home) {
    // The slash test keeps "/home/al" from claiming "/home/alice/x". The home folder itself is
    // shown in full.
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

}  // namespace kiv::PathText
