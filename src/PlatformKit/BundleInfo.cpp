#include "PlatformKit/BundleInfo.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace kiv::platform {

namespace {
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};

std::optional<std::string> text(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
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
    std::unique_ptr<void, PlistFree> root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;
    auto identifier = text(raw, "CFBundleIdentifier"), name = text(raw, "CFBundleName");
    auto version = text(raw, "CFBundleShortVersionString"), build = text(raw, "CFBundleVersion");
    if (!identifier || !name || !version || !build) return std::nullopt;
    return BundleInfo{*identifier, *name, *version, *build};
}

}  // namespace kiv::platform
