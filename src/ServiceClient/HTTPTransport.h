// The transport under the web-service client: one HTTPS request in, the answer's body and status
// out. URLSessionTransport is the client's own session, apart from every other download of the
// app: nothing stored, no cookies, its own waits and header fields.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NetworkingKit/HttpSession.h"

namespace kiv {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    std::string url;
    std::string method = "GET";
    HeaderFields headers;
    std::optional<std::string> body;
};

struct HTTPResponse {
    long statusCode = 0;
    HeaderFields headers;
};

struct HTTPAnswer {
    std::string body;
    HTTPResponse response;
    // The body passed the transport's limit and was dropped; the status still came.
    bool bodyTooLarge = false;
};

class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    // Blocks until the answer is in. Throws URLError when no HTTP answer came.
    virtual HTTPAnswer send(const HTTPRequest& request) const = 0;
};

class URLSessionTransport final : public HTTPTransport {
public:
    // Answers of the service are small; a bigger body is not read to its end.
    static constexpr std::int64_t maximumAnswerBytes = 1024 * 1024;

    // 20 s for the connection and between pieces of data, 60 s for a whole request.
    static HttpSettings sessionSettings();
    // Sent with every request.
    static HeaderFields sessionHeaders();

    URLSessionTransport();
    // Other settings (trusted certificates, shorter waits) for tests.
    explicit URLSessionTransport(HttpSettings settings);

    HTTPAnswer send(const HTTPRequest& request) const override;

private:
    HttpSession session_;
};

}  // namespace kiv
