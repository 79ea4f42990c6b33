// The server's loop on a thread of its own, over real pipes for its input, output and error
// output, as a client process would see it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "MCPServerKit/MCPServer.h"

namespace kiv::test {

class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    int read = -1, write = -1;
};

inline void writeWhole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) throw std::runtime_error("write to the server");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Waits for bytes or the end; the bound is there only so that a server that hangs fails the test
// instead of stalling the whole suite.
inline bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 60000) == 1;
}

class RunningServer {
public:
    // `in` < 0: the server reads from a pipe that the test writes; otherwise from `in`.
    explicit RunningServer(const MCPServer& server, int in = -1) {
        const int input = in >= 0 ? in : in_.read;
        thread_ = std::thread([this, &server, input] {
            server.run(input, out_.write, err_.write);
            out_.closeWrite();
            err_.closeWrite();
            afterRun();
        });
    }
    ~RunningServer() {
        in_.closeWrite();
        out_.closeRead();
        if (thread_.joinable()) thread_.join();
    }

    void send(std::string_view bytes) { writeWhole(in_.write, bytes); }
    void endInput() { in_.closeWrite(); }
    // Closes the reading end of the server's output, as a client that has gone away.
    void closeOutput() { out_.closeRead(); }

    // One reply line, its line feed included; empty at the end of the output.
    std::string readLine() {
        std::string line;
        char c;
        while (readable(out_.read) && ::read(out_.read, &c, 1) == 1) {
            line += c;
            if (c == '\n') break;
        }
        return line;
    }
    // Bytes waiting in the output now, without waiting for more.
    int waitingBytes() const {
        int n = 0;
        pollfd p{out_.read, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) ::ioctl(out_.read, FIONREAD, &n);
        return n;
    }
    // Waits for the loop to end; then the rest of its output and its error output.
    std::string rest() { return drain(out_.read); }
    std::string errors() { return drain(err_.read); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    // Set inside the server's thread after run() returned: whether SIGPIPE was left blocked or
    // pending there.
    bool pipeSignalLeftBlocked = false, pipeSignalLeftPending = false;

private:
    static std::string drain(int fd) {
        std::string out;
        char buffer[65536];
        for (;;) {
            if (!readable(fd)) break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    void afterRun() {
        sigset_t set;
        pthread_sigmask(SIG_BLOCK, nullptr, &set);
        pipeSignalLeftBlocked = sigismember(&set, SIGPIPE) == 1;
        sigpending(&set);
        pipeSignalLeftPending = sigismember(&set, SIGPIPE) == 1;
    }

    Pipe in_, out_, err_;
    std::thread thread_;
};

// The whole exchange: `input` written (from another thread, so neither side can block the other),
// the input closed, and everything the server wrote.
inline std::string exchange(const MCPServer& server, const std::string& input) {
    RunningServer running(server);
    std::thread writer([&] {
        running.send(input);
        running.endInput();
    });
    std::string out = running.rest();
    writer.join();
    return out;
}

}  // namespace kiv::test
