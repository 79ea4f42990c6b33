// Runs the cloud engine over a home folder as the Cloud area does and prints what it found,
// tab-separated.
//
//   kiv-bench-cloud <home> [usage|synced|large]
//     usage: one line per drive: service, name, account, cloud bytes, local bytes, files,
//            cloud-only files, unlisted folders, path
//     synced, large: one line per item: category id, group id, bytes, subtitle, path
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "CloudEngine/CloudEngine.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kiv-bench-cloud <home> [usage|synced|large]\n");
        return 2;
    }
    std::string mode = argc == 3 ? argv[2] : "usage";
    kiv::CloudEngine engine(kiv::Locations(argv[1], "/", ::getuid()), {}, nullptr, true, kiv::Shell::system,
                            kiv::platform::evictUbiquitousItem);
    kiv::CancellationFlag cancel;
    if (mode == "usage") {
        for (const auto& u : engine.usage(nullptr, cancel))
            std::printf("%s\t%s\t%s\t%lld\t%lld\t%lld\t%lld\t%lld\t%s\n", kiv::cloudservice::rawValue(u.drive.service),
                        u.drive.name.c_str(), u.drive.account.value_or("").c_str(), static_cast<long long>(u.cloudBytes),
                        static_cast<long long>(u.localBytes), static_cast<long long>(u.files),
                        static_cast<long long>(u.cloudOnlyFiles), static_cast<long long>(u.unlistedFolders),
                        u.drive.path.c_str());
        return 0;
    }
    if (mode != "synced" && mode != "large") {
        std::fprintf(stderr, "kiv-bench-cloud: unknown mode %s\n", mode.c_str());
        return 2;
    }
    auto kind = mode == "synced" ? kiv::CloudEngine::Kind::synced : kiv::CloudEngine::Kind::large;
    kiv::ScanContext context{kiv::Locations(argv[1], "/", ::getuid()), true, {}, {}, {}};
    auto result = engine.scan(kind, context, nullptr, cancel);
    for (const auto& category : result.categories)
        for (const auto& group : category.groups)
            for (const auto& item : group.items)
                std::printf("%s\t%s\t%lld\t%s\t%s\n", category.id.c_str(), group.id.c_str(),
                            static_cast<long long>(item.bytes), item.subtitle.value_or("").c_str(), item.path.c_str());
    return 0;
}
