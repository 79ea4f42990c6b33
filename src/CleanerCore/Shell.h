// Runs one of the system's command-line tools: started directly (no shell in between), with a
// fixed minimal environment, its output captured, stopped after a time-out. It never fails: a tool
// that cannot be started gives status -1 and the reason as text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv::Shell {

struct Output {
    std::int32_t status = 0;  // exit status, the signal's number when a signal ended it, -1 when not started
    std::string text;         // UTF-8, invalid bytes replaced; not trimmed

    Output() = default;
    Output(std::int32_t status_, std::string text_) : status(status_), text(std::move(text_)) {}
    bool succeeded() const { return status == 0; }
    bool operator==(const Output&) const = default;
};

// What engines and fact readers are handed: a tool's path and arguments to its output.
using Runner = std::function<Output(const std::string& tool, const std::vector<std::string>& arguments)>;

inline constexpr double standardTimeout = 120;
// A tool that ignores the polite stop at its time-out is killed this many seconds later, and a
// tool that has ended is not waited on longer than this for a child of its own that keeps the
// output open.
inline constexpr double stopGrace = 2;

// Blocks until the tool has ended and its output is read. The environment is exactly PATH, LANG
// and HOME; standard input is the null device; standard error joins the output when
// includeErrors, else goes to the null device.
Output run(const std::string& tool, const std::vector<std::string>& arguments, double timeout, bool includeErrors);

// run() with the standard time-out and standard error included; usable as a Runner.
Output system(const std::string& tool, const std::vector<std::string>& arguments);

}  // namespace kiv::Shell

template <>
struct std::hash<kiv::Shell::Output> {
    std::size_t operator()(const kiv::Shell::Output& o) const noexcept {
        return std::hash<std::string>()(o.text) * 31u ^ std::hash<std::int32_t>()(o.status);
    }
};
