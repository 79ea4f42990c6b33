/*
 * Reads a bundle's Info.plist in two ways: as a record of four texts that exists only if all are
 * present, and as a build number that falls back to 1. The record is parsed here with libplist
 * directly, while the number goes through readPropertyList and then the strict decimal parser.
 */
#include "PlatformKit/BundleInfo.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "PlatformKit/PropertyList.h"

namespace kiv::platform {

namespace {
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};

std::optional<std::string> text(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    // libplist hands back a copy the caller must free, so it is moved into a string first and then
    // released.
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value) return std::nullopt;
    std::string out(value);
    std::free(value);
    return out;
}
}  // namespace

std::optional<BundleInfo> readBundleInfo(const std::string& bundlePath) {
    std::ifstream in(bundlePath + "/Contents/Info.plist", std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Info.plist files are small; a huge one is not ours.
    if (bytes.empty() || bytes.size() > (1u << 20)) return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    // Frees the parsed tree on every return below; the texts taken from it are copies and outlive
    // it.
    std::unique_ptr<void, PlistFree> root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;
    auto identifier = text(raw, "CFBundleIdentifier"), name = text(raw, "CFBundleName");
    auto version = text(raw, "CFBundleShortVersionString"), build = text(raw, "CFBundleVersion");
    if (!identifier || !name || !version || !build) return std::nullopt;
    return BundleInfo{*identifier, *name, *version, *build};
}

std::optional<std::int64_t> decimalBuild(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Counted toward the negative end, which holds one value more than the positive one.
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. Division truncates toward
        // zero: at value -922337203685477580 the digit 8 passes and reaches INT64_MIN exactly,
        // while for 9 the limit is -922337203685477579 and the text is refused.
        if (value < (INT64_MIN + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // Unsigned 9223372036854775808 ends here: it has no positive counterpart, so negating it would
    // overflow.
    if (value == INT64_MIN) return std::nullopt;
    return -value;
}

std::int64_t buildNumber(const std::string& bundlePath) {
    const auto info = readPropertyList(bundlePath + "/Contents/Info.plist");
    if (!info) return 1;
    const std::string* build = info->text("CFBundleVersion");
    if (!build) return 1;
    return decimalBuild(*build).value_or(1);
}

}  // namespace kiv::platform
