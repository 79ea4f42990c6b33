// The threat checker from the command line, for timing it beside other scanners.
//
//   kiv-bench-threats lists --apple <Contents folder> [--indicators <file>]
//       prints appleCount, kivCount and appleVersion as "name value" lines
//   kiv-bench-threats check <tree>... [--apple <Contents folder>] [--indicators <file>]
//       runs the file check (all files) on each regular file of the trees, on one thread
//   kiv-bench-threats app <bundle>... [--deep] [--apple <Contents folder>] [--indicators <file>]
//       runs the app check on each bundle
//   kiv-bench-threats scan <home> [--depth D] [--archives] [--disk-images] --apple <folder> [--indicators <file>]
//       runs the engine's malware scan of that home (system root "/"), one line per item: category
//       id, group id, bytes, subtitle and path
//
// check and app print one line per finding: path, name and source (and for app the path inside),
// tab-separated.
// --indicators is a JSON array of threat indicators in the rule pack's form. Without --apple the
// system's XProtect bundle is read.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CleanerCore/Cancelled.h"
#include "FileSystemKit/BulkReader.h"
#include "RulesKit/ThreatIndicator.h"
#include "ThreatEngine/ThreatChecker.h"
#include "ThreatEngine/ThreatEngine.h"

namespace {

int usage() {
    std::cerr << "usage: kiv-bench-threats lists --apple <Contents folder> [--indicators <file>]\n"
                 "       kiv-bench-threats check <tree>... [--apple <folder>] [--indicators <file>]\n"
                 "       kiv-bench-threats app <bundle>... [--deep] [--apple <folder>] [--indicators <file>]\n"
                 "       kiv-bench-threats scan <home> [--depth D] [--archives] [--disk-images] --apple <folder> "
                 "[--indicators <file>]\n";
    return 2;
}

std::vector<kiv::ThreatIndicator> readIndicators(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<kiv::ThreatIndicator> out;
    for (const kiv::Json& j : kiv::Json::parse(text.str())) out.push_back(kiv::threatIndicatorFromJSON(j));
    return out;
}

// Every regular file below the folder, no link followed.
template <class Each>
void walk(const std::string& folder, Each&& each) {
    std::vector<std::string> stack{folder};
    std::vector<kiv::ListedName> names;
    while (!stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        int fd = kiv::openDirectory(dir);
        if (fd < 0) continue;
        names.clear();
        kiv::readNames(fd, names);
        ::close(fd);
        for (const auto& n : names) {
            std::string path = kiv::joinPath(dir, n.name);
            if (n.type == DT_DIR) stack.push_back(std::move(path));
            else if (n.type == DT_REG) each(path);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    std::string apple = kiv::ThreatLists::appleFolder;
    std::vector<kiv::ThreatIndicator> indicators;
    std::vector<std::string> targets;
    bool deep = false, appleGiven = false;
    kiv::ThreatScanOptions options;
    try {
        for (int k = 2; k < argc; ++k) {
            const std::string a = argv[k];
            if (a == "--apple" && k + 1 < argc) apple = argv[++k], appleGiven = true;
            else if (a == "--indicators" && k + 1 < argc) indicators = readIndicators(argv[++k]);
            else if (a == "--deep") deep = true;
            else if (a == "--archives") options.archives = true;
            else if (a == "--disk-images") options.diskImages = true;
            else if (a == "--depth" && k + 1 < argc) {
                auto depth = kiv::threatDepth::fromRawValue(argv[++k]);
                if (!depth) return usage();
                options.depth = *depth;
            }
            else if (a.starts_with("--")) return usage();
            else targets.push_back(a);
        }
    } catch (const std::exception& e) {
        std::cerr << "kiv-bench-threats: " << e.what() << "\n";
        return 1;
    }

    if (command == "scan") {
        if (targets.size() != 1 || !appleGiven) return usage();
        const kiv::Locations locations(targets[0], "/", ::getuid());
        const kiv::ThreatEngine engine(
            locations, {}, nullptr, [&] { return kiv::ThreatEngine::Indicators{indicators, 1}; }, apple,
            [] { return std::vector<kiv::VolumeInfo>{}; }, kiv::ThreatEngine::standardShell(), true);
        const kiv::ScanResult result = engine.scan(kiv::ScanContext{locations, false, {}, {}, {}}, options, nullptr,
                                                   kiv::CancellationFlag());
        for (const auto& category : result.categories)
            for (const auto& group : category.groups)
                for (const auto& item : group.items)
                    std::printf("%s\t%s\t%lld\t%s\t%s\n", category.id.c_str(), group.id.c_str(),
                                static_cast<long long>(item.bytes), item.subtitle.value_or("").c_str(), item.path.c_str());
        return 0;
    }

    auto lists = std::make_shared<const kiv::ThreatLists>(kiv::ThreatLists::load(apple, indicators, 0));
    if (command == "lists") {
        if (!targets.empty()) return usage();
        std::printf("appleCount %lld\nkivCount %lld\nappleVersion %s\n", static_cast<long long>(lists->appleCount()),
                    static_cast<long long>(lists->kivCount()), lists->appleVersion.value_or("none").c_str());
        return 0;
    }
    if (targets.empty() || (command != "check" && command != "app")) return usage();
    const kiv::ThreatChecker checker(lists);
    if (command == "check") {
        for (const auto& tree : targets)
            walk(tree, [&](const std::string& path) {
                if (auto found = checker.checkFile(path, true))
                    std::printf("%s\t%s\t%s\n", path.c_str(), found->name.c_str(), found->source.c_str());
            });
    } else {
        for (const auto& bundle : targets)
            if (auto found = checker.checkApp(bundle, deep))
                std::printf("%s\t%s\t%s\t%s\n", bundle.c_str(), found->name.c_str(), found->source.c_str(),
                            found->foundInside.value_or("").c_str());
    }
    return 0;
}
