// Reads the app catalogue of a generated root, as the Applications area does.
//
//   kiv-bench-catalog <root> [--sizes] [--list]
//
// The root is both the system root and, through <root>/home, the home. Prints the number of apps
// read and their total size; --list adds one line per app, its bytes and its path.
#include <cstdio>
#include <cstring>
#include <string>

#include "AppCatalogKit/AppCatalog.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kiv-bench-catalog <root> [--sizes] [--list]\n");
        return 2;
    }
    const std::string root = argv[1];
    bool sizes = false, list = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sizes") == 0) sizes = true;
        if (std::strcmp(argv[i], "--list") == 0) list = true;
    }
    kiv::AppCatalog catalog(kiv::Locations(root + "/home", root, 0));
    const auto apps = catalog.installedApps(sizes, false);
    long long total = 0, embedded = 0;
    for (const auto& app : apps) {
        total += app.bytes.value_or(0);
        embedded += static_cast<long long>(app.embeddedBundleIDs.size());
        if (list) std::printf("%lld\t%s\n", static_cast<long long>(app.bytes.value_or(0)), app.path.c_str());
    }
    std::printf("%zu apps, %lld embedded bundles, %lld bytes\n", apps.size(), embedded, total);
    return 0;
}
