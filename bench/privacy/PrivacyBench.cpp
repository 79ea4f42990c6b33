// Runs the privacy engine over a home folder as the Protection area does and prints what it found
// or did, tab-separated.
//
//   kiv-bench-privacy scan <home> [--access] [--running <bundle id>]... [--root <folder>] [--tools <folder>]
//     "category", id, title, the lock's raw text or "-"; then per item of it:
//     "item", group id, bytes, flags (the raw number), rule id, path
//   kiv-bench-privacy clean <home> [--access] [--dry-run] [--root <folder>] [--tools <folder>]
//     cleans every unlocked item the scan finds (running apps as this machine has them) and
//     prints per result: outcome (removed, skipped or failed), bytes, message, path. The
//     administrator is a recorder: it prints "prompt: " and the prompt, then "op: " and each
//     operation ("forgetWiFiNetwork " and the name), and answers each as done.
//   --root is the system root (default "/"); with --tools, every tool the engine or a stand-in
//   starts is taken from that folder by its file name when the folder has it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "CleanerCore/Paths.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/RunningApplications.h"
#include "PlatformKit/ToolRunner.h"
#include "PrivacyEngine/PrivacyEngine.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: kiv-bench-privacy scan <home> [--access] [--running <bundle id>]... [--root <folder>] "
                 "[--tools <folder>]\n"
                 "       kiv-bench-privacy clean <home> [--access] [--dry-run] [--root <folder>] [--tools <folder>]\n");
    return 2;
}

// Runs the folder's tool of the same file name in place of the one asked for, when it is there.
kiv::Shell::Runner fromFolder(std::string folder, kiv::Shell::Runner otherwise) {
    return [folder = std::move(folder), otherwise = std::move(otherwise)](const std::string& tool,
                                                                          const std::vector<std::string>& arguments) {
        const std::string own = folder + "/" + tool.substr(tool.rfind('/') + 1);
        if (kiv::FileFacts::exists(own) && !kiv::FileFacts::isDirectory(own)) return kiv::Shell::system(own, arguments);
        return otherwise(tool, arguments);
    };
}

struct RecordingAdministrator final : kiv::PrivilegedRunning {
    kiv::PrivilegedResponse run(const kiv::PrivilegedRequest& request, const std::string& prompt) override {
        std::printf("prompt: %s\n", prompt.c_str());
        std::vector<kiv::PrivilegedResult> done;
        for (std::size_t i = 0; i < request.operations.size(); ++i) {
            const auto& op = request.operations[i];
            if (const auto* forget = std::get_if<kiv::PrivilegedOperation::ForgetWiFiNetwork>(&op.value))
                std::printf("op: forgetWiFiNetwork %s\n", forget->name.c_str());
            else
                std::printf("op: %s\n", std::string(op.caseName()).c_str());
            kiv::PrivilegedResult result;
            result.index = static_cast<std::int64_t>(i);
            result.ok = true;
            done.push_back(std::move(result));
        }
        std::fflush(stdout);
        return kiv::PrivilegedResponse(std::move(done));
    }
};

const char* outcomeName(const kiv::ItemOutcome& o) {
    if (o.isRemoved()) return "removed";
    if (o.isSkipped()) return "skipped";
    return "failed";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    if (mode != "scan" && mode != "clean") return usage();
    bool access = false, dryRun = false;
    std::set<std::string> running;
    std::string root = "/";
    std::optional<std::string> tools;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--access") {
            access = true;
        } else if (a == "--dry-run" && mode == "clean") {
            dryRun = true;
        } else if (a == "--running" && mode == "scan" && i + 1 < argc) {
            running.insert(argv[++i]);
        } else if (a == "--root" && i + 1 < argc) {
            root = kiv::Paths::canonical(argv[++i]);
        } else if (a == "--tools" && i + 1 < argc) {
            tools = kiv::Paths::canonical(argv[++i]);
        } else {
            return usage();
        }
    }

    // The engine's own tools first, then those the stand-ins start in their place.
    kiv::Shell::Runner shell = kiv::platform::makeToolRunner(tools ? fromFolder(*tools, kiv::Shell::system) : kiv::Shell::system);
    if (tools) shell = fromFolder(*tools, shell);

    const kiv::Locations locations(kiv::Paths::canonical(argv[2]), root, static_cast<std::uint32_t>(::getuid()));
    const auto apps = kiv::platform::makeRunningApplications();
    std::shared_ptr<kiv::PrivilegedRunning> administrator;
    if (mode == "clean") administrator = std::make_shared<RecordingAdministrator>();
    kiv::PrivacyEngine engine(locations, {locations.ownSupportFolder()}, administrator,
                              [apps](const std::string& id) { return apps->isRunning(id); }, shell,
                              "com.kiv.tidewell.mac", dryRun);
    if (mode == "clean") running = apps->bundleIdentifiers();
    const kiv::ScanContext context{locations, access, running, {}, {}};
    const auto result = engine.scan(context, nullptr);

    if (mode == "scan") {
        for (const auto& category : result.categories) {
            std::printf("category\t%s\t%s\t%s\n", category.id.c_str(), category.title.c_str(),
                        category.lock ? std::string(kiv::rawValue(*category.lock)).c_str() : "-");
            for (const auto& group : category.groups)
                for (const auto& item : group.items)
                    std::printf("item\t%s\t%lld\t%lld\t%s\t%s\n", group.id.c_str(), static_cast<long long>(item.bytes),
                                static_cast<long long>(item.flags.rawValue), item.ruleID.c_str(), item.path.c_str());
        }
        return 0;
    }

    std::vector<kiv::ScanItem> unlocked;
    for (const auto& item : result.items())
        if (!item.isLocked()) unlocked.push_back(item);
    kiv::CancellationFlag cancel;
    const auto report = engine.clean(unlocked, nullptr, cancel);
    for (const auto& r : report.results)
        std::printf("%s\t%lld\t%s\t%s\n", outcomeName(r.outcome), static_cast<long long>(r.outcome.freedBytes()),
                    r.outcome.reason().c_str(), r.item.path.c_str());
    return 0;
}
