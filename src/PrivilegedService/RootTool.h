// The root tool's entry: the checks made before any work, the run of the executor, and the answer
// with its exit status. The program's main only hands in the process's facts and writes out what
// comes back.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PrivilegedService/CommandRunning.h"
#include "PrivilegedService/PrivilegedPolicy.h"

namespace kiv::RootTool {

inline constexpr int usageError = 64;
inline constexpr int unreadableRequest = 65;
inline constexpr int answerNotWritten = 66;

inline constexpr const char* notRoot = "This tool runs only as root, started by Kiv Tidewell.";
inline constexpr const char* usage = "Usage: kiv-cleaner-privileged <request>";
inline constexpr const char* requestUnreadable = "The request could not be read.";
inline constexpr const char* noOrdinaryUser = "The request names no ordinary user.";
inline constexpr const char* answerUnwritable = "The answer could not be written.";

struct Outcome {
    int status = 0;
    std::string standardOutput;  // the answer; empty on every failure
    std::string standardError;   // one line on failure; empty on success
};

using PolicyMaker = std::function<std::optional<PrivilegedPolicy>(std::uint32_t uid)>;

// arguments holds the program name first.
Outcome run(uid_t effectiveUID, const std::vector<std::string>& arguments, const PolicyMaker& makePolicy,
            std::shared_ptr<CommandRunning> runner);

// The whole program: silent log, the process's own user and arguments, the system root "/".
int main(int argc, char** argv);

}  // namespace kiv::RootTool
