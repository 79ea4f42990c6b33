/*
 * Turns one encoded request into one encoded answer and an exit status. run checks the user, the
 * argument count, the request and its uid in that order, and the first failure ends it with a
 * one-line message before an executor exists. Only then does it carry out the request and encode
 * the results. main supplies the real user, arguments and command runner, and writes the outcome
 * to standard output or standard error.
 */
#include "PrivilegedService/RootTool.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <string_view>

#include "CleanerCore/Log.h"
#include "PrivilegedProtocol/PrivilegedCodec.h"
#include "PrivilegedService/PlatformCommandRunner.h"
#include "PrivilegedService/PrivilegedExecutor.h"

namespace kiv::RootTool {

namespace {

Outcome fail(const char* message, int status) { return {status, {}, std::string(message) + "\n"}; }

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

Outcome run(uid_t effectiveUID, const std::vector<std::string>& arguments, const PolicyMaker& makePolicy,
            std::shared_ptr<CommandRunning> runner) {
    if (effectiveUID != 0) return fail(notRoot, usageError);
    if (arguments.size() != 2) return fail(usage, usageError);

    std::optional<PrivilegedRequest> request;
    try {
        request = PrivilegedCodec::decodeRequest(arguments[1]);
    } catch (...) {
        return fail(requestUnreadable, unreadableRequest);
    }
    // Root is refused here, whatever policy maker was passed in.
    if (request->uid == 0) return fail(noOrdinaryUser, unreadableRequest);
    auto policy = makePolicy(request->uid);
    if (!policy) return fail(noOrdinaryUser, unreadableRequest);

    PrivilegedExecutor executor(std::move(*policy), std::move(runner));
    PrivilegedResponse response = executor.execute(*request);
    try {
        return {0, PrivilegedCodec::encode(response), {}};
    } catch (...) {
        // The operations have already run by now, so this status means their results are unknown,
        // not that nothing was done.
        return fail(answerUnwritable, answerNotWritten);
    }
}

int main(int argc, char** argv) {
    // The tool keeps no log: nothing but its own one-line messages may reach standard error.
    Log::setSink(makeSilentLogSink());
    // A reader that went away must give the status for an unwritten answer, not a signal.
    signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> arguments;
    // Arguments are looked at only once the user is known to be root.
    uid_t euid = geteuid();
    // For another user the list stays empty; run tests the user before the count, so the message
    // is still notRoot and not the usage line.
    if (euid == 0)
        for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
    Outcome outcome = run(
        euid, arguments, [](std::uint32_t uid) { return PrivilegedPolicy::make(uid, "/"); },
        std::make_shared<PlatformCommandRunner>(std::make_shared<SystemCommandRunner>()));
    if (outcome.status != 0) {
        writeAll(STDERR_FILENO, outcome.standardError);
        return outcome.status;
    }
    if (!writeAll(STDOUT_FILENO, outcome.standardOutput)) {
        writeAll(STDERR_FILENO, std::string(answerUnwritable) + "\n");
        return answerNotWritten;
    }
    return 0;
}

}  // namespace kiv::RootTool
