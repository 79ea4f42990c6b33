/*
 * Normalizes and compares paths as text; canonical alone asks the file system. When realpath fails
 * it falls back to standardized, which also finishes appending. Both containment tests rest on
 * prefixTest, a byte comparison, so they first bring the two texts to NFC unless both are ASCII,
 * which NFC leaves unchanged. They do not standardize their input, so "." or ".." parts are
 * compared as written.
 */
#include "CleanerCore/Paths.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "CleanerCore/Unicode.h"

namespace kiv::Paths {

// Keeps a stack of parts, and ".." pops the last named one. With nothing to pop, an absolute path
// drops the ".." and a relative one keeps it: "/a/../../b" gives "/b", "a/../../b" gives "../b".
std::string standardized(std::string_view path) {
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    if (out.empty()) out.push_back(absolute ? '/' : '.');
    return out;
}

std::string canonical(std::string_view path) {
    std::string p(path);
    // Given a null buffer, realpath allocates the result with malloc, hence the free below.
    if (char* resolved = ::realpath(p.c_str(), nullptr)) {
        std::string out(resolved);
        std::free(resolved);
        return out;
    }
    return standardized(p);
}

namespace {
bool prefixTest(std::string_view path, std::string_view folder) {
    bool slashEnded = !folder.empty() && folder.back() == '/';
    size_t prefixLen = folder.size() + (slashEnded ? 0 : 1);
    // For folder "/a/b" the path needs more than 5 characters, so "/a/b/" is not inside; "/a/bcd"
    // fails at the slash test. The length check also keeps that index in range.
    if (path.size() <= prefixLen) return false;
    if (path.compare(0, folder.size(), folder) != 0) return false;
    return slashEnded || path[folder.size()] == '/';
}

bool ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
}  // namespace

bool isStrictlyInside(std::string_view path, std::string_view folder) {
    if (ascii(path) && ascii(folder)) return prefixTest(path, folder);
    return prefixTest(Unicode::nfc(path), Unicode::nfc(folder));
}

bool isInsideOrEqual(std::string_view path, std::string_view folder) {
    if (ascii(path) && ascii(folder)) return path == folder || prefixTest(path, folder);
    std::string p = Unicode::nfc(path), f = Unicode::nfc(folder);
    return p == f || prefixTest(p, f);
}

// Counts non-empty parts, so "/a//b/" gives 2; "." and ".." count too.
int depth(std::string_view path) {
    int n = 0;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) ++n;
        i = j + 1;
    }
    return n;
}

std::string appending(std::string_view folder, std::string_view relative) {
    std::string s(folder);
    s += '/';
    s += relative;
    return standardized(s);
}

}  // namespace kiv::Paths
