// How the root tool runs the system's command-line tools. The executor holds a CommandRunning
// value and never starts a process itself, so tests can hand it a recorder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

struct CapturedOutput {
    std::int32_t status = 0;
    std::string output;
    bool operator==(const CapturedOutput&) const = default;
};

class CommandRunning {
public:
    virtual ~CommandRunning() = default;
    // The first element is the executable's absolute path. Returns its exit status.
    virtual std::int32_t run(const std::vector<std::string>& arguments) = 0;
    // As run, with what the command wrote to standard output. By default: run, and no output.
    virtual CapturedOutput capture(const std::vector<std::string>& arguments);
};

// Starts the tool with a fixed environment (PATH and LANG only, nothing inherited) and the null
// device on every stream but captured output. A tool that cannot be started counts as 127.
class SystemCommandRunner final : public CommandRunning {
public:
    static constexpr std::size_t captureLimit = 1'000'000;

    std::int32_t run(const std::vector<std::string>& arguments) override;
    // Keeps at most captureLimit bytes; reads on to the end past that so the command never
    // blocks on a full pipe.
    CapturedOutput capture(const std::vector<std::string>& arguments) override;
};

}  // namespace kiv
