// The loop over real pipes: how lines end, when replies leave, and how it stops.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "ServerPipes.h"
#include "StandInAbilities.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::RunningServer;
using test::StandInAbilities;

// Checks the server's loop on raw bytes: where a line ends, when its reply leaves and what stops
// the loop. Tests that need just the complete output pass their input to test::exchange(), while
// those about timing or failure use a RunningServer and act on its pipes while the loop runs.
// ping() and pong() build a request and its exact reply; pong() includes the closing line feed, so
// several can be joined into one expected output.
std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }
std::string pong(int id) { return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{}})" "\n"; }

class LoopTest : public ::testing::Test {
protected:
    std::shared_ptr<StandInAbilities> abilities = std::make_shared<StandInAbilities>();
    MCPServer server{abilities, test::serverVersion};
};

TEST_F(LoopTest, LineFeedsReturnsAndBothTogetherEachEndOneLine) {
    // After ping 3 come three empty lines, ended by a line feed, a pair and a return, and they get
    // no reply. The return after ping 4's line feed ends another empty one. Ping 5 has no ending
    // and is answered when the input ends.
    const std::string input = ping(1) + "\n" + ping(2) + "\r" + ping(3) + "\r\n" + "\n\r\n\r" + ping(4) + "\n\r" + ping(5);
    EXPECT_EQ(test::exchange(server, input), pong(1) + pong(2) + pong(3) + pong(4) + pong(5));
    EXPECT_EQ(test::exchange(server, "\r\n\n\r\r"), "");
}

TEST_F(LoopTest, ALineEndedByAReturnIsAnsweredBeforeAnyFurtherByteArrives) {
    RunningServer running(server);
    running.send(ping(1) + "\r");
    // A loop that held back the return to see whether a line feed follows would hang here, as the
    // test sends nothing more until it has the reply.
    EXPECT_EQ(running.readLine(), pong(1));
    // The line feed of this return comes in the next write; it ends nothing of its own.
    running.send("\n" + ping(2) + "\r\n");
    EXPECT_EQ(running.readLine(), pong(2));
    running.send(ping(3));
    EXPECT_EQ(running.waitingBytes(), 0);
    running.endInput();
    EXPECT_EQ(running.rest(), pong(3));
}

TEST_F(LoopTest, LinesOfAnyLengthAcrossManyReadsAndRepliesWrittenWhole) {
    // Longer than the 65536 bytes a Linux pipe holds by default, so neither the request nor its
    // reply fits the pipe at once.
    const std::string path = "~/" + std::string(300000, 'x');
    const std::string input = R"({"id":1,"method":"tools/call","params":{"name":"explain_path","arguments":{"path":")" +
                              path + "\"}}}\n" + ping(2) + "\n";
    EXPECT_EQ(test::exchange(server, input),
              R"j({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"explain(\")j" + path +
                  R"j(\")","type":"text"}],"isError":false}})j" "\n" + pong(2));
}

TEST_F(LoopTest, ASlowToolDelaysEveryLaterMessage) {
    std::promise<void> started, release;
    auto released = release.get_future().share();
    abilities->duringJunk = [&] {
        started.set_value();
        released.wait();
    };
    RunningServer running(server);
    running.send(R"({"id":1,"method":"tools/call","params":{"name":"junk_summary"}})" "\n" + ping(2) + "\n");
    // Past this line the scan is known to be running. It has to be released before the next
    // readLine(), or test and tool would wait for each other.
    started.get_future().wait();
    EXPECT_EQ(running.waitingBytes(), 0);  // the ping waits behind the scan
    release.set_value();
    EXPECT_EQ(running.readLine(),
              R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"junk()\n\nTo act on this, open Kiv Tidewell › )"
              R"(Cleanup: Nothing is removed until you press Clean.","type":"text"}],"isError":false}})" "\n");
    EXPECT_EQ(running.readLine(), pong(2));
    running.endInput();
    EXPECT_EQ(running.rest(), "");
}

TEST_F(LoopTest, AFailedReadIsToldOnceOnTheErrorOutputAndEndsTheLoop) {
    test::TempDir folder;
    // A directory can be opened for reading, but read() on it fails with EISDIR, which gives a
    // dependable read error.
    const int in = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    RunningServer running(server, in);
    running.join();
    ::close(in);
    EXPECT_EQ(running.errors(), "kiv-cleaner-mcp: Is a directory\n");
    EXPECT_EQ(running.rest(), "");
}

TEST_F(LoopTest, AClosedOutputEndsTheLoopAsTheEndOfInputDoes) {
    RunningServer running(server);
    running.closeOutput();
    running.send(ping(1) + "\n" + R"({"id":2,"method":"tools/call","params":{"name":"junk_summary"}})" "\n");
    running.join();  // returns although the input is still open
    // The first reply already meets the closed pipe, so the scan requested on the second line must
    // not have started.
    EXPECT_EQ(abilities->junkCalls, 0);
    EXPECT_EQ(running.errors(), "");
    // The broken pipe's signal neither killed the process nor stayed behind on the thread.
    EXPECT_FALSE(running.pipeSignalLeftBlocked);
    EXPECT_FALSE(running.pipeSignalLeftPending);
}

}  // namespace
}  // namespace kiv
