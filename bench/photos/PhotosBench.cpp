// Scans the Pictures folder of a home as the Photos tab does and prints what it found, one line
// per item: category id, group id, label, bytes and the photo's file, separated by tabs. With
// --readings it only reads the photos (the part that decodes and measures them) and prints one
// line per reading: the file, its sharpness and its brightness.
//
//   kiv-bench-photos [--readings] <home>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "PhotosEngine/PhotosEngine.h"
#include "PhotosEngine/PicturesFolderLibrary.h"
#include "PlatformKit/Trash.h"

int main(int argc, char** argv) {
    using namespace kiv;
    bool readingsOnly = argc == 3 && std::strcmp(argv[1], "--readings") == 0;
    if (argc != 2 && !readingsOnly) {
        std::fprintf(stderr, "usage: kiv-bench-photos [--readings] <home>\n");
        return 2;
    }
    std::string home = argv[argc - 1];
    // Nothing is ever deleted here: the confirmation always answers no.
    auto library = std::make_shared<PicturesFolderLibrary>(
        home, std::make_shared<platform::FakeTrash>(), [](const auto&) { return false; });
    auto fileOf = [&](const std::string& id) { return library->path(id).value_or("?"); };
    CancellationFlag never;

    if (readingsOnly) {
        photos::PhotoReader reader(library, home + "/Library/Application Support/Kiv Tidewell/Thumbs");
        for (const auto& r : reader.readings({}, never))
            std::printf("%s\t%.3f\t%.4f\n", fileOf(r.id).c_str(), r.sharpness, r.brightness);
        return 0;
    }
    PhotosEngine engine(home + "/Library/Application Support/Kiv Tidewell/Thumbs", library);
    try {
        ScanResult result = engine.scan(ScanContext{Locations(home, "/", 0)}, {}, never);
        for (const auto& c : result.categories)
            for (const auto& g : c.groups)
                for (const auto& i : g.items) {
                    std::string label = i.subtitle.value_or("");
                    if (auto dot = label.find(" · "); dot != std::string::npos) label = label.substr(dot + 4);
                    std::printf("%s\t%s\t%s\t%lld\t%s\n", c.id.c_str(), g.id.c_str(), label.c_str(),
                                static_cast<long long>(i.bytes), fileOf(i.path.substr(7)).c_str());
                }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
