// The built root tool as a whole: run as root and as an ordinary user, with its exact messages,
// exit statuses and answer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PrivilegedProtocol/Base64.h"
#include "PrivilegedProtocol/PrivilegedCodec.h"
#include "PrivilegedService/RootTool.h"
#include "TestSupport/TestSupport.h"

// The tool is started with this process's own environment, which posix_spawn takes as an explicit
// argument.
extern char** environ;

namespace kiv {
namespace {

// The status stays -1 when the spawn fails and is set to -1 when a signal ends the child, so
// neither case can pass for an exit status a test expects.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string toolPath() { return KIV_ROOT_TOOL_PATH; }

// Runs the tool with the given arguments after the program name; as the user nobody when asked.
ToolRun runTool(const std::vector<std::string>& arguments, bool asNobody = false) {
    // Each run captures its output in files rather than pipes, so nothing has to be drained while
    // the tool runs and waiting for it cannot block on a full pipe.
    test::TempDir dir("kiv-tool");
    std::vector<std::string> argv;
    // setpriv drops the ids and then becomes the tool, so the exit status seen is the tool's own.
    // Clearing the groups keeps root's supplementary groups from staying with the process.
    if (asNobody) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back(toolPath());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers borrow the text held in argv, so argv must not change from here until the
    // spawn. The null at the end marks where the argument list stops.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child opens both files before setpriv runs, so the tool can write its output as nobody
    // even where that user could not create a file.
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ToolRun run;
    // posix_spawn does not search PATH, so the first argument has to be a full path. It returns an
    // error number on failure, and zero means the child exists and must be waited for.
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = test::readFile(dir / "out");
    run.err = test::readFile(dir / "err");
    return run;
}

std::string request(std::uint32_t uid, std::vector<PrivilegedOperation> operations = {}) {
    return PrivilegedCodec::encode(PrivilegedRequest(uid, std::move(operations)));
}

// Each message is compared whole, including its line end, so an extra line or a missing newline
// fails the test.
const std::string notRoot = "This tool runs only as root, started by Kiv Tidewell.\n";
const std::string usage = "Usage: kiv-cleaner-privileged <request>\n";
const std::string unreadable = "The request could not be read.\n";
const std::string noUser = "The request names no ordinary user.\n";

TEST(RootTool, FailuresSayOneLineAndAnswerNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    test::TempDir dir;
    const std::string file = test::writeFile(dir / "keep.txt", "keep");
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    // The removal carries the file's real device and inode, so a wrong identity cannot be what
    // saves the file.
    PrivilegedOperation removal = PrivilegedOperation::Remove{file, static_cast<std::int64_t>(st.st_dev), st.st_ino,
                                                              RemovalMethod::delete_};
    // The rows also fix the order of the checks. Nobody gets the same answer for no argument, a
    // good request and bad text, so the user is checked first; two good requests give the usage
    // line, so the number of arguments is checked before their content.
    struct Case {
        std::vector<std::string> arguments;
        bool asNobody;
        int status;
        std::string err;
    } cases[] = {
        {{}, true, 64, notRoot},
        {{request(65534, {removal})}, true, 64, notRoot},
        {{"not base64"}, true, 64, notRoot},
        {{}, false, 64, usage},
        {{request(65534), request(65534)}, false, 64, usage},
        {{"not base64!"}, false, 65, unreadable},
        {{request(65534) + "\n"}, false, 65, unreadable},
        {{base64::encode("hello")}, false, 65, unreadable},
        {{base64::encode(R"({"version":1,"uid":-1,"operations":[]})")}, false, 65, unreadable},
        {{base64::encode(R"({"version":1,"uid":65534,"operations":[{"runTask":"flushDNS"}]})")}, false, 65, unreadable},
        {{request(0, {removal})}, false, 65, noUser},
        {{request(999, {removal})}, false, 65, noUser},
        {{request(4000000000u, {removal})}, false, 65, noUser},
    };
    for (const auto& c : cases) {
        ToolRun run = runTool(c.arguments, c.asNobody);
        EXPECT_EQ(run.status, c.status) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(test::readFile(file), "keep");
}

TEST(RootTool, AnswersEveryOperationOnStandardOutput) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    // The second request is written as raw JSON because request() takes no version. Version 7 is
    // answered like any other.
    struct Case {
        std::string argument;
        std::string out;
    } cases[] = {
        {request(65534), R"({"results":[]})"},
        {base64::encode(R"({"version":7,"uid":65534,"operations":[]})"), R"({"results":[]})"},
    };
    for (const auto& c : cases) {
        ToolRun run = runTool({c.argument});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }

    // A refused removal and a task this machine lacks are answers, not failures of the run.
    test::TempDir dir;
    const std::string file = test::writeFile(dir / "keep.txt", "keep");
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    // Results carry the index of their operation, and the refusal at 0 does not stop the task at 1
    // from being answered.
    ToolRun run = runTool({request(65534, {PrivilegedOperation::Remove{file, static_cast<std::int64_t>(st.st_dev), st.st_ino,
                                                                   RemovalMethod::delete_},
                                       PrivilegedOperation::RunTask{MaintenanceTask::thinSnapshots}})});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(PrivilegedCodec::decodeResponse(run.out),
              PrivilegedResponse({{0, false, 0, "The administrator tool does not remove anything here."},
                                  {1, false, 0, "This Mac's macOS no longer has this task."}}));
    EXPECT_EQ(test::readFile(file), "keep");
}

TEST(RootTool, ArgumentsLongerThanTheLimitAreUnreadable) {
    // Linux refuses a single argument this long to any program, so the check is made in-process.
    auto policyMaker = [](std::uint32_t) -> std::optional<PrivilegedPolicy> { return std::nullopt; };
    // One byte over the limit is the shortest argument that must be refused for its length. The
    // policy maker has no policy for any user, so nothing could be carried out.
    auto outcome = RootTool::run(0, {"kiv-cleaner-privileged", std::string(PrivilegedCodec::maxArgumentBytes + 1, 'A')},
                                 policyMaker, std::make_shared<SystemCommandRunner>());
    EXPECT_EQ(outcome.status, 65);
    EXPECT_EQ(outcome.standardError, unreadable);
    EXPECT_EQ(outcome.standardOutput, "");
}

}  // namespace
}  // namespace kiv
