#include "PlatformKit/MainBundle.h"

#include <unistd.h>

#include <climits>

namespace kiv::platform {

std::string bundlePath(std::string_view program) {
    size_t slash = program.rfind('/');
    if (slash == std::string_view::npos) return ".";
    std::string_view folder = program.substr(0, slash);
    // Only the app's own program lies in Contents/MacOS; the helpers beside it are programs of their
    // own and must never pass for the app (they may not ask for notifications, for one).
    constexpr std::string_view inner = "/Contents/MacOS";
    if (folder.ends_with(inner) && folder.size() > inner.size()) return std::string(folder.substr(0, folder.size() - inner.size()));
    return folder.empty() ? "/" : std::string(folder);
}

std::string mainBundlePath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return bundlePath(std::string_view(buf, static_cast<size_t>(n)));
}

std::string pathExtension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot + 1));
}

}  // namespace kiv::platform
