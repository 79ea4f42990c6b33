// A real HTTPS server on 127.0.0.1 for the download tests: a certificate authority and a server
// certificate made at run time with openssl, and tests/TestSupport/https_test_server.py run as a
// child process on a free port. The routes are listed at the top of that script.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "TestSupport/TestSupport.h"

namespace kiv::test {

class HttpsTestServer {
public:
    HttpsTestServer();
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:PORT" followed by `path`.
    std::string url(std::string_view path) const;
    // The PEM file of the run-time certificate authority that signed the server's certificate.
    std::string caFile() const { return dir_ / "ca.pem"; }
    // Files in this folder are served under /files/.
    std::string filesFolder() const { return dir_ / "files"; }
    // What the server answers to /api/...: a JSON object (see the script); and the log of those
    // requests, one JSON object a line.
    std::string apiAnswerFile() const { return dir_ / "api-answer.json"; }
    std::string apiRequestsFile() const { return dir_ / "api-requests.jsonl"; }
    // Every request's path and query so far, in the order they arrived.
    std::vector<std::string> requests() const;

private:
    TempDir dir_{"kiv-https"};
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace kiv::test
