// Runs the files engine over one home folder and prints every item it finds, one line each:
// category id, group id, bytes and path, separated by tabs.
//
//   kiv-bench-files <home> <parts> [--large-min N] [--duplicate-min N] [--cache <file>]
//
// <parts> is a comma-separated list of large, duplicates and downloads. Without --cache the
// duplicate stage keeps no digests, as the MCP server's engine; with it, the named database file
// (made when missing) is the hash cache, as in the app.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "CleanerCore/Paths.h"
#include "ClutterEngine/ClutterEngine.h"
#include "Storage/CleanerDatabase.h"

namespace {

int usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s <home> <parts> [--large-min N] [--duplicate-min N] [--cache <file>]\n"
                 "  parts: a comma-separated list of large, duplicates, downloads\n",
                 self);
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
    std::string cachePath;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage(argv[0]);
        if (std::strcmp(argv[i], "--cache") == 0) {
            cachePath = argv[i + 1];
            if (cachePath.empty()) return usage(argv[0]);
            continue;
        }
        std::int64_t* target = std::strcmp(argv[i], "--large-min") == 0       ? &preferences.largeFileMinBytes
                               : std::strcmp(argv[i], "--duplicate-min") == 0 ? &preferences.duplicateMinBytes
                                                                              : nullptr;
        if (!target || !parseCount(argv[i + 1], *target)) return usage(argv[0]);
    }

    try {
        const std::string home = kiv::Paths::canonical(argv[1]);
        kiv::Locations locations(home, "/", static_cast<std::uint32_t>(::getuid()));
        auto gate = std::make_shared<kiv::RemovalGate>(kiv::ProtectedPaths(locations), true, nullptr);
        std::shared_ptr<kiv::HashCaching> cache;
        if (!cachePath.empty()) cache = std::make_shared<kiv::CleanerDatabase>(cachePath);
        kiv::ClutterEngine engine(std::make_shared<kiv::ItemCleaner>(gate, nullptr, locations.userID()), cache);
        kiv::ScanContext context{locations, true, {}, {}, preferences};
        kiv::CancellationFlag cancel;
        for (const kiv::ScanCategory& c : engine.scan(context, *parts, nullptr, cancel).categories) print(c);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kiv-bench-files: %s\n", e.what());
        return 1;
    }
    return 0;
}
