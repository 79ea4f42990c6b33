// The speed engine from the command line.
//   kiv-bench-speed mail <home> [--mail-open] [--no-access]
//   kiv-bench-speed run <kind,...> [--answer <results JSON> | --cancel | --no-runner] [--mail-home <home>]
//   kiv-bench-speed snapshots <file>
// `mail` compacts the home's Mail index and prints "succeeded" or "failed", a tab and the message.
// `run` runs the chosen tasks with a runner that prints the prompt and each task it is asked for
// and answers with the given results (the root tool's answer JSON; every task done by default),
// then prints one line per outcome: kind, 1 or 0, message. `snapshots` reads a listing of
// `tmutil listlocalsnapshotdates` and prints each date with its seconds since 1970, or "-".
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "PerformanceEngine/PerformanceEngine.h"
#include "PrivilegedProtocol/PrivilegedCodec.h"
#include "PrivilegedProtocol/PrivilegedError.h"

namespace {

using namespace kiv;

constexpr int usageStatus = 64;

int usage() {
    std::cerr << "usage: kiv-bench-speed mail <home> [--mail-open] [--no-access]\n"
                 "       kiv-bench-speed run <kind,...> [--answer <results JSON> | --cancel | --no-runner] "
                 "[--mail-home <home>]\n"
                 "       kiv-bench-speed snapshots <file>\n";
    return usageStatus;
}

class PrintingRunner final : public PrivilegedRunning {
public:
    std::optional<std::string> answer;
    bool cancel = false;

    PrivilegedResponse run(const PrivilegedRequest& request, const std::string& prompt) override {
        std::cout << "prompt: " << prompt << "\n";
        for (const auto& operation : request.operations)
            if (const auto* task = operation.get<PrivilegedOperation::RunTask>())
                std::cout << "op: runTask " << rawValue(task->task) << "\n";
        if (cancel) throw PrivilegedError::cancelled();
        if (answer) return PrivilegedCodec::decodeResponse(*answer);
        PrivilegedResponse out;
        out.results.resize(request.operations.size());
        for (size_t i = 0; i < out.results.size(); ++i) {
            out.results[i].index = static_cast<std::int64_t>(i);
            out.results[i].ok = true;
        }
        return out;
    }
};

int mail(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    bool open = false, access = true;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--mail-open") open = true;
        else if (args[i] == "--no-access") access = false;
        else return usage();
    }
    auto outcome = PerformanceEngine::compactMailIndex(Locations(args[0], "/", ::getuid()), open, access);
    std::cout << (outcome.succeeded ? "succeeded" : "failed") << "\t" << outcome.message << "\n";
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) return usage();
    std::vector<SpeedTask::Kind> kinds;
    std::stringstream list(args[0]);
    for (std::string name; std::getline(list, name, ',');) {
        if (name.empty()) continue;
        auto kind = speedTaskKindFromRawValue(name);
        if (!kind) {
            std::cerr << "kiv-bench-speed: no task " << name << "\n";
            return usageStatus;
        }
        kinds.push_back(*kind);
    }
    auto runner = std::make_shared<PrintingRunner>();
    bool withRunner = true;
    int answers = 0;
    std::optional<Locations> locations;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--answer" && i + 1 < args.size()) {
            runner->answer = args[++i];
            ++answers;
        } else if (args[i] == "--cancel") {
            runner->cancel = true;
            ++answers;
        } else if (args[i] == "--no-runner") {
            withRunner = false;
            ++answers;
        } else if (args[i] == "--mail-home" && i + 1 < args.size()) {
            locations.emplace(args[++i], "/", ::getuid());
        } else {
            return usage();
        }
    }
    if (answers > 1) return usage();
    PerformanceEngine engine(withRunner ? runner : nullptr, nullptr);
    ScanContext context{locations ? *locations : Locations::current(), true, {}, {}, {}};
    for (const auto& outcome : engine.run(kinds, context, false))
        std::cout << rawValue(outcome.kind) << "\t" << (outcome.succeeded ? 1 : 0) << "\t" << outcome.message << "\n";
    return 0;
}

int snapshots(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage();
    std::ifstream file(args[0], std::ios::binary);
    if (!file) {
        std::cerr << "kiv-bench-speed: cannot read " << args[0] << "\n";
        return 66;
    }
    std::stringstream text;
    text << file.rdbuf();
    PerformanceEngine engine(nullptr, nullptr);
    auto listing = [&](const std::string&, const std::vector<std::string>&) { return Shell::Output(0, text.str()); };
    for (const auto& snapshot : engine.localSnapshots(listing)) {
        std::cout << snapshot.date << "\t"
                  << (snapshot.when ? std::to_string(std::llround(secondsSince1970(*snapshot.when))) : "-") << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string mode = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (mode == "mail") return mail(args);
    if (mode == "run") return run(args);
    if (mode == "snapshots") return snapshots(args);
    return usage();
}
