// Walks one home folder as the files engine does and prints every item its stages find, one line
// each: category id, group id, bytes and path, separated by tabs.
//
//   kiv-bench-files <home> <parts> [--large-min N] [--duplicate-min N]
//
// <parts> is a comma-separated list of large, duplicates and downloads.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "CleanerCore/Paths.h"
#include "ClutterEngine/ClutterParts.h"
#include "ClutterEngine/Downloads.h"
#include "ClutterEngine/HomeWalk.h"
#include "ClutterEngine/LargeFiles.h"

namespace {

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s <home> <parts> [--large-min N] [--duplicate-min N]\n"
                         "  parts: a comma-separated list of large, duplicates, downloads\n", self);
    return 64;
}

bool parseCount(const char* text, std::int64_t& out) {
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end && out >= 0;
}

void print(const kiv::ScanCategory& category) {
    for (const kiv::ScanGroup& g : category.groups)
        for (const kiv::ScanItem& item : g.items)
            std::printf("%s\t%s\t%lld\t%s\n", category.id.c_str(), g.id.c_str(), static_cast<long long>(item.bytes),
                        item.path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage(argv[0]);
    auto parts = kiv::ClutterParts::parse(argv[2]);
    if (!parts) return usage(argv[0]);
    kiv::ScanPreferences preferences;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage(argv[0]);
        std::int64_t* target = std::strcmp(argv[i], "--large-min") == 0       ? &preferences.largeFileMinBytes
                               : std::strcmp(argv[i], "--duplicate-min") == 0 ? &preferences.duplicateMinBytes
                                                                              : nullptr;
        if (!target || !parseCount(argv[i + 1], *target)) return usage(argv[0]);
    }

    const std::string home = kiv::Paths::canonical(argv[1]);
    kiv::Locations locations(home, "/", static_cast<std::uint32_t>(::getuid()));
    kiv::ProtectedPaths protectedPaths(locations);
    kiv::ScanContext context{locations, true, {}, {}, preferences};
    const kiv::ClutterServices services = kiv::ClutterServices::current();

    if (parts->contains(kiv::ClutterParts::large) || parts->contains(kiv::ClutterParts::duplicates)) {
        std::int64_t minimum = preferences.largeFileMinBytes;
        if (parts->contains(kiv::ClutterParts::duplicates)) minimum = std::min(minimum, preferences.duplicateMinBytes);
        kiv::CancellationFlag cancel;
        kiv::HomeWalkResult walk = kiv::walkHome(locations, protectedPaths, minimum, cancel);
        if (parts->contains(kiv::ClutterParts::large))
            if (auto c = kiv::largeCategory(walk.files, walk.packages, preferences, home, context, services)) print(*c);
        if (parts->contains(kiv::ClutterParts::duplicates))
            std::fprintf(stderr, "kiv-bench-files: the duplicate stage is not built yet; %zu candidates collected\n",
                         walk.files.size());
    }
    if (parts->contains(kiv::ClutterParts::downloads))
        if (auto c = kiv::downloadsCategory(kiv::Paths::appending(home, "Downloads"), context, services)) print(*c);
    return 0;
}
