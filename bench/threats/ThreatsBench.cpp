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
//   kiv-bench-threats clean <home> --apple <folder> [--indicators <file>] [--dry-run]
//       scans the home at depth quick and cleans what is ticked by default, one line per result:
//       outcome, bytes, message and path
//   kiv-bench-threats monitor <folder>...
//       watches the folders: "watching N folders" on standard error once every folder is watched,
//       then each batch as its paths, one a line, and an empty line, until standard input ends
//
// check and app print one line per finding: path, name and source (and for app the path inside),
// tab-separated.
// --indicators is a JSON array of threat indicators in the rule pack's form. Without --apple the
// system's XProtect bundle is read.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CleanerCore/Cancelled.h"
#include "FileSystemKit/BulkReader.h"
#include "RulesKit/ThreatIndicator.h"
#include "ThreatEngine/ThreatChecker.h"
#include "ThreatEngine/ProtectionMonitor.h"
#include "ThreatEngine/ThreatEngine.h"

namespace {

int usage() {
    std::cerr << "usage: kiv-bench-threats lists --apple <Contents folder> [--indicators <file>]\n"
                 "       kiv-bench-threats check <tree>... [--apple <folder>] [--indicators <file>]\n"
                 "       kiv-bench-threats app <bundle>... [--deep] [--apple <folder>] [--indicators <file>]\n"
                 "       kiv-bench-threats scan <home> [--depth D] [--archives] [--disk-images] --apple <folder> "
                 "[--indicators <file>]\n"
                 "       kiv-bench-threats clean <home> --apple <folder> [--indicators <file>] [--dry-run]\n"
                 "       kiv-bench-threats monitor <folder>...\n";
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

int clean(const kiv::ThreatEngine& engine, const kiv::ScanResult& result) {
    std::vector<kiv::ScanItem> ticked;
    for (const auto& item : result.items())
        if (item.isSelectedByDefault()) ticked.push_back(item);
    const kiv::CleanReport report = engine.clean(ticked, nullptr, kiv::CancellationFlag());
    for (const auto& r : report.results) {
        const char* outcome = r.outcome.isRemoved() ? "removed" : r.outcome.isSkipped() ? "skipped" : "failed";
        std::printf("%s\t%lld\t%s\t%s\n", outcome, static_cast<long long>(r.outcome.freedBytes()),
                    r.outcome.reason().c_str(), r.item.path.c_str());
    }
    return 0;
}

// Runs timed jobs on a thread of its own, by the wall clock: the delay of the monitor's batches.
class TimerScheduler final : public kiv::Scheduler {
public:
    TimerScheduler() : thread_([this] { run(); }) {}
    ~TimerScheduler() override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void post(std::function<void()> job) override { postAfter(kiv::Seconds(0), std::move(job)); }
    void postAfter(kiv::Seconds delay, std::function<void()> job) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            const auto due = std::chrono::steady_clock::now() +
                             std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
            jobs_.emplace(std::make_pair(due, sequence_++), std::move(job));
        }
        wake_.notify_all();
    }

private:
    void run() {
        std::unique_lock<std::mutex> guard(lock_);
        while (!done_) {
            if (jobs_.empty()) {
                wake_.wait(guard);
                continue;
            }
            const auto due = jobs_.begin()->first.first;
            if (std::chrono::steady_clock::now() < due) {
                wake_.wait_until(guard, due);
                continue;
            }
            auto job = std::move(jobs_.begin()->second);
            jobs_.erase(jobs_.begin());
            guard.unlock();
            job();
            job = nullptr;
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::function<void()>> jobs_;
    std::uint64_t sequence_ = 0;
    bool done_ = false;
    std::thread thread_;
};

int monitor(const std::vector<std::string>& folders) {
    auto scheduler = std::make_shared<TimerScheduler>();
    kiv::ProtectionMonitor monitor(
        folders,
        [](const std::vector<std::string>& paths) {
            std::string text;
            for (const auto& path : paths) text += path + "\n";
            text += "\n";
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        },
        scheduler);
    monitor.start();
    if (!monitor.isRunning()) {
        std::cerr << "kiv-bench-threats: the folders cannot be watched\n";
        return 1;
    }
    std::cerr << "watching " << monitor.watchedFolders() << " folders" << std::endl;
    char buffer[4096];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    monitor.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    std::string apple = kiv::ThreatLists::appleFolder;
    std::vector<kiv::ThreatIndicator> indicators;
    std::vector<std::string> targets;
    bool deep = false, appleGiven = false, dryRun = false;
    kiv::ThreatScanOptions options;
    try {
        for (int k = 2; k < argc; ++k) {
            const std::string a = argv[k];
            if (a == "--apple" && k + 1 < argc) apple = argv[++k], appleGiven = true;
            else if (a == "--indicators" && k + 1 < argc) indicators = readIndicators(argv[++k]);
            else if (a == "--deep") deep = true;
            else if (a == "--dry-run") dryRun = true;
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

    if (command == "monitor") return targets.empty() ? usage() : monitor(targets);
    if (command == "scan" || command == "clean") {
        if (targets.size() != 1 || !appleGiven) return usage();
        const kiv::Locations locations(targets[0], "/", ::getuid());
        const kiv::ThreatEngine engine(
            locations, {}, nullptr, [&] { return kiv::ThreatEngine::Indicators{indicators, 1}; }, apple,
            [] { return std::vector<kiv::VolumeInfo>{}; }, kiv::ThreatEngine::standardShell(),
            command == "scan" || dryRun);
        if (command == "clean") options = kiv::ThreatScanOptions{};
        const kiv::ScanResult result = engine.scan(kiv::ScanContext{locations, false, {}, {}, {}}, options, nullptr,
                                                   kiv::CancellationFlag());
        if (command == "clean") return clean(engine, result);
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
