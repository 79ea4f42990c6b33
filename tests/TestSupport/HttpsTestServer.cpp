/*
 * Runs a Python HTTPS server as a child process with certificates made for the occasion. The
 * constructor makes the certificates, forks the server and reads its port from a pipe on the
 * child's standard output, so a constructed object has a port that url() can use. The temporary
 * folder carries everything shared with the server: keys, served files and the request log that
 * requests() reads back. The destructor kills and reaps the child.
 */
#include "TestSupport/HttpsTestServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace kiv::test {

namespace {

std::string scriptPath() { return sourcePath("tests/TestSupport/https_test_server.py"); }

}  // namespace

HttpsTestServer::HttpsTestServer() {
    // A proxy taken from the environment must not stand between the tests and loopback.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    makeDirs(filesFolder());
    writeFile(dir_ / "server.ext",
              "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    const std::string d = quote(dir_.path());
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The steps are chained with &&, so the first failure stops the rest and sets the status, and
    // 2>&1 brings openssl's message into the exception.
    const auto made = shell("cd " + d + " && openssl req -x509 " + ec +
                            " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Kiv Test CA'"
                            " -addext basicConstraints=critical,CA:TRUE"
                            " -addext keyUsage=critical,keyCertSign,cRLSign 2>&1"
                            " && openssl req " + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>&1"
                            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                            " -days 2 -extfile server.ext -out server.pem 2>&1");
    if (made.status != 0) throw std::runtime_error("cannot make the test certificates: " + made.out);

    int out[2];
    // Close-on-exec drops the child's two original descriptors, while the dup2 copy on standard
    // output survives. If the server dies, the read below then sees the end of the pipe instead of
    // waiting out the deadline.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string script = scriptPath(), cert = dir_ / "server.pem", key = dir_ / "server.key",
                      files = filesFolder();
    // Taken before the fork so the child can tell whether its parent died before the death signal
    // was set; no signal would come for that.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // The server goes with the test, however the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::execlp("python3", "python3", script.c_str(), cert.c_str(), key.c_str(), files.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
        // The time left is worked out anew on each pass, so output arriving in pieces cannot
        // stretch the 20 seconds.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[64];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // atoi gives 0 for empty or non-numeric text, so a timeout or an early exit without output
    // also lands in the failure branch.
    port_ = std::atoi(line.c_str());
    // A constructor that throws gets no destructor call, so the child must be killed and reaped
    // here.
    if (port_ <= 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("the test HTTPS server did not start");
    }
}

HttpsTestServer::~HttpsTestServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string HttpsTestServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> HttpsTestServer::requests() const {
    std::vector<std::string> lines;
    if (!exists(dir_ / "requests.log")) return lines;
    const std::string log = readFile(dir_ / "requests.log");
    size_t start = 0;
    // Only lines ended by a newline count, so one still being written is left out: "/a\n/b" gives
    // just "/a".
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(log.substr(start, end - start));
    return lines;
}

}  // namespace kiv::test
