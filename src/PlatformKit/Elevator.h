// Running a shell script as root after the system's administrator password prompt. On a desktop
// that is pkexec; a process that already runs as root (as in CI) runs the script directly.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kiv::platform {

// The longest single argument the kernel passes to a new program (MAX_ARG_STRLEN, with its NUL).
inline constexpr std::size_t maxSingleArgumentBytes = 32 * 4096;

struct CapturedRun {
    bool started = false;
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
    bool outTruncated = false;
    bool errTruncated = false;
};

// Runs argv[0] (an absolute path) with exactly `environment`, standard input from /dev/null, and
// reads standard output and error until both close. At most `limit` bytes of each are kept; the
// rest is read and dropped, so a chatty child never blocks on a full pipe.
CapturedRun capture(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    std::size_t limit);

struct ElevatedRun {
    enum class Outcome { finished, dismissed, notAuthorized, couldNotStart };
    Outcome outcome = Outcome::couldNotStart;
    int status = -1;  // the script's exit status when finished, -1 when it did not exit normally
    std::string output;
    std::string errorOutput;
    bool outputTruncated = false;
};

class Elevator {
public:
    virtual ~Elevator() = default;
    // `prompt` is the sentence for the password dialog, where the platform can show one.
    virtual ElevatedRun runAsAdministrator(const std::string& script, const std::string& prompt) = 0;
};

// The fixed environment the script starts with.
std::vector<std::string> administratorEnvironment();

// "/bin/sh -c script", for a process that is root already.
class DirectElevator : public Elevator {
public:
    explicit DirectElevator(std::string shell = "/bin/sh", std::size_t outputLimit = 64u << 20)
        : shell_(std::move(shell)), limit_(outputLimit) {}
    ElevatedRun runAsAdministrator(const std::string& script, const std::string& prompt) override;

private:
    std::string shell_;
    std::size_t limit_;
};

// "pkexec /bin/sh -c script". pkexec shows its own sentence, not the caller's prompt. Its status 126
// means the dialog was dismissed, 127 that the user may not act as administrator.
class PkexecElevator : public Elevator {
public:
    explicit PkexecElevator(std::string pkexec = "/usr/bin/pkexec", std::string shell = "/bin/sh",
                            std::size_t outputLimit = 64u << 20)
        : pkexec_(std::move(pkexec)), shell_(std::move(shell)), limit_(outputLimit) {}
    ElevatedRun runAsAdministrator(const std::string& script, const std::string& prompt) override;

private:
    std::string pkexec_;
    std::string shell_;
    std::size_t limit_;
};

// Direct when the effective user is root, pkexec otherwise.
std::shared_ptr<Elevator> makeElevator();

}  // namespace kiv::platform
