// Generates a home full of junk where the built-in rule pack looks, and scans it as the Cleanup
// area does, printing "name value" lines.
//
//   kiv-bench-junk generate HOME [seed]     about 200,000 files: 2,000 app caches of varied size,
//                                           logs, Xcode derived data, simulator caches
//   kiv-bench-junk scan HOME [PATHS]        the scan's items, bytes and seconds; with PATHS, the
//                                           items' paths written there, NUL-separated
//   kiv-bench-junk anchors HOME             the anchor folders of the built-in pack that exist
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "CleanerCore/Paths.h"
#include "JunkEngine/JunkEngine.h"
#include "PlatformKit/AppLookup.h"
#include "RulesKit/BundledRulePack.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const std::string& path, size_t bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    static const std::string block(65536, 'j');
    while (bytes > 0) {
        size_t n = std::min(bytes, block.size());
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::exit(1);
        bytes -= n;
    }
    ::close(fd);
}

// Files of a folder: mostly small, some large, as caches are.
long fillFolder(const std::string& folder, int files, std::mt19937_64& random) {
    std::lognormal_distribution<double> size(7.5, 1.6);
    fs::create_directories(folder);
    std::string sub = folder;
    for (int i = 0; i < files; ++i) {
        if (i % 200 == 0) {
            sub = folder + "/d" + std::to_string(i / 200);
            fs::create_directories(sub);
        }
        writeFile(sub + "/f" + std::to_string(i), std::min<size_t>(static_cast<size_t>(size(random)), 8 << 20));
    }
    return files;
}

int generate(const std::string& home, unsigned seed) {
    std::mt19937_64 random(seed);
    long files = 0;
    // 2,000 app caches from a handful of files to a few thousand.
    std::lognormal_distribution<double> count(3.6, 1.1);
    for (int app = 0; app < 2000; ++app) {
        int n = std::clamp(static_cast<int>(count(random)), 1, 4000);
        files += fillFolder(home + "/Library/Caches/com.bench.app" + std::to_string(app), n, random);
    }
    for (int app = 0; app < 300; ++app)
        files += fillFolder(home + "/Library/Logs/Tool" + std::to_string(app), 50, random);
    for (int project = 0; project < 30; ++project)
        files += fillFolder(home + "/Library/Developer/Xcode/DerivedData/Project" + std::to_string(project) + "-abc",
                            1000, random);
    for (int cache = 0; cache < 20; ++cache)
        files += fillFolder(home + "/Library/Developer/CoreSimulator/Caches/runtime" + std::to_string(cache), 1000,
                            random);
    std::printf("files %ld\n", files);
    return 0;
}

kiv::Locations benchLocations(const std::string& home) {
    // The system folders of this machine are not a Mac's: an empty system root of its own.
    const std::string system = kiv::Paths::canonical(home) + ".system";
    fs::create_directories(system);
    return kiv::Locations(kiv::Paths::canonical(home), system, static_cast<std::uint32_t>(::geteuid()));
}

int scan(const std::string& home, const char* pathsFile) {
    kiv::Locations locations = benchLocations(home);
    auto gate = std::make_shared<kiv::RemovalGate>(kiv::ProtectedPaths(locations), true, nullptr);
    auto cleaner = std::make_shared<kiv::ItemCleaner>(gate, nullptr, locations.userID());
    auto store = std::make_shared<kiv::RulePackStore>(kiv::BundledRulePack::pack(), "/nonexistent/rules.signed.json",
                                                      100, "");
    kiv::JunkServices services{std::make_shared<kiv::AppNames>(std::make_shared<kiv::platform::FakeAppLookup>()),
                               kiv::platform::makeCurrentDateFormatter()};
    kiv::JunkEngine engine(store, cleaner, [] { return std::vector<kiv::VolumeInfo>{}; }, locations, services);
    kiv::ScanContext context{locations, true, {}, {}, {}};
    kiv::CancellationFlag cancel;

    auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    double rules = 0;
    kiv::ScanResult result = engine.scan(context, [&](const kiv::ScanProgress& p) {
        if (p.phase == "Looking for junk") rules = since();
    }, cancel);
    double seconds = since();

    auto items = result.items();
    std::printf("items %zu\nbytes %lld\nseconds %.4f\nrule pass seconds %.4f\n", items.size(),
                static_cast<long long>(result.bytes()), seconds, rules);
    if (pathsFile) {
        std::ofstream out(pathsFile, std::ios::binary);
        for (const auto& item : items) out << item.path << '\0';
    }
    return 0;
}

int anchors(const std::string& home) {
    kiv::Locations locations = benchLocations(home);
    std::set<std::string> seen;
    for (const kiv::Rule& rule : kiv::BundledRulePack::pack().activeRules()) {
        std::string folder = kiv::anchor::url(rule.anchor, locations);
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && seen.insert(folder).second)
            std::printf("%s\n", folder.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "generate") return generate(argv[2], argc > 3 ? std::stoul(argv[3]) : 1);
    if (argc >= 3 && std::string(argv[1]) == "scan") return scan(argv[2], argc > 3 ? argv[3] : nullptr);
    if (argc == 3 && std::string(argv[1]) == "anchors") return anchors(argv[2]);
    std::fprintf(stderr, "usage: kiv-bench-junk generate HOME [seed] | scan HOME [PATHS] | anchors HOME\n");
    return 2;
}
