// A fixture home and system root with a speed engine over a real removal gate (moves go to the
// fixture home's Trash), an administrator runner that records each request and answers as told,
// and a launchctl that records its runs.
#pragma once

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "PerformanceEngine/PerformanceEngine.h"
#include "PlatformKit/Trash.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "TestSupport/TestSupport.h"

namespace kiv {

inline void PrintTo(const SpeedTaskOutcome& o, std::ostream* os) {
    *os << "{" << rawValue(o.kind) << ", " << (o.succeeded ? "succeeded" : "failed") << ", \"" << o.message << "\"}";
}

namespace test {

class RecordingAdministrator : public PrivilegedRunning {
public:
    std::vector<PrivilegedRequest> requests;
    std::vector<std::string> prompts;
    // The answer; by default every operation ok, with a message of the tool's own.
    std::function<PrivilegedResponse(const PrivilegedRequest&)> answer;
    // Thrown in place of an answer.
    std::function<void()> fail;

    PrivilegedResponse run(const PrivilegedRequest& request, const std::string& prompt) override {
        requests.push_back(request);
        prompts.push_back(prompt);
        if (fail) fail();
        if (answer) return answer(request);
        PrivilegedResponse out;
        for (size_t i = 0; i < request.operations.size(); ++i)
            out.results.emplace_back(static_cast<std::int64_t>(i), true, 0, "done by the tool");
        return out;
    }
};

struct LaunchctlRecorder {
    std::vector<std::vector<std::string>> runs;
    // The answer to a run by all its arguments joined with spaces, else by its first ("disable");
    // status 0 and no output otherwise.
    std::map<std::string, Shell::Output> answers;
    std::function<void(const std::vector<std::string>&)> onRun;

    Shell::Output operator()(const std::vector<std::string>& arguments) {
        runs.push_back(arguments);
        if (onRun) onRun(arguments);
        std::string joined;
        for (const auto& a : arguments) joined += (joined.empty() ? "" : " ") + a;
        auto it = answers.find(joined);
        if (it == answers.end()) it = answers.find(arguments.empty() ? std::string() : arguments[0]);
        return it == answers.end() ? Shell::Output(0, "") : it->second;
    }
};

struct SpeedFixture {
    TempDir dir{"kiv-speed"};
    std::string root = dir.path();
    std::string home = root + "/Users/ann";
    std::uint32_t uid = static_cast<std::uint32_t>(::getuid());
    Locations locations{home, root, uid};
    std::shared_ptr<RecordingAdministrator> administrator = std::make_shared<RecordingAdministrator>();
    std::shared_ptr<LaunchctlRecorder> launchctl = std::make_shared<LaunchctlRecorder>();
    std::shared_ptr<const platform::TimeZone> zone = platform::makeTimeZone("UTC");

    SpeedFixture() { makeDirs(home + "/Library/LaunchAgents"); }

    std::shared_ptr<const RemovalGate> gate() const {
        return std::make_shared<RemovalGate>(ProtectedPaths(locations), false, nullptr,
                                             std::make_shared<platform::UserTrash>(home, uid));
    }
    PerformanceEngine engine(bool withAdministrator = true) const {
        auto recorder = launchctl;
        return PerformanceEngine(withAdministrator ? administrator : nullptr, gate(),
                                 [recorder](const std::vector<std::string>& a) { return (*recorder)(a); }, zone);
    }
    ScanContext context(bool fullDiskAccess = true) const { return ScanContext{locations, fullDiskAccess, {}, {}, {}}; }
};

}  // namespace test
}  // namespace kiv
