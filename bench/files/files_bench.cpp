// Runs the files engine over one home folder and prints every item it finds, one line each:
// category id, group id, bytes and path, separated by tabs.
//
//   kiv-bench-files <home> <parts> [--large-min N] [--duplicate-min N] [--cache <file>]
//
// <parts> is a comma-separated list of large, duplicates and downloads. Without --cache the
// duplicate stage keeps no digests, as the MCP server's engine; with it, the named database file
// (made when missing) is the hash cache, as in the app.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CleanerCore/BlockingIO.h"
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

// The lines of a few groups at a time, made on the pool and written in order: tens of thousands of
// lines through printf, or even one thread appending them, cost about as much as the scan's own
// last steps. Each part's text is measured first and made in one piece, not grown and copied.
void print(const kiv::ScanCategory& category) {
    constexpr size_t perPart = 256;
    const size_t parts = (category.groups.size() + perPart - 1) / perPart;
    std::vector<std::string> out(parts);
    kiv::BlockingIO::forEach(parts, 16, [&](size_t part) {
        const size_t from = part * perPart, to = std::min(category.groups.size(), from + perPart);
        char number[24];
        size_t length = 0;
        for (size_t i = from; i < to; ++i) {
            const kiv::ScanGroup& g = category.groups[i];
            for (const kiv::ScanItem& item : g.items)
                length += category.id.size() + g.id.size() + item.path.size() + 4 + sizeof number;
        }
        std::string& text = out[part];
        text.reserve(length);
        for (size_t i = from; i < to; ++i) {
            const kiv::ScanGroup& g = category.groups[i];
            for (const kiv::ScanItem& item : g.items) {
                const auto [end, ec] = std::to_chars(number, number + sizeof number, item.bytes);
                text.append(category.id).append("\t").append(g.id).append("\t");
                text.append(number, end).append("\t").append(item.path).append("\n");
            }
        }
    });
    for (const std::string& text : out) std::fwrite(text.data(), 1, text.size(), stdout);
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
        // Opened as the app opens its database: beside the start, the scan's first use waiting
        // for it. A cache that cannot be opened fails the run after the scan, not silently.
        std::shared_ptr<kiv::HashCaching> cache;
        auto cacheError = std::make_shared<std::pair<std::mutex, std::string>>();
        if (!cachePath.empty())
            cache = kiv::CleanerDatabase::openInBackground(cachePath, [cacheError](const std::exception& e) {
                std::lock_guard guard(cacheError->first);
                cacheError->second = e.what();
            });
        kiv::ClutterEngine engine(std::make_shared<kiv::ItemCleaner>(gate, nullptr, locations.userID()), cache);
        kiv::ScanContext context{locations, true, {}, {}, preferences};
        kiv::CancellationFlag cancel;
        // The result is left to the system at exit: freeing every item one by one is no part of
        // a scan, and the app keeps its result for the review anyway.
        const auto* result = new kiv::ScanResult(engine.scan(context, *parts, nullptr, cancel));
        {
            std::lock_guard guard(cacheError->first);
            if (!cacheError->second.empty()) {
                std::fprintf(stderr, "kiv-bench-files: the cache %s cannot be opened: %s\n", cachePath.c_str(),
                             cacheError->second.c_str());
                return 1;
            }
        }
        for (const kiv::ScanCategory& c : result->categories) print(c);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kiv-bench-files: %s\n", e.what());
        return 1;
    }
    return 0;
}
